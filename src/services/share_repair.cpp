#include "services/share_repair.h"

#include "common/recovery_rules.h"
#include "common/secure_memory.h"
#include "services/big_num.h"
#include "services/key_decoding.h"
#include "services/secret_sharing_service.h"

#include <openssl/bn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

namespace {

using Change = ShareRepair::Change;
using Kind = Change::Kind;
using Confirmation = ShareRepair::Confirmation;

// The field prime of secp256k1, as the reconstruction uses it.
const BigNum &prime()
{
    static const BigNum p =
        BigNum::fromHex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F");
    return p;
}

// How many candidates each stage may try before it stops and says so rather than keep the user
// waiting: about a second for one slip (ten shares at the length limit take far less), and for
// two slips in one share, about two million a part, some seconds.
constexpr long long oneSlipBound = 8'000'000;
constexpr long long twoSlipBound = 40'000'000;
// What one index candidate costs against that bound, in value candidates.
constexpr long long interpolationCost = 100;
// Combinations of repaired parts tried against the key's form, when two parts each need a slip.
constexpr std::size_t combinationBound = 200'000;

struct StopRequested
{
};

// --- The text of a share, as far as it can be read ----------------------------------------------

// Where one number's digits stand in the text, without white space, "+" or "0x".
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool decimal = false;
};

struct PartSpans
{
    std::optional<Span> index;
    std::optional<Span> value;
};

bool isSpaceAround(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

std::optional<Span> numberSpan(const QString &text, qsizetype begin, qsizetype end, bool isIndex)
{
    while (begin < end && isSpaceAround(text[begin]))
        ++begin;
    while (end > begin && isSpaceAround(text[end - 1]))
        --end;
    if (begin < end && text[begin] == u'+')
        ++begin;
    Span span{begin, end - begin, isIndex};
    if (isIndex && span.length >= 2 && text[begin] == u'0' &&
        (text[begin + 1] == u'x' || text[begin + 1] == u'X')) {
        span.start += 2;
        span.length -= 2;
        span.decimal = false;
    }
    if (span.length <= 0)
        return std::nullopt;
    return span;
}

// The fields of every part, found the way the grammar splits a share, so that a share that does
// not read can still have its digits mended; whatever comes of that is read by the grammar again.
std::vector<PartSpans> spansOf(const QString &text)
{
    std::vector<PartSpans> parts;
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(u'|', start);
        if (end < 0)
            end = text.size();
        PartSpans part;
        const qsizetype dash = text.indexOf(u'-', start);
        if (dash >= 0 && dash < end && QStringView(text).sliced(start, end - start).count(u'-') == 1) {
            part.index = numberSpan(text, start, dash, true);
            part.value = numberSpan(text, dash + 1, end, false);
        }
        parts.push_back(part);
        if (end == text.size())
            break;
        start = end + 1;
    }
    return parts;
}

bool isDigitOf(QChar c, bool decimal)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return !decimal && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'));
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= u'9')
        return u - u'0';
    return (u | 0x20) - u'a' + 10;
}

bool allDigits(QStringView digits, bool decimal)
{
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [&](QChar c) { return isDigitOf(c, decimal); });
}

// What an input method in full-width mode types, and the letters that look like digits, read as
// what the user meant. Neither can stand in a share, so mapping them all at once loses nothing.
QString halfWidthOf(const QString &text)
{
    QString mapped = text;
    for (QChar &c : mapped) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(u - 0xFEE0);
        else if (u == 0x3000)
            c = u' ';
    }
    for (QChar &c : mapped) {
        if (c == u'o' || c == u'O')
            c = u'0';
        else if (c == u'l' || c == u'I')
            c = u'1';
    }
    return mapped;
}

// The digits a slip may put in: those of the field, in the letter case the user typed.
QString alphabetFor(QStringView typed, bool decimal)
{
    if (decimal)
        return QStringLiteral("0123456789");
    const bool upper =
        std::any_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'A' && c <= u'F'; }) &&
        std::none_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'a' && c <= u'f'; });
    return upper ? QStringLiteral("0123456789ABCDEF") : QStringLiteral("0123456789abcdef");
}

// One slip in a field's digits, and the change it stands for as the user sees it.
struct Slip
{
    Kind kind = Kind::Replaced;
    qsizetype at = 0; // in the typed digits; with Missing, where the new digit goes
    QChar digit;      // Replaced, Missing
};

QString applied(QStringView digits, const Slip &slip)
{
    QString result = digits.toString();
    switch (slip.kind) {
    case Kind::Replaced:
        result[slip.at] = slip.digit;
        break;
    case Kind::Extra:
        result.remove(slip.at, 1);
        break;
    case Kind::Missing:
        result.insert(slip.at, slip.digit);
        break;
    case Kind::Swapped:
        std::swap(result[slip.at], result[slip.at + 1]);
        break;
    default:
        break;
    }
    return result;
}

// Every single slip of a field, in a fixed order.
template <typename Visit> void forEachSlip(QStringView digits, bool decimal, Visit visit)
{
    const QString alphabet = alphabetFor(digits, decimal);
    const qsizetype m = digits.size();
    for (qsizetype i = 0; i < m; ++i) {
        for (QChar d : alphabet) {
            if (d.toLower() != digits[i].toLower())
                visit(Slip{Kind::Replaced, i, d});
        }
    }
    for (qsizetype i = 0; i < m && m > 1; ++i)
        visit(Slip{Kind::Extra, i, {}});
    for (qsizetype i = 0; i <= m; ++i) {
        for (QChar d : alphabet)
            visit(Slip{Kind::Missing, i, d});
    }
    for (qsizetype i = 0; i + 1 < m; ++i) {
        if (digits[i].toLower() != digits[i + 1].toLower())
            visit(Slip{Kind::Swapped, i, {}});
    }
}

Change changeOf(const Slip &slip, QStringView digits, int part, bool inIndex)
{
    Change change;
    change.part = part;
    if (inIndex) {
        change.kind = Kind::Index;
        change.typed = digits.toString();
        change.proposed = applied(digits, slip);
        return change;
    }
    change.kind = slip.kind;
    change.position = static_cast<int>(slip.at) + 1;
    const qsizetype width = slip.kind == Kind::Swapped ? 2 : slip.kind == Kind::Missing ? 0 : 1;
    change.typed = digits.sliced(slip.at, width).toString();
    switch (slip.kind) {
    case Kind::Replaced:
    case Kind::Missing:
        change.proposed = slip.digit;
        break;
    case Kind::Swapped:
        change.proposed = QString(digits[slip.at + 1]) + digits[slip.at];
        break;
    default:
        break;
    }
    const qsizetype from = std::max<qsizetype>(0, slip.at - 4);
    change.before = digits.sliced(from, slip.at - from).toString();
    const qsizetype afterStart = slip.at + width;
    change.after = digits.sliced(afterStart, std::min<qsizetype>(4, digits.size() - afterStart)).toString();
    return change;
}

