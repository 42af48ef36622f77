// How long the Key Test Tool's check takes, for the usual case and for the most combinations it can
// meet (ten shares of which none rebuild a key, so every size from two to ten is tried), and how
// soon a check stops once asked to.
//   veldrin_bench_share_check [RUNS]   prints the median time of each case in milliseconds

#include "services/secret_sharing_service.h"
#include "services/share_check.h"
#include "share_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QByteArray randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), 8);
    return key;
}

struct Case
{
    const char *name;
    QStringList shares;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;

    QStringList fiveOneSlip = ShareGenerator::sharesOfKey(randomKey(), 3, 5);
    fiveOneSlip[1] = ShareGenerator::withSlip(fiveOneSlip[1], 3);
    QStringList tenTwoWrong = ShareGenerator::sharesOfKey(randomKey(), 5, 10);
    tenTwoWrong[0] = ShareGenerator::withSlip(tenTwoWrong[0], 3);
    tenTwoWrong[9] = ShareGenerator::withSlip(tenTwoWrong[9], 3);
    QStringList tenOfTenSecrets;
    for (int i = 0; i < 10; ++i)
        tenOfTenSecrets.append(ShareGenerator::sharesOfKey(randomKey(), 3, 10).at(i));

    // The costliest input the check still reads: ten shares of the longest accepted length, of one
    // secret that is no key, at random indices, so that every combination works through every part.
    QStringList tenLongest =
        ShareGenerator::sharesOf(QByteArray(7 * 31, 'x'), 10, 10, 31, ShareGenerator::Indices::Random);
    for (QString &share : tenLongest) {
        if (share.size() > SecretSharingService::maximumKeyShareLength)
            share.truncate(share.lastIndexOf(u'|', SecretSharingService::maximumKeyShareLength));
        share = QString(SecretSharingService::maximumKeyShareLength - share.size(), u' ') + share;
    }

    // And the most parts accepted, all at small numbers and in agreement ("1-41|1-41|..."): each
    // combination rebuilds "AAAAAAAA", working through every part.
    QStringList tenTiny;
    for (int i = 1; i <= 10; ++i)
        tenTiny.append(QStringList(SecretSharingService::maximumKeyShareParts, QStringLiteral("%1-41").arg(i))
                           .join(u'|'));

    const std::vector<Case> cases = {
        {"5 shares, threshold 3, one slip", fiveOneSlip},
        {"10 shares, threshold 5, two slips", tenTwoWrong},
        {"10 shares of 10 secrets (no key; 1013 combinations)", tenOfTenSecrets},
        {"10 shares at the length limit (no key; 1013 combinations)", tenLongest},
        {"10 shares of 8 small parts (no key; 1013 combinations)", tenTiny},
    };
    for (const Case &c : cases) {
        std::vector<qint64> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const ShareCheckReport report = checkShares(c.shares);
            times.push_back(timer.nsecsElapsed());
            if (report.verdicts.empty())
                return 1;
        }
        std::sort(times.begin(), times.end());
        std::printf("%-55s %8.1f ms (median of %d)\n", c.name, times[times.size() / 2] / 1e6, runs);
    }

    // What closing the tool waits for: from the stop being asked for, in the middle of the costliest
    // check, to the check having returned.
    std::vector<qint64> stops;
    for (int run = 0; run < runs; ++run) {
        std::stop_source stop;
        std::thread check([&] { (void)checkShares(tenTiny, {}, stop.get_token()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QElapsedTimer timer;
        timer.start();
        stop.request_stop();
        check.join();
        stops.push_back(timer.nsecsElapsed());
    }
    std::sort(stops.begin(), stops.end());
    std::printf("%-55s %8.1f ms (median of %d)\n", "a stop asked for in the middle of the costliest check",
                stops[stops.size() / 2] / 1e6, runs);
    return 0;
}
