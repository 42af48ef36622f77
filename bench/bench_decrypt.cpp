// veldrin_bench_decrypt FILE SHARE1 SHARE2 SHARE3
// Restores the key and decrypts FILE exactly as the program does, so bench/run.sh can time the
// program's own code against openssl and dd. Prints the output path, or one line saying which
// step failed; never a share or the key.

#include "services/encryption_service.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fputs("usage: veldrin_bench_decrypt FILE SHARE1 SHARE2 SHARE3\n", stderr);
        return 1;
    }

    EncryptionService service;
    const QStringList shares{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4])};
    if (!service.restoreKeyFromShares(shares)) {
        std::fputs("veldrin_bench_decrypt: the shares did not restore a key\n", stderr);
        return 1;
    }

    const std::optional<QString> output = service.decryptFile(QString::fromLocal8Bit(argv[1]));
    if (!output) {
        std::fputs("veldrin_bench_decrypt: decryption failed\n", stderr);
        return 1;
    }
    std::printf("%s\n", output->toLocal8Bit().constData());
    return 0;
}
