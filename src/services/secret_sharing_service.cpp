#include "services/secret_sharing_service.h"

#include "common/ascii_digits.h"
#include "common/secure_memory.h"
#include "services/prime_field.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The messages are shown to the user as they are, so they are part of the interface.
constexpr const char *emptyListMessage = "分片列表不能为空";
constexpr const char *missingSeparatorMessage = "分片格式错误:缺少分隔符\"-\"";
constexpr const char *partFormMessage = "分片格式错误:格式应为\"序号-值\"";
constexpr const char *invalidNumberMessage = "分片格式错误:无效的数值";
constexpr const char *duplicateShareMessage = "存在重复的分片";
constexpr const char *tooFewPointsMessage = "需要至少两个点来进行插值";
constexpr const char *duplicateIndexMessage = "分片序号重复";
constexpr const char *invalidUtf8Message = "无法重组密钥：分片数量可能不足或分片无效";

// Shares are typed or pasted from anywhere, so any Unicode space separator may surround a field.
// U+0085 (NEXT LINE) is a control character and deliberately not in the set.
bool isShareWhiteSpace(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
        return true;
    default:
        return c.category() == QChar::Separator_Space;
    }
}

// The digits of one field, still pointing into the caller's share text.
struct Number
{
    QStringView digits;
    int base = 10;
};

// White space, an optional "+", the digits, white space. Indices may carry "0x"/"0X" and are then
// hexadecimal; values are always hexadecimal and take no prefix. This strips all but the digits,
// which are left unchecked; readNumber and the fault finder both start here, so that what the
// finder explains is exactly what the reader refused.
Number numberCore(QStringView field, bool isIndex)
{
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && isShareWhiteSpace(field[begin]))
        ++begin;
    while (end > begin && isShareWhiteSpace(field[end - 1]))
        --end;
    Number number{field.sliced(begin, end - begin), 16};
    if (number.digits.startsWith(u'+'))
        number.digits = number.digits.sliced(1);
    if (isIndex) {
        const QStringView core = number.digits;
        if (core.size() >= 2 && core[0] == u'0' && (core[1] == u'x' || core[1] == u'X'))
            number.digits = core.sliced(2);
        else
            number.base = 10;
    }
    return number;
}

bool readNumber(QStringView field, bool isIndex, Number &number)
{
    const Number core = numberCore(field, isIndex);
    if (core.digits.isEmpty())
        return false;
    for (QChar c : core.digits) {
        if (!(core.base == 16 ? isHexDigit(c) : isDecimalDigit(c)))
            return false;
    }
    number = core;
    return true;
}

// Its space, U+3000, is white space around a field but as much a full-width slip inside a number.
bool isFullWidth(char32_t c)
{
    return SecretSharingService::isFullWidthForm(c) || c == 0x3000;
}

// What a keyboard layout, a word processor or a font puts where "-" was meant: the dashes, and the
// minus signs of mathematics and typesetting.
bool isOtherDash(char32_t c)
{
    switch (c) {
    case 0x02D7: // modifier letter minus sign
    case 0x207B: // superscript minus
    case 0x208B: // subscript minus
    case 0x2212: // minus sign
    case 0x2796: // heavy minus sign
        return true;
    default:
        return c != u'-' && QChar::category(c) == QChar::Punctuation_Dash;
    }
}

struct CodePoint
{
    char32_t value;
    qsizetype width; // in UTF-16 units; a lone surrogate stands for itself
};

CodePoint codePointAt(QStringView text, qsizetype i)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(text[i], text[i + 1]), 2};
    return {text[i].unicode(), 1};
}

using ReadFault = SecretSharingService::ReadFault;

// The first fault in one field of a part, the way readNumber reads it.
std::optional<ReadFault> faultInNumber(QStringView field, bool isIndex, int part)
{
    const Number number = numberCore(field, isIndex);
    const QStringView core = number.digits;
    const bool decimal = number.base == 10;
    ReadFault fault;
    fault.part = part;
    fault.inIndex = isIndex;
    fault.decimal = decimal;
    if (core.isEmpty()) {
        fault.kind = ReadFault::Kind::EmptyNumber;
        return fault;
    }
    for (qsizetype i = 0; i < core.size();) {
        const CodePoint c = codePointAt(core, i);
        const QChar first = core[i];
        if (!(decimal ? isDecimalDigit(first) : isHexDigit(first))) {
            if (isFullWidth(c.value))
                fault.kind = ReadFault::Kind::FullWidth;
            else if (isShareWhiteSpace(first))
                fault.kind = ReadFault::Kind::WhiteSpaceInNumber;
            else
                fault.kind = ReadFault::Kind::NotDigit;
            fault.character = core.sliced(i, c.width).toString();
            return fault;
        }
        i += c.width;
    }
    return std::nullopt;
}

