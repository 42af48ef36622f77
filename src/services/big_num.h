#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QStringView>

#include <openssl/bn.h>

#include <memory>

// Owns one OpenSSL BIGNUM. Values here come from key shares, so the memory is cleared on release.
class BigNum
{
public:
    BigNum();

    // Reads ASCII digits in base 10 or 16; the caller has already checked that they are digits.
    static BigNum fromDigits(QStringView digits, int base);
    static BigNum fromHex(const char *digits);
    static BigNum fromBytes(const QByteArray &bigEndian);

    BIGNUM *get() { return _bn.get(); }
    const BIGNUM *get() const { return _bn.get(); }

    bool isZero() const { return BN_is_zero(_bn.get()) == 1; }
    bool isNegative() const { return BN_is_negative(_bn.get()) == 1; }

    // Shortest unsigned big-endian form; empty for zero.
    QByteArray toBytes() const;
    QByteArray toHex() const;

private:
    struct Free
    {
        void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
    };
    std::unique_ptr<BIGNUM, Free> _bn;
};

// Scratch space that OpenSSL reuses across the operations of one computation.
class BigNumContext
{
public:
    BigNumContext();
    BN_CTX *get() { return _ctx.get(); }

private:
    struct Free
    {
        void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
    };
    std::unique_ptr<BN_CTX, Free> _ctx;
};

// Throws std::runtime_error when an OpenSSL big-number call reports failure (allocation, mostly).
void checkBn(int result);
