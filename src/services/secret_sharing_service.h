#pragma once

#include <QString>
#include <QStringList>

// Rebuilds a secret text from Shamir shares over the prime field of secp256k1.
// Holds no state; make one per restoration.
class SecretSharingService
{
public:
    // The secret text rebuilt from the share texts. Throws std::invalid_argument whose what() is the
    // message of the failed check, exactly, in UTF-8, or std::out_of_range for a share with too few parts.
    QString restoreSecretFromShares(const QStringList &shares) const;

private:
    // _lagrangeInterpolation, _modInverse, _bigIntToBytes
};
