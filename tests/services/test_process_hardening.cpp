// A crash must not write the shares or the key to disk, and no other process of the user may read
// them out of our memory.

#include "services/process_hardening.h"

#include <QTest>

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

QTEST_GUILESS_MAIN(TestProcessHardening)
#include "test_process_hardening.moc"
