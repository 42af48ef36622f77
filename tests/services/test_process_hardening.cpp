// A crash must not write the shares or the key to disk, and no other process of the user may read
// them out of our memory.

#include "services/process_hardening.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#if defined(Q_OS_WIN)
#include <windows.h>
extern "C" __declspec(dllimport) HRESULT WINAPI WerGetFlags(HANDLE process, PDWORD flags);
#else
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

class TestProcessHardening : public QObject
{
    Q_OBJECT

private slots:
    // First, while this process is not hardened yet and its children inherit its limits.
    void crashEndsQuietlyLeavingNoFile();
    void leavesNoWayToDumpMemory();
#if defined(Q_OS_WIN)
    void keepsTheHeapOutOfErrorReports();
#endif
};

void TestProcessHardening::leavesNoWayToDumpMemory()
{
    QVERIFY(hardenProcess());

#if defined(Q_OS_WIN)
    // A crash ends the process quietly: no error box waiting for a click while the memory is
    // still there to be read, and none for a missing disk either.
    const UINT mode = GetErrorMode();
    QVERIFY(mode & SEM_NOGPFAULTERRORBOX);
    QVERIFY(mode & SEM_FAILCRITICALERRORS);
#else
    rlimit core{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
    QCOMPARE(core.rlim_cur, rlim_t(0));
    // Also the hard limit, so that nothing later in the process can raise the soft one again.
    QCOMPARE(core.rlim_max, rlim_t(0));
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
#endif

    // Calling it again, as a second start-up path might, still succeeds.
    QVERIFY(hardenProcess());
}

// This program again, told to harden itself and crash: it must end at once (no error box waiting
// for a click, which on a Windows without a user would wait forever) and write nothing beside it.
void TestProcessHardening::crashEndsQuietlyLeavingNoFile()
{
#if !defined(Q_OS_WIN)
    // A core file may be written as far as the limits the child inherits allow: only its own
    // hardening may stop it.
    rlimit core{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
    core.rlim_cur = core.rlim_max;
    QCOMPARE(setrlimit(RLIMIT_CORE, &core), 0);
#endif
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    child.setWorkingDirectory(folder.path());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-after-hardening")});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(60'000), "the crashed process did not end within a minute");
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
}

#if defined(Q_OS_WIN)
void TestProcessHardening::keepsTheHeapOutOfErrorReports()
{
    QVERIFY(hardenProcess());
    DWORD flags = 0;
    const HRESULT result = WerGetFlags(GetCurrentProcess(), &flags);
    if (result == E_NOTIMPL)
        QSKIP("this Windows (Wine) keeps no error-reporting flags to read back");
    QCOMPARE(result, S_OK);
    QVERIFY(flags & 1); // WER_FAULT_REPORTING_FLAG_NOHEAP
}
#endif

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--crash-after-hardening") == 0) {
        if (!hardenProcess())
            return 2;
            // The fault a stray pointer would cause, raised without undefined behaviour.
#if defined(Q_OS_WIN)
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
#else
        std::raise(SIGSEGV);
#endif
        return 3;
    }
    QCoreApplication app(argc, argv);
    TestProcessHardening test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_process_hardening.moc"
