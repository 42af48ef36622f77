#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

template <typename Buffer> class Secure;
using SecureBytes = Secure<QByteArray>;
using SecureText = Secure<QString>;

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

// Turns share texts into the AES key and decrypts files with it.
// Copies are cheap and share no mutable state, so a decryption can run on a copy in a worker
// thread while the original installs a new key.
class EncryptionService
{
public:
    [[nodiscard]] bool restoreKeyFromShares(const QStringList &shares);          // never throws
    [[nodiscard]] std::optional<QString> decryptFile(const QString &path) const; // never throws; blocking
    [[nodiscard]] DecryptionOutcome decryptFile(const QString &path, const DecryptionOptions &options) const;
    std::optional<QString> restoredSecret() const;

    // The key bytes a rebuilt secret text stands for: its strict Base64 decoding, when that is an
    // AES key (16, 24 or 32 bytes), or nothing.
    static std::optional<QByteArray> keyFromSecret(const QString &secretText);

private:
    // Both are immutable once made and only ever replaced as a whole, so copies of the service may
    // share them across threads; the last owner wipes them.
    std::shared_ptr<const SecureBytes> _key;
    std::shared_ptr<const SecureText> _restoredSecret;
};
