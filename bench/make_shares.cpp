// veldrin_bench_make_shares KEYHEX
// Prints three shares, any three of which rebuild the AES key given in hexadecimal, one a line.
// Only for benchmarks: the key is a throwaway made by bench/run.sh.

#include "share_generator.h"

#include <QByteArray>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: veldrin_bench_make_shares KEYHEX\n", stderr);
        return 1;
    }
    const QByteArray key = QByteArray::fromHex(argv[1]);
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        std::fputs("veldrin_bench_make_shares: the key must be 16, 24 or 32 bytes in hexadecimal\n", stderr);
        return 1;
    }
    try {
        for (const QString &share : ShareGenerator::sharesOfKey(key, 3, 3))
            std::printf("%s\n", share.toLatin1().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "veldrin_bench_make_shares: %s\n", e.what());
        return 1;
    }
    return 0;
}