// The first dash other than "-" in a part that has no "-", as typed.
std::optional<QString> otherDashIn(QStringView piece)
{
    for (qsizetype i = 0; i < piece.size();) {
        const CodePoint c = codePointAt(piece, i);
        if (isOtherDash(c.value))
            return piece.sliced(i, c.width).toString();
        i += c.width;
    }
    return std::nullopt;
}

} // namespace

QString SecretSharingService::restoreSecretFromShares(const QStringList &shares) const
{
    if (shares.isEmpty())
        throw std::invalid_argument(emptyListMessage);

    std::vector<Share> parsed;
    parsed.reserve(static_cast<std::size_t>(shares.size()));
    for (const QString &share : shares)
        parsed.push_back(readShare(share));

    QSet<QString> seen;
    for (const QString &share : shares) {
        if (seen.contains(share))
            throw std::invalid_argument(duplicateShareMessage);
        seen.insert(share);
    }

    std::vector<const Share *> all;
    all.reserve(parsed.size());
    for (const Share &share : parsed)
        all.push_back(&share);
    return secretFromShares(all);
}

SecretSharingService::Share SecretSharingService::readShare(const QString &text)
{
    Share share;
    for (const PartText &part : readParts(text))
        share.push_back(
            Point{BigNum::fromDigits(part.index, part.indexBase), BigNum::fromDigits(part.value, 16)});
    return share;
}

std::vector<SecretSharingService::PartText> SecretSharingService::readParts(QStringView text)
{
    std::vector<PartText> parts;
    for (QStringView part : text.split(u'|')) {
        if (!part.contains(u'-'))
            throw std::invalid_argument(missingSeparatorMessage);
        const QList<QStringView> fields = part.split(u'-');
        if (fields.size() != 2)
            throw std::invalid_argument(partFormMessage);
        Number index;
        Number value;
        if (!readNumber(fields[0], true, index) || !readNumber(fields[1], false, value))
            throw std::invalid_argument(invalidNumberMessage);
        parts.push_back(PartText{index.digits, index.base, value.digits});
    }
    return parts;
}

std::vector<std::optional<SecretSharingService::PartText>>
SecretSharingService::readPartsLoosely(QStringView text)
{
    std::vector<std::optional<PartText>> parts;
    for (QStringView part : text.split(u'|')) {
        const QList<QStringView> fields = part.split(u'-');
        if (fields.size() != 2) {
            parts.emplace_back();
            continue;
        }
        const Number index = numberCore(fields[0], true);
        const Number value = numberCore(fields[1], false);
        parts.push_back(PartText{index.digits, index.base, value.digits});
    }
    return parts;
}

SecretSharingService::ReadFault SecretSharingService::faultIn(const QString &text)
{
    // An input method in full-width mode turns every sign and letter into its full-width twin, so
    // the first of them is the cause, wherever it stands.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isFullWidthForm(text[i].unicode())) {
            ReadFault fault;
            fault.kind = ReadFault::Kind::FullWidth;
            fault.character = text[i];
            fault.part = static_cast<int>(QStringView(text).first(i).count(u'|')) + 1;
            return fault;
        }
    }
    int part = 0;
    for (QStringView piece : QStringView(text).split(u'|')) {
        ++part;
        ReadFault fault;
        fault.part = part;
        if (!piece.contains(u'-')) {
            // A dash that is not the keyboard's "-" looks like one, so it is named rather than
            // said to be missing.
            const std::optional<QString> dash = otherDashIn(piece);
            if (dash) {
                fault.kind = ReadFault::Kind::OtherDash;
                fault.character = *dash;
            } else {
                const bool blank = std::all_of(piece.begin(), piece.end(), isShareWhiteSpace);
                fault.kind = blank ? ReadFault::Kind::EmptyPart : ReadFault::Kind::MissingDash;
            }
            return fault;
        }
        const QList<QStringView> fields = piece.split(u'-');
        if (fields.size() != 2) {
            // Two in a row are a key held down or pressed twice, not two parts run together.
            fault.kind = piece.contains(u"--") ? ReadFault::Kind::DoubleDash : ReadFault::Kind::MissingBar;
            return fault;
        }
        if (std::optional<ReadFault> found = faultInNumber(fields[0], true, part))
            return *found;
        if (std::optional<ReadFault> found = faultInNumber(fields[1], false, part))
            return *found;
    }
    return {};
}