// One non-empty text as typed, and what can be read of it.
struct Typed
{
    int field = 0;
    QString text;
    QString base; // with full-width and look-alike characters mapped
    std::vector<PartSpans> spans;
    bool halfWidth = false; // base differs from text
    bool reads = false;     // base reads as a share
    std::optional<int> number;
};

std::optional<int> numberOf(const Typed &typed)
{
    std::optional<int> number;
    for (const PartSpans &part : typed.spans) {
        if (!part.index || !part.index->decimal || part.index->length > 4)
            return std::nullopt;
        const QStringView digits = QStringView(typed.base).sliced(part.index->start, part.index->length);
        if (!allDigits(digits, true))
            return std::nullopt;
        const int value = digits.toInt();
        if (number && *number != value)
            return std::nullopt;
        number = value;
    }
    return number;
}

Typed readTyped(int field, const QString &text)
{
    Typed typed;
    typed.field = field;
    typed.text = text;
    typed.base = halfWidthOf(text);
    typed.halfWidth = typed.base != text;
    typed.spans = spansOf(typed.base);
    if (text.size() <= SecretSharingService::maximumKeyShareLength) {
        try {
            const SecretSharingService::Share share = SecretSharingService::readShare(typed.base);
            typed.reads =
                share.size() <= static_cast<std::size_t>(SecretSharingService::maximumKeyShareParts);
        } catch (const std::invalid_argument &) {
            typed.reads = false;
        }
    }
    typed.number = numberOf(typed);
    return typed;
}

QString replacedSpan(const QString &text, const Span &span, const QString &digits)
{
    QString result = text;
    result.replace(span.start, span.length, digits);
    return result;
}

// The key three share texts rebuild under the rules of restoring it, or nothing.
std::optional<QByteArray> keyOf(const QStringList &texts)
{
    if (std::any_of(texts.begin(), texts.end(),
                    [](const QString &t) { return t.size() > SecretSharingService::maximumKeyShareLength; }))
        return std::nullopt;
    try {
        const SecureText secret(SecretSharingService().restoreSecretFromShares(texts));
        if (secret.value().isEmpty())
            return std::nullopt;
        return keyFromSecret(secret.value());
    } catch (...) {
        return std::nullopt;
    }
}

// --- Field arithmetic -----------------------------------------------------------------------------

struct Arithmetic
{
    BigNumContext ctx;
    BigNum scratch;
    BigNum scratch2;

    BigNum mulMod(const BigNum &a, const BigNum &b)
    {
        BigNum r;
        checkBn(BN_mod_mul(r.get(), a.get(), b.get(), prime().get(), ctx.get()));
        return r;
    }
    BigNum addMod(const BigNum &a, const BigNum &b)
    {
        BigNum r;
        checkBn(BN_mod_add(r.get(), a.get(), b.get(), prime().get(), ctx.get()));
        return r;
    }
    BigNum subMod(const BigNum &a, const BigNum &b)
    {
        BigNum r;
        checkBn(BN_mod_sub(r.get(), a.get(), b.get(), prime().get(), ctx.get()));
        return r;
    }
    BigNum mulWord(const BigNum &a, BN_ULONG w)
    {
        BigNum r;
        checkBn(BN_copy(r.get(), a.get()) != nullptr);
        checkBn(BN_mul_word(r.get(), w));
        checkBn(BN_nnmod(r.get(), r.get(), prime().get(), ctx.get()));
        return r;
    }
    // The Lagrange coefficient at zero of point j among the indices; nothing when two are equal.
    std::optional<BigNum> coefficient(const std::vector<const BigNum *> &xs, std::size_t j)
    {
        BigNum num;
        BigNum den;
        checkBn(BN_one(num.get()));
        checkBn(BN_one(den.get()));
        BigNum factor;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (i == j)
                continue;
            BigNum zero;
            BN_zero(zero.get());
            checkBn(BN_mod_sub(factor.get(), zero.get(), xs[i]->get(), prime().get(), ctx.get()));
            checkBn(BN_mod_mul(num.get(), num.get(), factor.get(), prime().get(), ctx.get()));
            checkBn(BN_mod_sub(factor.get(), xs[j]->get(), xs[i]->get(), prime().get(), ctx.get()));
            checkBn(BN_mod_mul(den.get(), den.get(), factor.get(), prime().get(), ctx.get()));
        }
        if (den.isZero())
            return std::nullopt;
        BigNum inverse;
        if (BN_mod_inverse(inverse.get(), den.get(), prime().get(), ctx.get()) == nullptr)
            return std::nullopt;
        return mulMod(num, inverse);
    }
    // The value at x of the polynomial through the points. Index slips call it for every
    // candidate, so the denominators share one inversion (Montgomery's trick).
    BigNum valueAt(const std::vector<std::pair<const BigNum *, const BigNum *>> &points, const BigNum &x)
    {
        const std::size_t n = points.size();
        std::vector<BigNum> nums(n);
        std::vector<BigNum> dens(n);
        BigNum factor;
        for (std::size_t i = 0; i < n; ++i) {
            checkBn(BN_one(nums[i].get()));
            checkBn(BN_one(dens[i].get()));
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                checkBn(BN_mod_sub(factor.get(), x.get(), points[j].first->get(), prime().get(), ctx.get()));
                checkBn(BN_mod_mul(nums[i].get(), nums[i].get(), factor.get(), prime().get(), ctx.get()));
                checkBn(BN_mod_sub(factor.get(), points[i].first->get(), points[j].first->get(),
                                   prime().get(), ctx.get()));
                checkBn(BN_mod_mul(dens[i].get(), dens[i].get(), factor.get(), prime().get(), ctx.get()));
            }
            if (dens[i].isZero())
                throw std::invalid_argument("equal indices");
        }
        // prefix[i] = dens[0] * ... * dens[i - 1]
        std::vector<BigNum> prefix(n + 1);
        checkBn(BN_one(prefix[0].get()));
        for (std::size_t i = 0; i < n; ++i)
            prefix[i + 1] = mulMod(prefix[i], dens[i]);
        BigNum inverse;
        if (BN_mod_inverse(inverse.get(), prefix[n].get(), prime().get(), ctx.get()) == nullptr)
            throw std::invalid_argument("no inverse");
        BigNum sum;
        BN_zero(sum.get());
        for (std::size_t i = n; i-- > 0;) {
            // inverse is now 1 / (dens[0] * ... * dens[i]).
            const BigNum own = mulMod(inverse, prefix[i]);
            inverse = mulMod(inverse, dens[i]);
            sum = addMod(sum, mulMod(mulMod(*points[i].second, nums[i]), own));
        }
        return sum;
    }
};

