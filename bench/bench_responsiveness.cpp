// veldrin_bench_responsiveness FILE SHARE1 SHARE2 SHARE3
// Drives a DecryptController the way the home screen does and measures how long the event loop of
// the calling thread is kept from running while the key is restored and the file decrypted. A 1 ms
// timer stands in for the window's repaints: the longest gap between its ticks is the longest time
// the window would have been frozen.

#include "controllers/decrypt_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: veldrin_bench_responsiveness FILE SHARE1 SHARE2 SHARE3\n", stderr);
        return 1;
    }

    DecryptController controller;
    for (int i = 0; i < 3; ++i)
        controller.updateKeyShare(i, QString::fromLocal8Bit(argv[2 + i]));

    // restoreKey() runs on this thread by design; it is timed on its own.
    QElapsedTimer restoreClock;
    restoreClock.start();
    if (!controller.restoreKey()) {
        std::fputs("veldrin_bench_responsiveness: the shares did not restore a key\n", stderr);
        return 1;
    }
    const double restoreMs = static_cast<double>(restoreClock.nsecsElapsed()) / 1e6;
    controller.setFilePath(QString::fromLocal8Bit(argv[1]));

    std::vector<double> gapsMs;
    double longestMs = 0;
    double longestAtMs = 0;
    QElapsedTimer sinceLastTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer wall;
    const auto recordGap = [&] {
        const double gap = static_cast<double>(sinceLastTick.nsecsElapsed()) / 1e6;
        if (gap > longestMs) {
            longestMs = gap;
            longestAtMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        }
        gapsMs.push_back(gap);
        sinceLastTick.restart();
    };
    QObject::connect(&ticker, &QTimer::timeout, recordGap);

    QFutureWatcher<bool> watcher;
    bool decrypted = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] {
        decrypted = watcher.future().result();
        recordGap();
        app.quit();
    });

    // Ticks start before decrypt() is called, so the synchronous part of the call is measured too.
    QTimer::singleShot(0, [&] {
        ticker.start();
        sinceLastTick.start();
        wall.start();
        watcher.setFuture(controller.decrypt());
    });
    app.exec();
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;

    if (!decrypted) {
        std::fputs("veldrin_bench_responsiveness: decryption failed\n", stderr);
        return 1;
    }
    std::sort(gapsMs.begin(), gapsMs.end());
    const double p99 = gapsMs.empty() ? 0.0 : gapsMs[gapsMs.size() * 99 / 100];
    std::printf("restoreKey on the UI thread: %.2f ms\n", restoreMs);
    std::printf("decryption: %.0f ms wall, %zu event-loop ticks, longest pause %.2f ms (ending %.0f ms "
                "in), 99th percentile %.2f ms\n",
                wallMs, gapsMs.size(), longestMs, longestAtMs, p99);
    return 0;
}
