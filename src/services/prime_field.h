#pragma once

#include "services/layer_guard.h"

#include "services/big_num.h"

#include <optional>
#include <vector>

// The arithmetic of the prime field of secp256k1, p = 2^256 - 2^32 - 977, in which the shares'
// polynomials live: the prime written once, and what both the key's restoration and the search for
// a slip of the hand need of it. Not thread-safe: one per thread (it holds a BN_CTX).
class PrimeField
{
public:
    static const BigNum &prime();

    BigNum add(const BigNum &a, const BigNum &b);
    BigNum sub(const BigNum &a, const BigNum &b);
    BigNum mul(const BigNum &a, const BigNum &b);
    BigNum mulWord(const BigNum &a, unsigned long w);
    BigNum reduce(const BigNum &a); // into 0 ... p - 1

    // The inverse of every value with one modular inversion (Montgomery's trick). Nothing when one
    // of them is zero modulo p.
    std::optional<std::vector<BigNum>> inverses(const std::vector<BigNum> &values);

    // The Lagrange coefficients at x of the points with these indices: the value at x of the
    // polynomial through (xs[i], ys[i]) is the sum of ys[i] times coefficient i. Nothing when two
    // indices are equal modulo p.
    std::optional<std::vector<BigNum>> coefficientsAt(const std::vector<const BigNum *> &xs, const BigNum &x);
    std::optional<std::vector<BigNum>> coefficientsAtZero(const std::vector<const BigNum *> &xs);

    // The value at x of the polynomial through the points (xs[i], ys[i]), modulo p; xs and ys are
    // equally long. Nothing when two indices are equal modulo p.
    std::optional<BigNum> valueAt(const std::vector<const BigNum *> &xs,
                                  const std::vector<const BigNum *> &ys, const BigNum &x);

    BigNumContext &context() { return _ctx; }

private:
    BigNumContext _ctx;
};