std::optional<BigNum> numberIn(const QString &text, const std::optional<Span> &span)
{
    if (!span)
        return std::nullopt;
    const QStringView digits = QStringView(text).sliced(span->start, span->length);
    if (!allDigits(digits, span->decimal))
        return std::nullopt;
    return BigNum::fromDigits(digits, span->decimal ? 10 : 16);
}

// A chunk's bytes can be part of a key's Base64 text only when every one of them is a Base64
// character or belongs to a byte-order mark: this throws out nearly every wrong candidate for the
// cost of one conversion.
struct ChunkFilter
{
    std::array<bool, 256> allowed{};
    ChunkFilter()
    {
        for (int c = 0; c < 256; ++c)
            allowed[static_cast<std::size_t>(c)] =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                c == '/' || c == '=' || c == '-' || c == '_' || c == 0xEF || c == 0xBB || c == 0xBF;
    }
    bool passes(const BIGNUM *value) const
    {
        if (BN_is_zero(value))
            return false;
        unsigned char bytes[64];
        const int length = BN_num_bytes(value);
        if (length > static_cast<int>(sizeof bytes) || length > longestKeySecretBytes)
            return false;
        BN_bn2bin(value, bytes);
        for (int i = 0; i < length; ++i) {
            if (!allowed[bytes[i]])
                return false;
        }
        return true;
    }
};

const ChunkFilter &chunkFilter()
{
    static const ChunkFilter filter;
    return filter;
}

// --- The search -----------------------------------------------------------------------------------

// A repair found, before it is worded: which member of the three, and the repaired text.
struct Found
{
    ShareRepair repair;
    QByteArray key; // wiped by the search when it ends
    bool md5Checked = false;
};

class Search
{
public:
    Search(const QStringList &texts, const RepairEvidence &evidence, std::stop_token stop)
        : _evidence(evidence), _stop(std::move(stop))
    {
        for (int field = 0; field < texts.size(); ++field) {
            if (!texts[field].isEmpty())
                _typed.push_back(readTyped(field, texts[field]));
        }
    }
    ~Search()
    {
        for (Found &found : _found)
            wipe(found.key);
    }

    RepairReport run();

private:
    void _checkStop()
    {
        if (_stop.stop_requested())
            throw StopRequested();
    }
    bool _count(long long n = 1)
    {
        _candidates += n;
        if (_candidates > _limit) {
            _bounded = true;
            return false;
        }
        return true;
    }

    // A key that the file and the keys already tried allow; the strongest word for it so far.
    std::optional<Confirmation> _admits(const QByteArray &key) const;
    // Whether the secret's bytes decode to a key that _admits allows.
    bool _quickAdmits(const QByteArray &secretBytes) const;

    template <typename Visit>
    void _forEachShiftedChunk(QStringView digits, const BigNum &others, const BigNum &coefficient,
                              Visit visit);
    bool _searchAgainstKeys();
    void _searchTriple(const std::array<const Typed *, 3> &triple, bool twoSlips);
    void _propose(const std::array<const Typed *, 3> &triple, const std::array<QString, 3> &texts,
                  const std::vector<std::pair<int, Change>> &changes, Confirmation floor);
    void _confirmByMd5();
    RepairReport _report(RepairReport::Outcome outcome);

    const RepairEvidence &_evidence;
    std::stop_token _stop;
    std::vector<Typed> _typed;
    std::vector<Found> _found;
    long long _candidates = 0;
    long long _limit = oneSlipBound;
    bool _bounded = false;
    bool _twoSlips = false;
    Arithmetic _math;
};

std::optional<Confirmation> Search::_admits(const QByteArray &key) const
{
    if (_evidence.failedKeys.contains(keyFingerprint(key)))
        return std::nullopt;
    if (_evidence.file) {
        if (!_evidence.file->paddingFits(key))
            return std::nullopt;
        return Confirmation::File;
    }
    return Confirmation::Format;
}

bool Search::_quickAdmits(const QByteArray &secretBytes) const
{
    QByteArrayView text = secretBytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const SecureText secretText(QString::fromLatin1(text));
    std::optional<QByteArray> key = keyFromSecret(secretText.value());
    if (!key)
        return false;
    const SecureBytes held(std::move(*key));
    return _admits(held.value()).has_value();
}

void Search::_propose(const std::array<const Typed *, 3> &triple, const std::array<QString, 3> &texts,
                      const std::vector<std::pair<int, Change>> &changes, Confirmation floor)
{
    const std::optional<QByteArray> key = keyOf({texts[0], texts[1], texts[2]});
    if (!key)
        return;
    SecureBytes held(*key);
    std::optional<Confirmation> confirmation = _admits(held.value());
    if (!confirmation)
        return;
    confirmation = std::min(*confirmation, floor);
    // One repair for each share the slips are in: the changes of one member go together.
    std::set<int> members;
    for (const auto &[member, change] : changes)
        members.insert(member);
    for (std::size_t i = 0; i < triple.size(); ++i) {
        if (triple[i]->halfWidth)
            members.insert(static_cast<int>(i));
    }
    if (members.size() != 1)
        return; // slips in two shares are not one repair; the user sees each share's own
    const int member = *members.begin();
    ShareRepair repair;
    repair.field = triple[static_cast<std::size_t>(member)]->field;
    repair.number = readTyped(0, texts[static_cast<std::size_t>(member)]).number;
    if (triple[static_cast<std::size_t>(member)]->halfWidth) {
        Change half;
        half.kind = Kind::HalfWidth;
        repair.changes.push_back(half);
    }
    for (const auto &[m, change] : changes)
        repair.changes.push_back(change);
    repair.repairedText = texts[static_cast<std::size_t>(member)];
    repair.confirmedBy = *confirmation;
    for (const Typed *t : triple)
        repair.fields.append(t->field);
    std::sort(repair.fields.begin(), repair.fields.end());
    repair.fingerprint = keyFingerprint(held.value());
    const bool known = std::any_of(_found.begin(), _found.end(), [&](const Found &f) {
        return f.repair.field == repair.field && f.repair.repairedText == repair.repairedText;
    });
    if (!known)
        _found.push_back(Found{std::move(repair), held.value(), false});
}

// One part of one member: where its candidates come from.
struct PartCandidate
{
    int member = 0;
    Change change;
    QString digits; // the field's new digits
    bool inIndex = false;
    QByteArray chunk; // the bytes its part then gives; wiped when the triple is done
};

