/*
 * Does modular arithmetic on OpenSSL big numbers and, on top of it, Lagrange interpolation: from
 * points on a polynomial it finds the polynomial's value at another place. valueAt takes its
 * weights from coefficientsAt, which gathers the numerators and denominators and has inverses turn
 * all denominators over at once. An empty optional travels back up that path when a denominator is
 * zero. The calculations share _ctx as OpenSSL's scratch space, so two threads must not use the
 * same one at once.
 */
#include "services/prime_field.h"

#include <stdexcept>

// Built on the first call and kept until the program ends, so the reference may be held.
const BigNum &PrimeField::prime()
{
    // The sharing side cuts the secret into chunks below this prime, so it must be secp256k1's.
    static const BigNum p =
        BigNum::fromHex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F");
    return p;
}

BigNum PrimeField::add(const BigNum &a, const BigNum &b)
{
    BigNum r;
    checkBn(BN_mod_add(r.get(), a.get(), b.get(), prime().get(), _ctx.get()));
    return r;
}

// The result is never negative: 3 - 5 gives p - 2.
BigNum PrimeField::sub(const BigNum &a, const BigNum &b)
{
    BigNum r;
    checkBn(BN_mod_sub(r.get(), a.get(), b.get(), prime().get(), _ctx.get()));
    return r;
}

BigNum PrimeField::mul(const BigNum &a, const BigNum &b)
{
    BigNum r;
    checkBn(BN_mod_mul(r.get(), a.get(), b.get(), prime().get(), _ctx.get()));
    return r;
}

BigNum PrimeField::mulWord(const BigNum &a, unsigned long w)
{
    BigNum r;
    checkBn(BN_copy(r.get(), a.get()) != nullptr);
    // BN_mul_word works in place and does not reduce, hence the copy that spares a and the
    // reduction afterwards.
    checkBn(BN_mul_word(r.get(), w));
    checkBn(BN_nnmod(r.get(), r.get(), prime().get(), _ctx.get()));
    return r;
}

BigNum PrimeField::reduce(const BigNum &a)
{
    BigNum r;
    // BN_nnmod rather than BN_mod, which would keep the sign of a negative number: -1 becomes p -
    // 1.
    checkBn(BN_nnmod(r.get(), a.get(), prime().get(), _ctx.get()));
    return r;
}

// Needs one costly inversion for the whole list, plus about three multiplications per value. An
// empty list gives an empty result, not nullopt.
std::optional<std::vector<BigNum>> PrimeField::inverses(const std::vector<BigNum> &values)
{
    const BIGNUM *p = prime().get();
    const std::size_t n = values.size();
    // prefix[i] = values[0] * ... * values[i - 1]
    std::vector<BigNum> prefix(n + 1);
    checkBn(BN_one(prefix[0].get()));
    for (std::size_t i = 0; i < n; ++i)
        checkBn(BN_mod_mul(prefix[i + 1].get(), prefix[i].get(), values[i].get(), p, _ctx.get()));
    // p is prime, so the product is zero exactly when one of the values is; asking OpenSSL anyway
    // would only leave an error on its queue.
    if (prefix[n].isZero())
        return std::nullopt;
    BigNum inverse;
    if (BN_mod_inverse(inverse.get(), prefix[n].get(), p, _ctx.get()) == nullptr)
        throw std::runtime_error("no modular inverse");
    std::vector<BigNum> result(n);
    // For the values 2 and 3 the prefixes are 1, 2, 6 and inverse starts at 1/6. Step i = 1 gives
    // 1/6 * 2 = 1/3 and leaves 1/6 * 3 = 1/2; step i = 0 gives 1/2 * 1 = 1/2.
    for (std::size_t i = n; i-- > 0;) {
        // inverse is 1 / (values[0] * ... * values[i]) here, so one factor more or less gives the
        // value's own inverse and the next step's.
        checkBn(BN_mod_mul(result[i].get(), inverse.get(), prefix[i].get(), p, _ctx.get()));
        checkBn(BN_mod_mul(inverse.get(), inverse.get(), values[i].get(), p, _ctx.get()));
    }
    return result;
}

// Weight i is the product of (x - xs[j]) / (xs[i] - xs[j]) over every other j. For indices 1 and 2
// at x = 0 the weights are -2 / -1 = 2 and -1 / 1, kept as p - 1.
std::optional<std::vector<BigNum>> PrimeField::coefficientsAt(const std::vector<const BigNum *> &xs,
                                                              const BigNum &x)
{
    const BIGNUM *p = prime().get();
    const std::size_t n = xs.size();
    std::vector<BigNum> nums(n);
    std::vector<BigNum> dens(n);
    BigNum factor;
    for (std::size_t i = 0; i < n; ++i) {
        checkBn(BN_one(nums[i].get()));
        checkBn(BN_one(dens[i].get()));
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            checkBn(BN_mod_sub(factor.get(), x.get(), xs[j]->get(), p, _ctx.get()));
            checkBn(BN_mod_mul(nums[i].get(), nums[i].get(), factor.get(), p, _ctx.get()));
            checkBn(BN_mod_sub(factor.get(), xs[i]->get(), xs[j]->get(), p, _ctx.get()));
            checkBn(BN_mod_mul(dens[i].get(), dens[i].get(), factor.get(), p, _ctx.get()));
        }
    }
    // Two indices equal modulo p leave a denominator at zero, and then there is no inverse.
    const std::optional<std::vector<BigNum>> inverse = inverses(dens);
    if (!inverse)
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        checkBn(BN_mod_mul(nums[i].get(), nums[i].get(), (*inverse)[i].get(), p, _ctx.get()));
    return nums;
}

std::optional<std::vector<BigNum>> PrimeField::coefficientsAtZero(const std::vector<const BigNum *> &xs)
{
    BigNum zero;
    BN_zero(zero.get());
    return coefficientsAt(xs, zero);
}

std::optional<BigNum> PrimeField::valueAt(const std::vector<const BigNum *> &xs,
                                          const std::vector<const BigNum *> &ys, const BigNum &x)
{
    if (xs.size() != ys.size())
        throw std::logic_error("PrimeField::valueAt: an index without a value");
    const std::optional<std::vector<BigNum>> coefficients = coefficientsAt(xs, x);
    if (!coefficients)
        return std::nullopt;
    const BIGNUM *p = prime().get();
    BigNum sum;
    BN_zero(sum.get());
    BigNum term;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        checkBn(BN_mod_mul(term.get(), ys[i]->get(), (*coefficients)[i].get(), p, _ctx.get()));
        checkBn(BN_mod_add(sum.get(), sum.get(), term.get(), p, _ctx.get()));
    }
    return sum;
}
