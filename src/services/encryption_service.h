#pragma once

#include "services/layer_guard.h"

#include "common/secure_memory.h"
#include "services/file_decryption.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
    // The restored key's fingerprint (see keyFingerprint), to remember a key that failed.
    std::optional<QString> keyFingerprint() const;

private:
    // Both are immutable once made and only ever replaced as a whole, so copies of the service may
    // share them across threads; the last owner wipes them.
    std::shared_ptr<const SecureBytes> _key;
    std::shared_ptr<const SecureText> _restoredSecret;
};