void Search::_searchTriple(const std::array<const Typed *, 3> &triple, bool twoSlips)
{
    std::size_t partCount = triple[0]->spans.size();
    for (const Typed *t : triple) {
        if (t->spans.size() != partCount)
            return;
    }
    std::array<QString, 3> bases{triple[0]->base, triple[1]->base, triple[2]->base};

    // Nothing more to look for where the shares as typed (full-width and look-alike characters
    // read as meant) give a key that nothing speaks against.
    if (const std::optional<QByteArray> key = keyOf({bases[0], bases[1], bases[2]})) {
        const SecureBytes held(*key);
        if (_admits(held.value())) {
            if (triple[0]->halfWidth || triple[1]->halfWidth || triple[2]->halfWidth)
                _propose(triple, bases, {}, Confirmation::Format);
            return;
        }
    }

    // Per part: the points as typed, the chunk they give, and the candidates that give a chunk
    // that can be part of a key.
    std::vector<std::optional<BigNum>> unchanged(partCount);
    std::vector<std::vector<PartCandidate>> candidates(partCount);
    std::vector<bool> broken(partCount);
    for (std::size_t k = 0; k < partCount; ++k) {
        _checkStop();
        std::array<std::optional<BigNum>, 3> xs;
        std::array<std::optional<BigNum>, 3> ys;
        for (std::size_t j = 0; j < 3; ++j) {
            xs[j] = numberIn(bases[j], triple[j]->spans[k].index);
            ys[j] = numberIn(bases[j], triple[j]->spans[k].value);
        }
        const bool allIndices = xs[0] && xs[1] && xs[2];
        std::array<std::optional<BigNum>, 3> coefficients;
        if (allIndices) {
            const std::vector<const BigNum *> xp{&*xs[0], &*xs[1], &*xs[2]};
            for (std::size_t j = 0; j < 3; ++j)
                coefficients[j] = _math.coefficient(xp, j);
        }
        const bool haveCoefficients = coefficients[0] && coefficients[1] && coefficients[2];
        if (haveCoefficients && ys[0] && ys[1] && ys[2]) {
            BigNum sum;
            BN_zero(sum.get());
            for (std::size_t j = 0; j < 3; ++j)
                sum = _math.addMod(sum, _math.mulMod(*ys[j], *coefficients[j]));
            unchanged[k] = std::move(sum);
        }
        broken[k] = !unchanged[k] || !chunkFilter().passes(unchanged[k]->get());

        // Value slips: the chunk moves by the change of the value times its coefficient.
        for (std::size_t j = 0; j < 3 && haveCoefficients; ++j) {
            const std::optional<Span> &span = triple[j]->spans[k].value;
            if (!span || !ys[(j + 1) % 3] || !ys[(j + 2) % 3])
                continue;
            BigNum others;
            BN_zero(others.get());
            for (std::size_t i = 0; i < 3; ++i) {
                if (i != j)
                    others = _math.addMod(others, _math.mulMod(*ys[i], *coefficients[i]));
            }
            const QStringView digits = QStringView(bases[j]).sliced(span->start, span->length);
            const auto keep = [&](const Slip &slip, const BigNum &chunk) {
                if (chunkFilter().passes(chunk.get()))
                    candidates[k].push_back(PartCandidate{
                        static_cast<int>(j), changeOf(slip, digits, static_cast<int>(k) + 1, false),
                        applied(digits, slip), false, chunk.toBytes()});
            };
            if (allDigits(digits, false)) {
                _forEachShiftedChunk(digits, others, *coefficients[j], keep);
                continue;
            }
            // A value that does not read: a slip must make it read.
            forEachSlip(digits, false, [&](const Slip &slip) {
                if (!_count())
                    return;
                const QString next = applied(digits, slip);
                if (allDigits(next, false))
                    keep(slip,
                         _math.addMod(others, _math.mulMod(BigNum::fromDigits(next, 16), *coefficients[j])));
            });
            _checkStop();
        }
        // Index slips: the coefficients change, so the chunk is worked out again.
        for (std::size_t j = 0; j < 3; ++j) {
            const std::optional<Span> &span = triple[j]->spans[k].index;
            if (!span || !ys[0] || !ys[1] || !ys[2] || !xs[(j + 1) % 3] || !xs[(j + 2) % 3])
                continue;
            const QStringView digits = QStringView(bases[j]).sliced(span->start, span->length);
            forEachSlip(digits, span->decimal, [&](const Slip &slip) {
                // An interpolation each, some hundred times the cost of a value's candidate.
                if (!_count(interpolationCost))
                    return;
                const QString next = applied(digits, slip);
                if (!allDigits(next, span->decimal))
                    return;
                const BigNum x = BigNum::fromDigits(next, span->decimal ? 10 : 16);
                if (xs[j] && BN_cmp(x.get(), xs[j]->get()) == 0)
                    return; // the same number written otherwise
                std::vector<std::pair<const BigNum *, const BigNum *>> points;
                for (std::size_t i = 0; i < 3; ++i)
                    points.emplace_back(i == j ? &x : &*xs[i], &*ys[i]);
                BigNum zero;
                BN_zero(zero.get());
                try {
                    const BigNum chunk = _math.valueAt(points, zero);
                    if (chunkFilter().passes(chunk.get()))
                        candidates[k].push_back(PartCandidate{
                            static_cast<int>(j), changeOf(slip, digits, static_cast<int>(k) + 1, true), next,
                            true, chunk.toBytes()});
                } catch (const std::invalid_argument &) {
                }
            });
        }
    }

    const auto textsWith = [&](const std::vector<const PartCandidate *> &chosen) {
        std::array<QString, 3> texts = bases;
        // Spans move when a slip changes a field's length, so each member's fields are replaced
        // from the last part back.
        std::vector<const PartCandidate *> ordered = chosen;
        std::sort(ordered.begin(), ordered.end(), [](const PartCandidate *a, const PartCandidate *b) {
            return a->change.part > b->change.part;
        });
        for (const PartCandidate *c : ordered) {
            const PartSpans &spans = triple[static_cast<std::size_t>(c->member)]
                                         ->spans[static_cast<std::size_t>(c->change.part - 1)];
            const Span &span = c->inIndex ? *spans.index : *spans.value;
            QString &text = texts[static_cast<std::size_t>(c->member)];
            text = replacedSpan(text, span, c->digits);
        }
        return texts;
    };
    struct WipeChunks
    {
        std::vector<std::vector<PartCandidate>> &candidates;
        ~WipeChunks()
        {
            for (auto &part : candidates) {
                for (PartCandidate &c : part)
                    wipe(c.chunk);
            }
        }
    } wipeChunks{candidates};
    std::vector<QByteArray> unchangedBytes(partCount);
    for (std::size_t k = 0; k < partCount; ++k) {
        if (unchanged[k])
            unchangedBytes[k] = unchanged[k]->toBytes();
    }
    struct WipeBytes
    {
        std::vector<QByteArray> &bytes;
        ~WipeBytes()
        {
            for (QByteArray &b : bytes)
                wipe(b);
        }
    } wipeBytes{unchangedBytes};

    const auto proposeWith = [&](const std::vector<const PartCandidate *> &chosen) {
        // Most candidates fall at the key's decoding or the file's padding, which the chunks' bytes
        // tell at once; only the rest are restored as the main window would.
        SecureBytes secret{QByteArray()};
        secret.mutableValue().reserve(static_cast<qsizetype>(partCount) * 32);
        for (std::size_t k = 0; k < partCount; ++k) {
            const auto own = std::find_if(chosen.begin(), chosen.end(), [&](const PartCandidate *c) {
                return static_cast<std::size_t>(c->change.part - 1) == k;
            });
            secret.mutableValue().append(own != chosen.end() ? (*own)->chunk : unchangedBytes[k]);
        }
        if (!_quickAdmits(secret.value()))
            return;
        std::vector<std::pair<int, Change>> changes;
        for (const PartCandidate *c : chosen)
            changes.emplace_back(c->member, c->change);
        _propose(triple, textsWith(chosen), changes, Confirmation::Format);
    };

    const auto brokenCount = std::count(broken.begin(), broken.end(), true);
    if (brokenCount == 0) {
        for (std::size_t k = 0; k < partCount; ++k) {
            for (const PartCandidate &c : candidates[k]) {
                _checkStop();
                proposeWith({&c});
            }
        }
    } else {
        // Each part that gives no chunk of a key needs its own slip; the parts are searched apart
        // and their candidates combined.
        std::vector<std::size_t> parts;
        for (std::size_t k = 0; k < partCount; ++k) {
            if (broken[k])
                parts.push_back(k);
        }
        std::size_t combinations = 1;
        for (std::size_t k : parts)
            combinations =
                std::min(combinations * std::max<std::size_t>(candidates[k].size(), 1), combinationBound + 1);
        if (combinations > combinationBound)
            _bounded = true;
        std::vector<std::size_t> at(parts.size());
        std::size_t tried = 0;
        while (tried < std::min(combinations, combinationBound)) {
            _checkStop();
            bool empty = false;
            std::vector<const PartCandidate *> chosen;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (candidates[parts[i]].empty())
                    empty = true;
                else
                    chosen.push_back(&candidates[parts[i]][at[i]]);
            }
            if (empty)
                break;
            proposeWith(chosen);
            ++tried;
            std::size_t i = 0;
            while (i < parts.size() && ++at[i] == candidates[parts[i]].size())
                at[i++] = 0;
            if (i == parts.size())
                break;
        }
    }

    if (!twoSlips)
        return;
    // Two slips in the value of one part: only with a file and an MD5 value to tell the right
    // candidate, since so many give a key of the right form. The other parts must give chunks of a key.
    if (brokenCount > 1)
        return;
    for (std::size_t k = 0; k < partCount; ++k) {
        if (brokenCount == 1 && !broken[k])
            continue;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::optional<Span> &span = triple[j]->spans[k].value;
            std::array<std::optional<BigNum>, 3> xs;
            std::array<std::optional<BigNum>, 3> ys;
            for (std::size_t i = 0; i < 3; ++i) {
                xs[i] = numberIn(bases[i], triple[i]->spans[k].index);
                ys[i] = numberIn(bases[i], triple[i]->spans[k].value);
            }
            if (!span || !xs[0] || !xs[1] || !xs[2] || !ys[(j + 1) % 3] || !ys[(j + 2) % 3])
                continue;
            const std::vector<const BigNum *> xp{&*xs[0], &*xs[1], &*xs[2]};
            std::optional<BigNum> coefficient = _math.coefficient(xp, j);
            if (!coefficient)
                continue;
            BigNum others;
            BN_zero(others.get());
            bool ok = true;
            for (std::size_t i = 0; i < 3; ++i) {
                if (i == j)
                    continue;
                const std::optional<BigNum> c = _math.coefficient(xp, i);
                ok = ok && c.has_value();
                if (c)
                    others = _math.addMod(others, _math.mulMod(*ys[i], *c));
            }
            if (!ok)
                continue;
            // The secret's bytes before and after this part's chunk, from the parts as typed.
            SecureBytes beforeBytes{QByteArray()};
            SecureBytes afterBytes{QByteArray()};
            for (std::size_t other = 0; other < partCount; ++other) {
                if (other != k)
                    (other < k ? beforeBytes : afterBytes).mutableValue().append(unchanged[other]->toBytes());
            }
            const QByteArray &before = beforeBytes.value();
            const QByteArray &after = afterBytes.value();
            const QStringView digits = QStringView(bases[j]).sliced(span->start, span->length);
            forEachSlip(digits, false, [&](const Slip &first) {
                _checkStop();
                if (_bounded)
                    return;
                const QString once = applied(digits, first);
                const Change firstChange = changeOf(first, digits, static_cast<int>(k) + 1, false);
                if (!allDigits(once, false))
                    return;
                _forEachShiftedChunk(
                    once, others, *coefficient, [&](const Slip &second, const BigNum &chunk) {
                        if (!chunkFilter().passes(chunk.get()))
                            return;
                        // Most candidates of the right form fall at the key's decoding or the file's
                        // padding; only the rest are restored as the main window would.
                        if (!_quickAdmits(SecureBytes(before + chunk.toBytes() + after).value()))
                            return;
                        const QString twice = applied(once, second);
                        Change secondChange = changeOf(second, once, static_cast<int>(k) + 1, false);
                        PartCandidate c{static_cast<int>(j), firstChange, twice, false, {}};
                        std::array<QString, 3> texts = textsWith({&c});
                        std::vector<std::pair<int, Change>> changes{{static_cast<int>(j), firstChange},
                                                                    {static_cast<int>(j), secondChange}};
                        _propose(triple, texts, changes, Confirmation::Format);
                    });
            });
        }
    }
}

} // namespace

