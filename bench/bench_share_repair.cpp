// How long a repair search takes: one slip among three shares with and without the file, ten
// shares at the length limit, and two slips in one share with a 10 MB file and its MD5 value; and
// how soon a search stops once asked to.
//   veldrin_bench_share_repair [RUNS]   prints the median time of each case in milliseconds

#include "encrypted_file_writer.h"
#include "services/encryption_service.h"
#include "services/secret_sharing_service.h"
#include "services/share_repair.h"
#include "share_generator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

QByteArray randomBytes(int count)
{
    QByteArray bytes((count + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    bytes.truncate(count);
    return bytes;
}

// One hexadecimal digit of the first part's value changed, `place` digits from its end.
QString slipped(QString share, int place)
{
    const qsizetype end = share.contains(u'|') ? share.indexOf(u'|') : share.size();
    QChar &digit = share[end - 1 - place];
    digit = digit == u'7' ? u'c' : u'7';
    return share;
}

struct Case
{
    const char *name;
    std::function<RepairReport()> run;
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    QTemporaryDir dir;

    const QByteArray key = randomBytes(32);
    const QByteArray plain = randomBytes(10 << 20);
    const QString path = dir.filePath(QStringLiteral("secret.bin"));
    if (!EncryptedFileWriter::writeFile(path, EncryptedFileWriter::fileContent(key, randomBytes(16), plain)))
        return 1;
    RepairEvidence withFile;
    withFile.file = FileProbe::open(path);
    RepairEvidence withMd5 = withFile;
    withMd5.expectedMd5 = QCryptographicHash::hash(plain, QCryptographicHash::Md5);

    // A slip that leaves no key, as most do; one that leaves a wrong key of the right form is
    // searched once the key has failed on the file, which the case with the file stands for.
    QStringList three = ShareGenerator::sharesOfKey(key, 3, 3);
    const QString right = three[1];
    for (int place = 20; EncryptionService().restoreKeyFromShares(three); ++place)
        three[1] = slipped(right, place);
    QStringList twoSlips = ShareGenerator::sharesOfKey(key, 3, 3);
    twoSlips[2] = slipped(slipped(twoSlips[2], 30), 3);

    // Ten shares of one key at random indices, padded with spaces to the longest accepted length,
    // with a slip in one of them.
    QStringList tenLongest =
        ShareGenerator::sharesOf(key.toBase64(), 3, 10, 31, ShareGenerator::Indices::Random);
    for (QString &share : tenLongest)
        share = QString(SecretSharingService::maximumKeyShareLength - share.size(), u' ') + share;
    tenLongest[4] = slipped(tenLongest[4], 10);
    // Ten shares of ten keys: no key at all, so every three are searched.
    QStringList tenOfTen;
    for (int i = 0; i < 10; ++i)
        tenOfTen.append(ShareGenerator::sharesOfKey(randomBytes(32), 3, 10).at(i));

    const std::vector<Case> cases = {
        {"3 shares of 2 parts, one slip, no file", [&] { return repairShares(three, {}); }},
        {"3 shares of 2 parts, one slip, with the file", [&] { return repairShares(three, withFile); }},
        {"3 shares of 2 parts, one slip, 10 MB file and MD5", [&] { return repairShares(three, withMd5); }},
        {"10 shares at the length limit, one slip", [&] { return repairShares(tenLongest, {}); }},
        {"10 shares of 10 keys, nothing to find", [&] { return repairShares(tenOfTen, {}); }},
        {"3 shares, two slips in one, 10 MB file and MD5", [&] { return repairShares(twoSlips, withMd5); }},
    };
    for (const Case &c : cases) {
        std::vector<double> times;
        RepairReport report;
        for (int run = 0; run < (c.name[0] == '3' && std::strstr(c.name, "two") ? std::min(runs, 3) : runs);
             ++run) {
            QElapsedTimer timer;
            timer.start();
            report = c.run();
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%-52s %10.1f ms median  (%zu proposals%s)\n", c.name, median(times),
                    report.proposals.size(), report.bounded ? ", bounded" : "");
    }

    // Asked to stop in the middle of the two-slip search: how long until it returns.
    std::vector<double> stops;
    for (int run = 0; run < runs; ++run) {
        std::stop_source stop;
        QElapsedTimer timer;
        std::thread search([&] { repairShares(twoSlips, withMd5, stop.get_token()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        timer.start();
        stop.request_stop();
        search.join();
        stops.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-52s %10.1f ms median, %.1f ms at most\n", "stop during the two-slip search", median(stops),
                *std::max_element(stops.begin(), stops.end()));
    return 0;
}
