// veldrin_bench_oversized [FILTER]
// Times the key restoration on share texts far beyond anything a user types: megabytes of text,
// thousands of parts, thousands of shares. The controller restores on the UI thread, so each figure
// is how long the window would stand still.

#include "controllers/decrypt_controller.h"
#include "services/encryption_service.h"
#include "share_generator.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          static_cast<qsizetype>(size / 4));
    return bytes;
}

// Base64 text of random bytes: a secret of the expected kind, only longer.
QByteArray base64Secret(qsizetype bytes)
{
    return randomBytes(bytes).toBase64();
}

// Only rows whose description contains this text are run; all of them when it is empty.
QString rowFilter;

void measure(const char *what, const QStringList &shares)
{
    if (!QString::fromLatin1(what).contains(rowFilter))
        return;
    qsizetype totalChars = 0;
    for (const QString &share : shares)
        totalChars += share.size();

    EncryptionService service;
    QElapsedTimer clock;
    clock.start();
    const bool restored = service.restoreKeyFromShares(shares);
    const double serviceMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    // The same shares through the controller, as the screen sends them (it holds at most three).
    double controllerMs = -1;
    if (shares.size() <= 3) {
        DecryptController controller;
        for (int i = 0; i < shares.size(); ++i)
            controller.updateKeyShare(i, shares[i]);
        clock.restart();
        (void)controller.restoreKey();
        controllerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

    std::printf("%-58s %6lld shares %10lld chars  %-9s service %9.1f ms", what,
                static_cast<long long>(shares.size()), static_cast<long long>(totalChars),
                restored ? "restored" : "refused", serviceMs);
    if (controllerMs >= 0)
        std::printf("  controller %9.1f ms", controllerMs);
    std::printf("\n");
    std::fflush(stdout);
}

// Share i of three: the same huge field between a short prefix and suffix, "%1" standing for i.
QStringList threeShares(const char *prefix, const QString &body, const char *suffix)
{
    QStringList shares;
    for (int i = 1; i <= 3; ++i) {
        const QString number = QString::number(i);
        shares.append(QString::fromLatin1(prefix).replace(QStringLiteral("%1"), number) + body +
                      QString::fromLatin1(suffix).replace(QStringLiteral("%1"), number));
    }
    return shares;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        rowFilter = QString::fromLocal8Bit(argv[1]);
    constexpr int mib = 1 << 20;

    // What the window lets through: each share field holds at most 32,767 characters.
    constexpr qsizetype fieldLimit = 32767;
    QString shortParts;
    while (shortParts.size() + 5 <= fieldLimit)
        shortParts += QStringLiteral("%1-61|");
    shortParts.chop(1);
    measure("3 full share fields of shortest parts (6,553 parts each)",
            threeShares(shortParts.toLatin1().constData(), {}, ""));
    measure("3 full share fields, one decimal index of 32,764 digits",
            threeShares("%1", QString(fieldLimit - 4, u'7'), "-61"));

    // One part per share, its value field megabytes of hexadecimal digits.
    const QString hugeValue = QString::fromLatin1(randomBytes(2 * mib).toHex());
    measure("3 shares, one part, 4 MiB value field each", threeShares("%1-", hugeValue, ""));
    measure("3 shares, one part, 4 MiB hexadecimal index field each", threeShares("0x%1", hugeValue, "-61"));
    // Decimal text is read by repeated multiplication, so its cost grows with the square of its
    // length: these rows show how fast.
    for (qsizetype digits : {64 * 1024, 256 * 1024, 1024 * 1024, 4 * 1024 * 1024}) {
        const QString decimal(digits, u'7');
        measure(QStringLiteral("3 shares, one part, %1 KiB decimal index field each")
                    .arg(digits / 1024)
                    .toLatin1()
                    .constData(),
                threeShares("%1", decimal, "-61"));
    }

    // Megabytes of well-formed parts: a secret of 31-byte chunks, shared honestly.
    measure("3 shares of 10,000 parts (a 310,000-byte secret)",
            ShareGenerator::sharesOf(base64Secret(232'500).left(310'000), 3, 3));
    measure("3 shares of ~4 MiB each (60,000 parts)",
            ShareGenerator::sharesOf(base64Secret(1'395'000).left(1'860'000), 3, 3));
    measure("3 shares of 10,000 parts, the last part of the last share bad", [] {
        QStringList shares = ShareGenerator::sharesOf(base64Secret(232'500).left(310'000), 3, 3);
        shares.last().append(u'g');
        return shares;
    }());
    measure("3 shares of 10,000 parts, 1-byte chunks (a 10,000-byte secret)",
            ShareGenerator::sharesOf(base64Secret(7'500), 3, 3, 1));

    // Ten thousand shares of one small secret: every point takes part in the interpolation.
    const QByteArray key = randomBytes(32);
    for (int count : {1'000, 3'000, 10'000})
        measure(QStringLiteral("%1 shares of a 32-byte key (2 parts each)").arg(count).toLatin1().constData(),
                ShareGenerator::sharesOf(key.toBase64(), 3, count));
    measure("10,000 equal share texts (duplicates)", QStringList(10'000, QStringLiteral("1-61")));
    return 0;
}