namespace {

template <typename Visit>
void Search::_forEachShiftedChunk(QStringView digits, const BigNum &others, const BigNum &coefficient,
                                  Visit visit)
{
    // Replacing or adding a digit moves the value by the digit times its place, so for one place
    // the candidates form an arithmetic progression in the digit: each costs one addition.
    const qsizetype m = digits.size();
    if (!_count(static_cast<long long>(m) * 33 + 16))
        return;
    const BIGNUM *p = prime().get();
    BN_CTX *ctx = _math.ctx.get();
    const BigNum y = BigNum::fromDigits(digits, 16);
    const BigNum unchanged = _math.addMod(others, _math.mulMod(y, coefficient));
    std::vector<BigNum> steps(static_cast<std::size_t>(m) + 1); // 16^e times the coefficient
    checkBn(BN_copy(steps[0].get(), coefficient.get()) != nullptr);
    for (std::size_t e = 1; e < steps.size(); ++e)
        steps[e] = _math.mulWord(steps[e - 1], 16);
    const QString alphabet = alphabetFor(digits, false);
    BigNum current;
    BigNum high;
    BigNum shift;
    for (qsizetype i = 0; i < m; ++i) {
        const auto e = static_cast<std::size_t>(m - 1 - i);
        const int typed = digitValue(digits[i]);
        current = _math.subMod(unchanged, _math.mulWord(steps[e], static_cast<BN_ULONG>(typed)));
        for (int d = 0; d < 16; ++d) {
            if (d != typed)
                visit(Slip{Kind::Replaced, i, alphabet[d]}, current);
            checkBn(BN_mod_add_quick(current.get(), current.get(), steps[e].get(), p));
        }
    }
    for (qsizetype i = 0; i < m && m > 1; ++i) {
        // Dropping digit i: the digits before it move down one place.
        const auto e = static_cast<std::size_t>(m - 1 - i);
        checkBn(BN_rshift(high.get(), y.get(), static_cast<int>(4 * (e + 1))));
        checkBn(BN_mul_word(high.get(), 15));
        checkBn(BN_add_word(high.get(), static_cast<BN_ULONG>(digitValue(digits[i]))));
        checkBn(BN_mod_mul(shift.get(), high.get(), steps[e].get(), p, ctx));
        checkBn(BN_mod_sub_quick(current.get(), unchanged.get(), shift.get(), p));
        if (i > 0 || digits[i] != u'0')
            visit(Slip{Kind::Extra, i, {}}, current);
    }
    for (qsizetype i = 0; i <= m; ++i) {
        // A digit added before digit i: the digits before it move up one place.
        const auto e = static_cast<std::size_t>(m - i);
        checkBn(BN_rshift(high.get(), y.get(), static_cast<int>(4 * e)));
        checkBn(BN_mul_word(high.get(), 15));
        checkBn(BN_mod_mul(shift.get(), high.get(), steps[e].get(), p, ctx));
        checkBn(BN_mod_add_quick(current.get(), unchanged.get(), shift.get(), p));
        for (int d = 0; d < 16; ++d) {
            // A zero put in front changes nothing.
            if (i > 0 || d > 0)
                visit(Slip{Kind::Missing, i, alphabet[d]}, current);
            checkBn(BN_mod_add_quick(current.get(), current.get(), steps[e].get(), p));
        }
    }
    for (qsizetype i = 0; i + 1 < m; ++i) {
        const int a = digitValue(digits[i]);
        const int b = digitValue(digits[i + 1]);
        if (a == b)
            continue;
        // Digits a and b at places e and e - 1 trade places: the value moves by (b - a) * 15 * 16^(e-1).
        const auto e = static_cast<std::size_t>(m - 1 - i);
        shift = _math.mulWord(steps[e - 1], static_cast<BN_ULONG>(15 * std::abs(b - a)));
        if (b > a)
            checkBn(BN_mod_add_quick(current.get(), unchanged.get(), shift.get(), p));
        else
            checkBn(BN_mod_sub_quick(current.get(), unchanged.get(), shift.get(), p));
        visit(Slip{Kind::Swapped, i, {}}, current);
    }
}

// The one slip that turns the typed digits into the wanted ones, when there is one.
std::optional<Slip> slipBetween(QStringView typed, QStringView wanted)
{
    const auto same = [](QChar a, QChar b) { return a.toLower() == b.toLower(); };
    const qsizetype m = typed.size();
    if (wanted.size() == m) {
        std::vector<qsizetype> differ;
        for (qsizetype i = 0; i < m; ++i) {
            if (!same(typed[i], wanted[i]))
                differ.push_back(i);
        }
        if (differ.size() == 1)
            return Slip{Kind::Replaced, differ[0], wanted[differ[0]]};
        if (differ.size() == 2 && differ[1] == differ[0] + 1 && same(typed[differ[0]], wanted[differ[1]]) &&
            same(typed[differ[1]], wanted[differ[0]]))
            return Slip{Kind::Swapped, differ[0], {}};
        return std::nullopt;
    }
    qsizetype i = 0;
    while (i < std::min(m, wanted.size()) && same(typed[i], wanted[i]))
        ++i;
    if (wanted.size() == m - 1) {
        const bool fits =
            std::equal(typed.begin() + i + 1, typed.end(), wanted.begin() + i, wanted.end(), same);
        return fits ? std::optional<Slip>(Slip{Kind::Extra, i, {}}) : std::nullopt;
    }
    if (wanted.size() == m + 1) {
        const bool fits =
            std::equal(typed.begin() + i, typed.end(), wanted.begin() + i + 1, wanted.end(), same);
        return fits ? std::optional<Slip>(Slip{Kind::Missing, i, wanted[i]}) : std::nullopt;
    }
    return std::nullopt;
}

// The value's digits in the letter case the user typed, with leading zeros up to `width`.
QString digitsOf(const BigNum &value, QStringView typed, qsizetype width)
{
    QString digits = value.isZero() ? QStringLiteral("0") : QString::fromLatin1(value.toHex());
    const bool upper = alphabetFor(typed, false).endsWith(u'F');
    digits = upper ? digits.toUpper() : digits.toLower();
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), u'0'));
    return digits;
}

