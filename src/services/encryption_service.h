#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Turns share texts into the AES key and decrypts files with it.
// Copies are cheap and share no mutable state, so a decryption can run on a copy in a worker
// thread while the original installs a new key.
class EncryptionService
{
public:
    [[nodiscard]] bool restoreKeyFromShares(const QStringList &shares);          // never throws
    [[nodiscard]] std::optional<QString> decryptFile(const QString &path) const; // never throws; blocking
    std::optional<QString> restoredSecret() const;
};
