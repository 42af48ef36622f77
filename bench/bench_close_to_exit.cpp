// How long the program takes to end once its window is closed while work is under way: a Key Test
// Tool check of the costliest input it accepts, or the decryption of a large file. Each run is a
// process of its own, built and driven like the program (offscreen); the time runs from the close
// to the moment this process sees the child end, on the system's monotonic clock.
//   veldrin_bench_close_to_exit [RUNS]   prints the median and the worst time of each case in ms

#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "l10n/app_localizations.h"
#include "program_window.h"
#include "share_generator.h"
#include "widgets/key_test_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Both processes read the same clock.
qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const QByteArray key =
    QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Whether this process has a file open in `folder` that has no name there yet: the decryption's
// temporary output.
bool writingInto(const QString &folder)
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    for (const QFileInfo &fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
        if (fd.symLinkTarget().startsWith(prefix) &&
            fd.symLinkTarget().endsWith(QStringLiteral(" (deleted)")))
            return true;
    }
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).size() > 1;
}

// The child: the program's window, brought to the moment of the case, then closed. Returns as main()
// does, so that everything the program tears down on its way out is timed.
int child(const QString &what, const QString &file)
{
    ProgramWindow::prepareApplication();
    auto window = std::make_unique<ProgramWindow>();
    if (!window->show())
        return 2;

    if (what == u"check") {
        const QString label = lookupAppLocalizations(window->language().locale())->keyTestTool();
        if (!window->chooseMenuItem(QStringLiteral("toolsMenuButton"), label))
            return 3;
        KeyTestDialog *tool = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (tool = window->frame().findChild<KeyTestDialog *>()) != nullptr; }))
            return 3;
        // The costliest input a check still reads: ten shares of eight small parts, no key.
        auto *add = tool->findChild<QAbstractButton *>(QStringLiteral("addShareFieldButton"));
        for (int i = 1; i <= 10; ++i) {
            auto *field = tool->findChild<QLineEdit *>(QStringLiteral("keyTestField%1").arg(i));
            if (field == nullptr && add != nullptr) {
                add->click();
                field = tool->findChild<QLineEdit *>(QStringLiteral("keyTestField%1").arg(i));
            }
            if (field == nullptr)
                return 3;
            field->setText(QStringList(8, QStringLiteral("%1-41").arg(i)).join(u'|'));
        }
        tool->findChild<QAbstractButton *>(QStringLiteral("checkSharesButton"))->click();
        QTest::qWait(100); // well into a check that takes half a second or more
    } else {
        const QStringList shares = ShareGenerator::sharesOfKey(key, 3, 3);
        for (int i = 0; i < 3; ++i)
            window->typeShare(i + 1, shares.at(i));
        window->click(QStringLiteral("restoreKeyButton"));
        if (!window->controller()->restoredKey()) {
            std::fputs("veldrin_bench_close_to_exit: the shares restored no key\n", stderr);
            return 4;
        }
        window->chooseFile(file);
        window->click(QStringLiteral("startDecryptionButton"));
        const QString folder = QFileInfo(file).absolutePath();
        if (!QTest::qWaitFor([&] { return writingInto(folder); }, 20000) ||
            !window->controller()->isDecrypting()) {
            std::fputs("veldrin_bench_close_to_exit: the decryption did not start\n", stderr);
            return 4;
        }
    }

    // Closed from within the event loop, as a click on the title bar's button is.
    QTimer::singleShot(0, [&] {
        std::printf("closed %lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        window->frame().close();
    });
    const int code = QApplication::exec();
    window.reset();
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.bin"));
    if (!EncryptedFileWriter::writeLargeFile(file, key, QByteArray(16, 'i'), qint64(1) << 30)) {
        std::fputs("veldrin_bench_close_to_exit: cannot write the encrypted file\n", stderr);
        return 1;
    }

    for (const char *what : {"check", "decrypt"}) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QCoreApplication::applicationFilePath(), {"--child", what, file});
            if (!process.waitForReadyRead(60000)) {
                std::fprintf(stderr, "veldrin_bench_close_to_exit: the %s run never closed its window\n",
                             what);
                return 1;
            }
            const QByteArray line = process.readLine().trimmed();
            process.waitForFinished(60000);
            const qint64 endedAt = monotonicNs();
            if (!line.startsWith("closed ") || process.exitCode() != 0) {
                std::fprintf(stderr, "veldrin_bench_close_to_exit: the %s run failed (%d)\n", what,
                             process.exitCode());
                return 1;
            }
            times.push_back(static_cast<double>(endedAt - line.mid(7).toLongLong()) / 1e6);
            if (QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size() != 1) {
                std::fprintf(stderr, "veldrin_bench_close_to_exit: the %s run left a file behind\n", what);
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("close to exit during a %s: median %.1f ms, worst %.1f ms (%d runs)\n", what,
                    times[times.size() / 2], times.back(), runs);
    }
    return 0;
}