struct Fix
{
    std::vector<Change> changes;
    QString text;
    bool oneSlip = true; // no more than one slip in any part
};

// How the typed share differs from the share with its index on the polynomials through the three
// base shares: the slips that make it lie on them, part by part.
std::optional<Fix> fixAgainst(const std::array<const Typed *, 3> &base, const Typed &typed, bool allowValues,
                              Arithmetic &math)
{
    std::array<SecretSharingService::Share, 3> baseShares;
    for (std::size_t i = 0; i < 3; ++i)
        baseShares[i] = SecretSharingService::readShare(base[i]->base);
    const std::size_t partCount = baseShares[0].size();
    const auto pointsOf = [&](std::size_t k) {
        std::vector<std::pair<const BigNum *, const BigNum *>> points;
        for (const SecretSharingService::Share &share : baseShares)
            points.emplace_back(&share[k].x, &share[k].y);
        return points;
    };
    const auto fits = [&](const SecretSharingService::Share &share) {
        if (share.size() != partCount)
            return false;
        for (std::size_t k = 0; k < partCount; ++k) {
            if (!SecretSharingService::equalModuloP(math.valueAt(pointsOf(k), share[k].x), share[k].y))
                return false;
        }
        return true;
    };

    if (typed.spans.size() != partCount)
        return std::nullopt;
    Fix fix;
    if (typed.halfWidth) {
        Change half;
        half.kind = Kind::HalfWidth;
        fix.changes.push_back(half);
    }
    fix.text = typed.base;
    if (!typed.reads) {
        // A slip that makes the text read, and lie on the polynomials as well.
        for (std::size_t k = 0; k < partCount; ++k) {
            for (bool inIndex : {false, true}) {
                const std::optional<Span> &span = inIndex ? typed.spans[k].index : typed.spans[k].value;
                if (!span)
                    continue;
                const QStringView digits = QStringView(typed.base).sliced(span->start, span->length);
                std::optional<Fix> found;
                forEachSlip(digits, inIndex && span->decimal, [&](const Slip &slip) {
                    if (found)
                        return;
                    const QString text = replacedSpan(typed.base, *span, applied(digits, slip));
                    try {
                        if (fits(SecretSharingService::readShare(text))) {
                            found = fix;
                            found->changes.push_back(
                                changeOf(slip, digits, static_cast<int>(k) + 1, inIndex));
                            found->text = text;
                        }
                    } catch (const std::invalid_argument &) {
                    }
                });
                if (found)
                    return found;
            }
        }
        return std::nullopt;
    }

    const SecretSharingService::Share share = SecretSharingService::readShare(typed.base);
    // From the last part back, so that a change of length leaves the earlier spans where they are.
    std::vector<Change> changes;
    for (std::size_t k = partCount; k-- > 0;) {
        const BigNum expected = math.valueAt(pointsOf(k), share[k].x);
        if (SecretSharingService::equalModuloP(expected, share[k].y))
            continue;
        const Span &valueSpan = *typed.spans[k].value;
        const QStringView digits = QStringView(typed.base).sliced(valueSpan.start, valueSpan.length);
        const int part = static_cast<int>(k) + 1;
        std::optional<Slip> slip;
        QString wanted;
        for (qsizetype width : {digits.size(), digits.size() - 1, digits.size() + 1}) {
            wanted = digitsOf(expected, digits, width);
            if ((slip = slipBetween(digits, wanted)))
                break;
        }
        if (slip) {
            changes.push_back(changeOf(*slip, digits, part, false));
            fix.text = replacedSpan(fix.text, valueSpan, applied(digits, *slip));
            continue;
        }
        // The value may be right and the number before the "-" mistyped.
        const Span &indexSpan = *typed.spans[k].index;
        const QStringView index = QStringView(typed.base).sliced(indexSpan.start, indexSpan.length);
        std::optional<Slip> indexSlip;
        forEachSlip(index, indexSpan.decimal, [&](const Slip &candidate) {
            if (indexSlip)
                return;
            const QString next = applied(index, candidate);
            if (!allDigits(next, indexSpan.decimal))
                return;
            const BigNum x = BigNum::fromDigits(next, indexSpan.decimal ? 10 : 16);
            try {
                if (SecretSharingService::equalModuloP(math.valueAt(pointsOf(k), x), share[k].y))
                    indexSlip = candidate;
            } catch (const std::invalid_argument &) {
            }
        });
        if (indexSlip) {
            changes.push_back(changeOf(*indexSlip, index, part, true));
            fix.text = replacedSpan(fix.text, indexSpan, applied(index, *indexSlip));
            continue;
        }
        if (!allowValues)
            return std::nullopt;
        // The shares that fit leave one value at this index: say where it differs.
        fix.oneSlip = false;
        wanted = digitsOf(expected, digits, digits.size());
        if (wanted.size() == digits.size()) {
            for (qsizetype i = digits.size(); i-- > 0;) {
                if (wanted[i].toLower() != digits[i].toLower())
                    changes.push_back(changeOf(Slip{Kind::Replaced, i, wanted[i]}, digits, part, false));
            }
        } else {
            Change whole;
            whole.kind = Kind::Value;
            whole.part = part;
            whole.typed = digits.toString();
            whole.proposed = wanted;
            changes.push_back(whole);
        }
        fix.text = replacedSpan(fix.text, valueSpan, wanted);
    }
    std::reverse(changes.begin(), changes.end());
    fix.changes.insert(fix.changes.end(), changes.begin(), changes.end());
    if (fix.changes.empty())
        return std::nullopt;
    return fix;
}

