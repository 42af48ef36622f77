// How long opening an output takes in a folder of many entries, when the output's name is long
// enough (246 bytes) that its temporary name is shortened with a digest. Opening looks at every
// entry of the folder for leftovers of an earlier decryption, before the first block is written.
//   veldrin_bench_leftover_scan [ENTRIES [RUNS]]   (default 200000 entries, 5 runs)
// The entries are empty files in a temporary folder. Prints the median time of an open in
// milliseconds.

#include "services/output_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200'000;
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fputs("veldrin_bench_leftover_scan: cannot make the folder\n", stderr);
        return 1;
    }
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = QFile::encodeName(folder.filePath(QStringLiteral("entry-%1").arg(i)));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::fputs("veldrin_bench_leftover_scan: cannot make the entries\n", stderr);
            return 1;
        }
        ::close(fd);
    }

    const QString output = folder.filePath(QString(232, u'n') + QStringLiteral("_decrypted.txt"));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        OutputFile file(output);
        if (!file.open()) {
            std::fputs("veldrin_bench_leftover_scan: the output could not be opened\n", stderr);
            return 1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "open() of an output with a 246-byte name in a folder of %d entries: %.1f ms (median of %d)\n",
        entries, times[times.size() / 2], runs);
    return 0;
}
