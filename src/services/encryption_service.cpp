#include "services/encryption_service.h"

#include "services/key_decoding.h"
#include "services/secret_sharing_service.h"

#include <algorithm>

bool EncryptionService::restoreKeyFromShares(const QStringList &shares)
{
    // No share of a key is that long; refusing it unread keeps the window from freezing on junk.
    if (std::any_of(shares.cbegin(), shares.cend(), [](const QString &share) {
            return share.size() > SecretSharingService::maximumKeyShareLength;
        }))
        return false;
    // Every failure, whatever raised it, is the same answer to the caller: no new key.
    try {
        auto secret =
            std::make_shared<const SecureText>(SecretSharingService().restoreSecretFromShares(shares));
        if (secret->value().isEmpty())
            return false;
        std::optional<QByteArray> key = keyFromSecret(secret->value());
        if (!key)
            return false;
        auto installed = std::make_shared<const SecureBytes>(std::move(*key));
        // Only non-throwing steps from here on, so a failure never leaves half a restoration.
        _key = std::move(installed);
        _restoredSecret = std::move(secret);
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QString> EncryptionService::decryptFile(const QString &path) const
{
    return decryptFile(path, DecryptionOptions()).outputPath;
}

DecryptionOutcome EncryptionService::decryptFile(const QString &path, const DecryptionOptions &options) const
{
    DecryptionOutcome refused;
    try {
        if (!_key) {
            refused.failure = DecryptionFailure::NoKey;
            return refused;
        }
        return decryptFileWithKey(path, _key->value(), options);
    } catch (...) {
        refused.failure = DecryptionFailure::Unexpected;
        return refused;
    }
}

std::optional<QString> EncryptionService::restoredSecret() const
{
    if (!_restoredSecret)
        return std::nullopt;
    return _restoredSecret->value();
}

std::optional<QString> EncryptionService::keyFingerprint() const
{
    if (!_key)
        return std::nullopt;
    return ::keyFingerprint(_key->value());
}