template <typename Visit> void forEachTriple(std::size_t n, Visit visit)
{
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            for (std::size_t c = b + 1; c < n; ++c)
                visit(std::array<std::size_t, 3>{a, b, c});
        }
    }
}

bool Search::_searchAgainstKeys()
{
    std::vector<const Typed *> readable;
    for (const Typed &t : _typed) {
        const bool repeated =
            std::any_of(readable.begin(), readable.end(), [&](const Typed *r) { return r->base == t.base; });
        if (t.reads && !repeated)
            readable.push_back(&t);
    }
    struct Hypothesis
    {
        std::array<const Typed *, 3> base;
        std::unique_ptr<SecureBytes> key;
        Confirmation confirmation;
        std::vector<const Typed *> fitting;
    };
    std::vector<Hypothesis> hypotheses;
    forEachTriple(readable.size(), [&](const std::array<std::size_t, 3> &at) {
        _checkStop();
        const std::array<const Typed *, 3> base{readable[at[0]], readable[at[1]], readable[at[2]]};
        std::optional<QByteArray> key = keyOf({base[0]->base, base[1]->base, base[2]->base});
        if (!key)
            return;
        auto held = std::make_unique<SecureBytes>(std::move(*key));
        const std::optional<Confirmation> confirmation = _admits(held->value());
        if (!confirmation || std::any_of(hypotheses.begin(), hypotheses.end(), [&](const Hypothesis &h) {
                return h.key->value() == held->value();
            }))
            return;
        Hypothesis hypothesis{base, std::move(held), *confirmation, {}};
        for (const Typed *t : readable) {
            const bool inBase = std::find(base.begin(), base.end(), t) != base.end();
            if (inBase || !fixAgainst(base, *t, true, _math))
                hypothesis.fitting.push_back(t);
        }
        hypotheses.push_back(std::move(hypothesis));
    });
    if (hypotheses.empty())
        return false;
    std::stable_sort(hypotheses.begin(), hypotheses.end(), [](const Hypothesis &a, const Hypothesis &b) {
        return a.fitting.size() > b.fitting.size();
    });

    // A key more shares lie on than it needs is settled: every other share is told its one right
    // value. Otherwise a key is believed only where its other shares are each one slip from it.
    const bool settled =
        hypotheses[0].fitting.size() > static_cast<std::size_t>(minimumShares) &&
        (hypotheses.size() == 1 || hypotheses[1].fitting.size() < hypotheses[0].fitting.size());
    for (const Hypothesis &h : hypotheses) {
        if (settled && &h != &hypotheses[0])
            break;
        for (const Typed &t : _typed) {
            _checkStop();
            if (std::find(h.fitting.begin(), h.fitting.end(), &t) != h.fitting.end())
                continue;
            const std::optional<Fix> fix = fixAgainst(h.base, t, settled, _math);
            if (!fix)
                continue;
            ShareRepair repair;
            repair.field = t.field;
            repair.number = readTyped(0, fix->text).number;
            repair.changes = fix->changes;
            repair.repairedText = fix->text;
            repair.confirmedBy = Confirmation::Shares;
            // Two base shares that are not the repaired one: a mistyped copy of a base share
            // mends to that share itself, and the same share twice restores nothing.
            const SecretSharingService::Share mended = SecretSharingService::readShare(fix->text);
            repair.fields = {t.field};
            for (const Typed *member : h.base) {
                const SecretSharingService::Share own = SecretSharingService::readShare(member->base);
                if (repair.fields.size() < minimumShares &&
                    !SecretSharingService::equalModuloP(own[0].x, mended[0].x))
                    repair.fields.append(member->field);
            }
            if (repair.fields.size() < minimumShares)
                continue;
            std::sort(repair.fields.begin(), repair.fields.end());
            repair.fingerprint = keyFingerprint(h.key->value());
            _found.push_back(Found{std::move(repair), h.key->value(), false});
        }
    }
    return !_found.empty();
}

