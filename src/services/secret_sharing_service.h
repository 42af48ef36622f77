#pragma once

#include "services/big_num.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Rebuilds a secret text from Shamir shares over the prime field of secp256k1.
// Holds no state; make one per restoration.
class SecretSharingService
{
public:
    // The secret text rebuilt from the share texts. Throws std::invalid_argument whose what() is the
    // message of the failed check, exactly, in UTF-8, or std::out_of_range for a share with too few parts.
    QString restoreSecretFromShares(const QStringList &shares) const;

private:
    struct Point
    {
        BigNum x;
        BigNum y;
    };

    // The value at zero, modulo p, of the polynomial through the points.
    static BigNum _lagrangeInterpolation(const std::vector<Point> &points, const BigNum &p,
                                         BigNumContext &ctx);
    static BigNum _modInverse(const BigNum &a, const BigNum &m, BigNumContext &ctx);
    static QByteArray _bigIntToBytes(const BigNum &v);
};
