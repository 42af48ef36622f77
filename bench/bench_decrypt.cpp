// veldrin_bench_decrypt FILE SHARE1 SHARE2 SHARE3
// Restores the key and decrypts FILE exactly as the program does, so bench/run.sh can time the
// program's own code against openssl and dd. With VELDRIN_BENCH_MD5=1 in the environment it also
// takes the MD5 digests, as the program does when the MD5 field holds a whole MD5, and prints the
// decrypted bytes' digest. Prints the output path, or one line saying which step failed; never a
// share or the key.

#include "services/encryption_service.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

    DecryptionOptions options;
    options.md5 = qEnvironmentVariableIntValue("VELDRIN_BENCH_MD5") == 1;
    const DecryptionOutcome outcome = service.decryptFile(QString::fromLocal8Bit(argv[1]), options);
    const std::optional<QString> &output = outcome.outputPath;
    if (!output) {
        std::fputs("veldrin_bench_decrypt: decryption failed\n", stderr);
        return 1;
    }
    std::printf("%s\n", output->toLocal8Bit().constData());
    if (options.md5)
        std::printf("md5 %s\n", outcome.decryptedMd5.toHex().constData());
    return 0;
}