void Search::_confirmByMd5()
{
    if (!_evidence.file || _evidence.expectedMd5.size() != 16)
        return;
    for (Found &found : _found) {
        _checkStop();
        if (found.repair.confirmedBy != Confirmation::File || found.md5Checked)
            continue;
        found.md5Checked = true;
        const std::optional<QByteArray> md5 = _evidence.file->decryptedMd5(found.key, _stop);
        _checkStop();
        if (md5 && *md5 == _evidence.expectedMd5) {
            // With small share numbers a slip in one share has twins in the others that give the
            // same key: the MD5 value speaks for all of them, and only the paper tells them apart.
            const QString key = found.repair.fingerprint;
            for (Found &same : _found) {
                if (same.repair.fingerprint == key)
                    same.repair.confirmedBy = Confirmation::Md5;
            }
            // No other key decrypts the file to the same MD5 value, so the rest are wrong.
            for (Found &other : _found) {
                if (other.repair.fingerprint != key)
                    wipe(other.key);
            }
            _found.erase(std::remove_if(_found.begin(), _found.end(),
                                        [&](const Found &f) { return f.repair.fingerprint != key; }),
                         _found.end());
            return;
        }
    }
}

RepairReport Search::_report(RepairReport::Outcome outcome)
{
    RepairReport report;
    report.twoSlipsSearched = _twoSlips;
    report.bounded = _bounded;
    if (outcome == RepairReport::Outcome::Stopped) {
        report.outcome = outcome;
        return report;
    }
    // Slips that give the same key in the same share are one repair told two ways (a "5" typed
    // before the value, or a "0" there): the one with the fewest changes and the shortest text stays.
    std::vector<Found> kept;
    for (Found &found : _found) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const Found &k) {
            return k.repair.field == found.repair.field && k.repair.fingerprint == found.repair.fingerprint;
        });
        if (same == kept.end()) {
            kept.push_back(std::move(found));
            continue;
        }
        // A value written from its bytes has an even number of digits, leading zero and all; that
        // tells "7562…" mended to "0562…" from "562…", which give the same key.
        const auto oddValues = [](const ShareRepair &r) {
            const std::vector<PartSpans> spans = spansOf(r.repairedText);
            return std::count_if(spans.begin(), spans.end(),
                                 [](const PartSpans &p) { return p.value && p.value->length % 2 != 0; });
        };
        const auto simpler = [&](const ShareRepair &a, const ShareRepair &b) {
            return std::make_tuple(a.changes.size(), oddValues(a), a.repairedText.size()) <
                   std::make_tuple(b.changes.size(), oddValues(b), b.repairedText.size());
        };
        const Confirmation best = std::min(found.repair.confirmedBy, same->repair.confirmedBy);
        if (simpler(found.repair, same->repair))
            std::swap(*same, found);
        same->repair.confirmedBy = best;
        wipe(found.key);
    }
    _found = std::move(kept);
    // Characters that only looked wrong come first, then the best confirmed.
    const auto rank = [](const ShareRepair &r) {
        const bool halfWidthOnly = std::all_of(r.changes.begin(), r.changes.end(),
                                               [](const Change &c) { return c.kind == Kind::HalfWidth; });
        return std::make_pair(halfWidthOnly ? 0 : 1, static_cast<int>(r.confirmedBy));
    };
    std::stable_sort(_found.begin(), _found.end(),
                     [&](const Found &a, const Found &b) { return rank(a.repair) < rank(b.repair); });
    for (const Found &found : _found)
        report.repairs.push_back(found.repair);
    report.outcome =
        report.repairs.empty() ? RepairReport::Outcome::NothingFound : RepairReport::Outcome::Found;
    return report;
}

RepairReport Search::run()
{
    try {
        if (_typed.size() < static_cast<std::size_t>(minimumShares) || _searchAgainstKeys())
            return _report(RepairReport::Outcome::Found);
        const auto triples = [&](bool twoSlips) {
            forEachTriple(_typed.size(), [&](const std::array<std::size_t, 3> &at) {
                _searchTriple({&_typed[at[0]], &_typed[at[1]], &_typed[at[2]]}, twoSlips);
            });
        };
        triples(false);
        _confirmByMd5();
        // A wrong key passes the padding check one time in 256, so with an MD5 value to tell, only
        // a key it confirms ends the search at one slip.
        const bool confirmed = std::any_of(_found.begin(), _found.end(), [](const Found &f) {
            return f.repair.confirmedBy == Confirmation::Md5;
        });
        if (!confirmed && _evidence.file && _evidence.expectedMd5.size() == 16 && !_bounded) {
            _twoSlips = true;
            _limit = _candidates + twoSlipBound;
            triples(true);
            _confirmByMd5();
        }
        return _report(RepairReport::Outcome::Found);
    } catch (const StopRequested &) {
        return _report(RepairReport::Outcome::Stopped);
    }
}

} // namespace

RepairReport repairShares(const QStringList &texts, const RepairEvidence &evidence, std::stop_token stop)
{
    return Search(texts, evidence, std::move(stop)).run();
}

bool oneSlipFromFitting(const QStringList &baseTexts, const QString &text)
{
    if (baseTexts.size() != 3)
        return false;
    std::array<Typed, 3> base{readTyped(0, baseTexts[0]), readTyped(1, baseTexts[1]),
                              readTyped(2, baseTexts[2])};
    const Typed typed = readTyped(3, text);
    Arithmetic math;
    try {
        const std::optional<Fix> fix = fixAgainst({&base[0], &base[1], &base[2]}, typed, false, math);
        return fix && fix->oneSlip;
    } catch (const std::exception &) {
        return false;
    }
}