QString SecretSharingService::secretFromShares(const std::vector<const Share *> &shares,
                                               qsizetype longestSecret)
{
    if (shares.empty())
        throw std::invalid_argument(emptyListMessage);

    PrimeField field;
    // The joined chunk bytes, wiped however the restoration ends.
    SecureBytes secret{QByteArray()};
    QByteArray &bytes = secret.mutableValue();
    const std::size_t chunkCount = shares.front()->size();
    // A chunk value is below p, so it takes at most 32 bytes; reserving keeps the buffer from being
    // reallocated, which would leave unwiped copies of secret bytes behind.
    bytes.reserve(static_cast<qsizetype>(chunkCount) * 32);
    std::vector<const Point *> points;
    points.reserve(shares.size());
    for (std::size_t k = 0; k < chunkCount; ++k) {
        points.clear();
        for (const Share *share : shares) {
            if (share->size() < k + 1)
                throw std::out_of_range("share has fewer parts than the first");
            points.push_back(&(*share)[k]);
        }
        const BigNum value = _lagrangeInterpolation(points, field);
        QByteArray chunk = _bigIntToBytes(value);
        bytes.append(chunk);
        wipe(chunk);
        if (longestSecret >= 0 && bytes.size() > longestSecret)
            throw std::length_error("longer than the secret asked for");
    }

    // One byte-order mark at the very start is a marker, not text; any later one is text.
    QByteArrayView text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (text.isEmpty())
        return {};

    // Stateless, so that a sequence cut off at the end is an error rather than pending input;
    // ConvertInitialBom, because a mark right after the dropped one is kept as U+FEFF.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString result = decoder.decode(text);
    if (decoder.hasError()) {
        wipe(result);
        throw std::invalid_argument(invalidUtf8Message);
    }
    return result;
}

bool SecretSharingService::liesOnPolynomial(const std::vector<const Point *> &points, const Point &point)
{
    PrimeField field;
    const BigNum expected = _valueAt(points, point.x, field);
    const BigNum actual = field.reduce(point.y);
    return BN_cmp(expected.get(), actual.get()) == 0;
}

bool SecretSharingService::equalModuloP(const BigNum &a, const BigNum &b)
{
    PrimeField field;
    return field.sub(a, b).isZero();
}

BigNum SecretSharingService::_lagrangeInterpolation(const std::vector<const Point *> &points,
                                                    PrimeField &field)
{
    if (points.size() < 2)
        throw std::invalid_argument(tooFewPointsMessage);
    BigNum zero;
    BN_zero(zero.get());
    return _valueAt(points, zero, field);
}

BigNum SecretSharingService::_valueAt(const std::vector<const Point *> &points, const BigNum &x,
                                      PrimeField &field)
{
    std::vector<const BigNum *> xs;
    std::vector<const BigNum *> ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const Point *point : points) {
        xs.push_back(&point->x);
        ys.push_back(&point->y);
    }
    std::optional<BigNum> value = field.valueAt(xs, ys, x);
    // Two points of one chunk with the same index (modulo p) leave nothing to divide by; without
    // this check the chunk value would be silently meaningless.
    if (!value)
        throw std::invalid_argument(duplicateIndexMessage);
    return std::move(*value);
}

BigNum SecretSharingService::_modInverse(const BigNum &a, PrimeField &field)
{
    std::vector<BigNum> values(1);
    checkBn(BN_copy(values[0].get(), a.get()) != nullptr);
    std::optional<std::vector<BigNum>> inverse = field.inverses(values);
    if (!inverse)
        throw std::runtime_error("no modular inverse");
    return std::move(inverse->front());
}

QByteArray SecretSharingService::_bigIntToBytes(const BigNum &v)
{
    // A chunk always yields at least one byte, so zero is the single byte 0x00.
    if (v.isZero())
        return QByteArray(1, '\0');
    return v.toBytes();
}
