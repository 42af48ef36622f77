#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

// What a decryption does besides writing the output.
struct DecryptionOptions
{
    // Also the MD5 digests of the encrypted file and of the decrypted bytes, taken while streaming.
    bool md5 = false;
    // Once a stop is asked for, the decryption gives up between two blocks (or before its rename),
    // removes its temporary file and leaves an existing output as it was.
    std::stop_token stop;
};

struct DecryptionOutcome
{
    std::optional<QString> outputPath; // set only when the output was written
    QByteArray encryptedMd5;           // when asked for and the whole file was read
    QByteArray decryptedMd5;           // when asked for and the output was written
};

// Decrypts the file at `path` (a 16-byte IV, then AES-CBC with PKCS#7 padding) with the key into
// its output beside it: "_decrypted" goes before the last "." of the file name, or at the end when
// the name has none. Blocking, and in memory that stays flat whatever the file's size. The output
// appears whole or not at all.
DecryptionOutcome decryptFileWithKey(const QString &path, const QByteArray &key,
                                     const DecryptionOptions &options);
