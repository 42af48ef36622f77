// veldrin_bench_decrypt FILE SHARE1 SHARE2 SHARE3
// Restores the key and decrypts FILE exactly as the program does, so bench/run.sh can time the
// program's own code against openssl and dd. VELDRIN_BENCH_MD5=<32 hexadecimal digits> decrypts with
// that value in the MD5 field, as the program does, and prints what the value matches and the
// decrypted bytes' digest; VELDRIN_BENCH_MD5=1 stands for a value that matches nothing, which costs
// the most (the encrypted file is then read a second time for its own digest). Prints the output
// path, or one line saying which step failed; never a share or the key.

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
    const QByteArray md5 = qgetenv("VELDRIN_BENCH_MD5");
    if (md5 == "1")
        options.expectedMd5 = QByteArray(16, '\0');
    else if (!md5.isEmpty())
        options.expectedMd5 = QByteArray::fromHex(md5);
    if (!md5.isEmpty() && options.expectedMd5.size() != 16) {
        std::fputs("veldrin_bench_decrypt: VELDRIN_BENCH_MD5 is 1 or 32 hexadecimal digits\n", stderr);
        return 1;
    }
    const DecryptionOutcome outcome = service.decryptFile(QString::fromLocal8Bit(argv[1]), options);
    const std::optional<QString> &output = outcome.outputPath;
    if (!output) {
        std::fputs("veldrin_bench_decrypt: decryption failed\n", stderr);
        return 1;
    }
    std::printf("%s\n", output->toLocal8Bit().constData());
    if (!options.expectedMd5.isEmpty()) {
        const char *verdict = outcome.decryptedMd5 == options.expectedMd5   ? "matches the decrypted file"
                              : outcome.encryptedMd5 == options.expectedMd5 ? "matches the encrypted file"
                                                                            : "matches neither";
        std::printf("md5 %s\nverdict %s\n", outcome.decryptedMd5.toHex().constData(), verdict);
    }
    return 0;
}
