#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SecureBytes;
class SecureText;

// Turns share texts into the AES key and decrypts files with it.
// Copies are cheap and share no mutable state, so a decryption can run on a copy in a worker
// thread while the original installs a new key.
class EncryptionService
{
public:
    [[nodiscard]] bool restoreKeyFromShares(const QStringList &shares);          // never throws
    [[nodiscard]] std::optional<QString> decryptFile(const QString &path) const; // never throws; blocking
    std::optional<QString> restoredSecret() const;

    // The key bytes a rebuilt secret text stands for: its strict Base64 decoding, or nothing.
    static std::optional<QByteArray> keyFromSecret(const QString &secretText);

private:
    // Both are immutable once made and only ever replaced as a whole, so copies of the service may
    // share them across threads; the last owner wipes them.
    std::shared_ptr<const SecureBytes> _key;
    std::shared_ptr<const SecureText> _restoredSecret;
};
