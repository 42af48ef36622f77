/*
 * Turns text and bytes into OpenSSL big numbers and back, raising failed reads and allocations as
 * exceptions. Each reader writes through a raw pointer into a number that a BigNum already owns,
 * so a throw still clears and frees it. Scratch space for computations is owned the same way.
 */
#include "services/big_num.h"

#include <openssl/crypto.h>

#include <new>
#include <stdexcept>
#include <string>

BigNum::BigNum() : _bn(BN_secure_new())
{
    if (!_bn)
        throw std::bad_alloc();
}

BigNum BigNum::fromDigits(QStringView digits, int base)
{
    // OpenSSL wants a NUL-terminated string; the copy holds share digits, so clear it afterwards.
    std::string ascii(static_cast<std::size_t>(digits.size()), '\0');
    for (qsizetype i = 0; i < digits.size(); ++i)
        ascii[static_cast<std::size_t>(i)] = static_cast<char>(digits[i].unicode());

    BigNum result;
    BIGNUM *bn = result.get();
    // As the pointer is not null, OpenSSL fills this number and allocates no other. It returns the
    // count of characters read: "12x4" in base 10 gives 2, not 4, and throws below.
    const int read = base == 16 ? BN_hex2bn(&bn, ascii.c_str()) : BN_dec2bn(&bn, ascii.c_str());
    // Comes before the check so that the throwing path clears the copy too.
    OPENSSL_cleanse(ascii.data(), ascii.size());
    if (read != static_cast<int>(digits.size()))
        throw std::runtime_error("big number could not be read");
    return result;
}

BigNum BigNum::fromHex(const char *digits)
{
    BigNum result;
    BIGNUM *bn = result.get();
    if (BN_hex2bn(&bn, digits) == 0)
        throw std::runtime_error("big number could not be read");
    return result;
}

BigNum BigNum::fromBytes(const QByteArray &bigEndian)
{
    BigNum result;
    if (BN_bin2bn(reinterpret_cast<const unsigned char *>(bigEndian.constData()),
                  static_cast<int>(bigEndian.size()), result.get()) == nullptr)
        throw std::runtime_error("big number could not be read");
    return result;
}

QByteArray BigNum::toBytes() const
{
    QByteArray bytes(BN_num_bytes(_bn.get()), Qt::Uninitialized);
    BN_bn2bin(_bn.get(), reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

QByteArray BigNum::toHex() const
{
    char *hex = BN_bn2hex(_bn.get());
    if (hex == nullptr)
        throw std::bad_alloc();
    QByteArray text(hex);
    // Wipes the digits before freeing OpenSSL's string; the extra 1 is its terminating NUL.
    OPENSSL_clear_free(hex, text.size() + 1);
    return text;
}

BigNumContext::BigNumContext() : _ctx(BN_CTX_secure_new())
{
    if (!_ctx)
        throw std::bad_alloc();
}

void checkBn(int result)
{
    if (result != 1)
        throw std::runtime_error("big number operation failed");
}
