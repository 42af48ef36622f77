#include "share_generator.h"

#include "services/big_num.h"
#include "test_random.h"

#include <QCryptographicHash>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ShareGenerator {

namespace {

constexpr const char *fieldPrimeHex = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F";

std::vector<QByteArray> chunksOf(const QByteArray &secret, int chunkSize)
{
    std::vector<QByteArray> chunks;
    qsizetype at = 0;
    while (at < secret.size()) {
        const qsizetype length = secret[at] == '\0' ? 1 : std::min<qsizetype>(chunkSize, secret.size() - at);
        QByteArray chunk = secret.mid(at, length);
        at += chunk.size();
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// A number in 0 .. p - 1, drawn from the tests' random source so that its seed draws the same shares
// again.
BigNum randomBelow(const BigNum &p)
{
    const int length = BN_num_bytes(p.get());
    for (;;) {
        BigNum n = BigNum::fromBytes(TestRandom::bytes(length));
        if (BN_cmp(n.get(), p.get()) < 0)
            return n;
    }
}

std::vector<BigNum> indicesFor(Indices style, int shareCount, const BigNum &p)
{
    std::vector<BigNum> xs;
    while (static_cast<int>(xs.size()) < shareCount) {
        BigNum x;
        if (style == Indices::Sequential) {
            checkBn(BN_set_word(x.get(), static_cast<BN_ULONG>(xs.size() + 1)));
        } else {
            x = randomBelow(p);
            bool taken = x.isZero();
            for (const BigNum &other : xs)
                taken = taken || BN_cmp(other.get(), x.get()) == 0;
            if (taken)
                continue;
        }
        xs.push_back(std::move(x));
    }
    return xs;
}

QString indexText(Indices style, const BigNum &x)
{
    if (style == Indices::Sequential) {
        char *decimal = BN_bn2dec(x.get());
        QString text = QString::fromLatin1(decimal);
        OPENSSL_free(decimal);
        return text;
    }
    return QStringLiteral("0x") + QString::fromLatin1(x.toHex());
}

} // namespace

QStringList sharesOf(const QByteArray &secret, int threshold, int shareCount, int chunkSize, Indices indices)
{
    if (threshold < 1 || shareCount < threshold || chunkSize < 1 || chunkSize > 31 || secret.isEmpty())
        throw std::invalid_argument("ShareGenerator::sharesOf: bad parameters");

    const BigNum p = BigNum::fromHex(fieldPrimeHex);
    BigNumContext ctx;
    const std::vector<BigNum> xs = indicesFor(indices, shareCount, p);
    std::vector<QStringList> parts(static_cast<std::size_t>(shareCount));

    for (const QByteArray &chunk : chunksOf(secret, chunkSize)) {
        std::vector<BigNum> coefficients;
        coefficients.push_back(BigNum::fromBytes(chunk));
        for (int i = 1; i < threshold; ++i) {
            coefficients.push_back(randomBelow(p));
        }
        for (std::size_t s = 0; s < xs.size(); ++s) {
            // Horner's rule from the highest coefficient down.
            BigNum y;
            BN_zero(y.get());
            for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
                checkBn(BN_mod_mul(y.get(), y.get(), xs[s].get(), p.get(), ctx.get()));
                checkBn(BN_mod_add(y.get(), y.get(), c->get(), p.get(), ctx.get()));
            }
            parts[s].append(indexText(indices, xs[s]) + u'-' + QString::fromLatin1(y.toHex()).toLower());
        }
    }

    QStringList shares;
    for (const QStringList &share : parts)
        shares.append(share.join(u'|'));
    return shares;
}

QString withSlip(const QString &share, int place)
{
    QString text = share;
    const qsizetype at = text.indexOf(u'-') + 2 + place;
    text[at] = text[at] == u'0' ? u'1' : u'0';
    return text;
}

QString fingerprintOf(const QByteArray &key)
{
    const QByteArray hex =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(4).toHex().toUpper();
    return QString::fromLatin1(hex.left(4) + ' ' + hex.mid(4));
}

QStringList sharesOfKey(const QByteArray &key, int threshold, int shareCount)
{
    return sharesOf(key.toBase64(), threshold, shareCount);
}

} // namespace ShareGenerator
