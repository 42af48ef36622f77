/*
 * Lists the single typing slips a share's digits may carry and works out what each one does to the
 * text or to the number behind it. A slip is a kind, an index and sometimes a digit, so applied()
 * can rebuild the text later from a candidate a visitor kept. Two enumerations run in the same
 * order: forEachSlip works on text alone, while forEachShiftedChunk carries the modular result
 * along, moving it by small steps instead of parsing each changed text. slipBetween goes the other
 * way, from two texts to the slip. Nothing is kept between calls.
 */
#include "services/share_slips.h"

#include "services/prime_field.h"
#include "services/secret_sharing_service.h"

#include <openssl/bn.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ShareSlips {

namespace {

// Letter case is ignored, so "a" typed for "A" counts as no slip.
bool sameDigit(QChar a, QChar b)
{
    return a.toLower() == b.toLower();
}

// Expects a hexadecimal digit and checks nothing. Setting bit 0x20 folds upper case into lower:
// "B" is 0x42, becomes 0x62, and gives 1 + 10 = 11.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= u'9')
        return u - u'0';
    return (u | 0x20) - u'a' + 10;
}

} // namespace

QString alphabetFor(QStringView typed, bool decimal)
{
    if (decimal)
        return QStringLiteral("0123456789");
    // Upper case needs at least one capital and no small letter; mixed case or digits alone give
    // the lower-case alphabet.
    const bool upper =
        std::any_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'A' && c <= u'F'; }) &&
        std::none_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'a' && c <= u'f'; });
    return upper ? QStringLiteral("0123456789ABCDEF") : QStringLiteral("0123456789abcdef");
}

// The slip must have been made for these digits, since its index is used unchecked. With Missing
// the index may equal the length, which appends the digit.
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
    }
    return result;
}

void forEachSlip(QStringView digits, bool decimal, const std::function<void(const Slip &)> &visit)
{
    const QString alphabet = alphabetFor(digits, decimal);
    const qsizetype m = digits.size();
    for (qsizetype i = 0; i < m; ++i) {
        for (QChar d : alphabet) {
            if (!sameDigit(d, digits[i]))
                visit(Slip{Kind::Replaced, i, d});
        }
    }
    // A single digit is never dropped, as that would leave no value. In a run of equal digits
    // several slips give the same text: dropping either digit of "11" leaves "1".
    for (qsizetype i = 0; i < m && m > 1; ++i)
        visit(Slip{Kind::Extra, i, {}});
    for (qsizetype i = 0; i <= m; ++i) {
        for (QChar d : alphabet)
            visit(Slip{Kind::Missing, i, d});
    }
    for (qsizetype i = 0; i + 1 < m; ++i) {
        if (!sameDigit(digits[i], digits[i + 1]))
            visit(Slip{Kind::Swapped, i, {}});
    }
}

std::optional<Slip> slipBetween(QStringView typed, QStringView wanted)
{
    const qsizetype m = typed.size();
    if (wanted.size() == m) {
        std::vector<qsizetype> differ;
        for (qsizetype i = 0; i < m; ++i) {
            if (!sameDigit(typed[i], wanted[i]))
                differ.push_back(i);
        }
        // Equal texts have no differing place, so they fall through to nullopt: no slip is not one
        // slip.
        if (differ.size() == 1)
            return Slip{Kind::Replaced, differ[0], wanted[differ[0]]};
        if (differ.size() == 2 && differ[1] == differ[0] + 1 &&
            sameDigit(typed[differ[0]], wanted[differ[1]]) && sameDigit(typed[differ[1]], wanted[differ[0]]))
            return Slip{Kind::Swapped, differ[0], {}};
        return std::nullopt;
    }
    // Skips the common start; the slip must sit at the first mismatch, and the rest has to agree
    // once shifted by one. In a run this names the last place: "1223" against "123" stops at index
    // 2, so the second 2 is the extra one.
    qsizetype i = 0;
    while (i < std::min(m, wanted.size()) && sameDigit(typed[i], wanted[i]))
        ++i;
    if (wanted.size() == m - 1) {
        const bool fits =
            std::equal(typed.begin() + i + 1, typed.end(), wanted.begin() + i, wanted.end(), sameDigit);
        return fits ? std::optional<Slip>(Slip{Kind::Extra, i, {}}) : std::nullopt;
    }
    if (wanted.size() == m + 1) {
        const bool fits =
            std::equal(typed.begin() + i, typed.end(), wanted.begin() + i + 1, wanted.end(), sameDigit);
        return fits ? std::optional<Slip>(Slip{Kind::Missing, i, wanted[i]}) : std::nullopt;
    }
    return std::nullopt;
}

QString digitsOf(const BigNum &value, QStringView typed, qsizetype width)
{
    // The hexadecimal form OpenSSL writes always has an even number of digits; a value on paper may
    // have any number, so the leading zeros go before the width is made up.
    QString digits = QString::fromLatin1(value.toHex());
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    // The last letter of the hexadecimal alphabet tells which case was chosen.
    const bool upper = alphabetFor(typed, false).endsWith(u'F');
    digits = upper ? digits.toUpper() : digits.toLower();
    // Pads but never cuts: a value with more digits than the width keeps them all.
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), u'0'));
    return digits;
}

std::optional<QChar> digitLookingLike(QChar c)
{
    if (c == u'o' || c == u'O')
        return QChar(u'0');
    if (c == u'l' || c == u'I')
        return QChar(u'1');
    return std::nullopt;
}

QString halfWidthOf(const QString &text)
{
    QString mapped = text;
    for (QChar &c : mapped) {
        const char16_t u = c.unicode();
        // Full-width forms lie 0xFEE0 above their ASCII characters, so U+FF11 becomes "1"; the
        // ideographic space U+3000 does not follow that offset and is mapped by itself.
        if (SecretSharingService::isFullWidthForm(u))
            c = QChar(u - 0xFEE0);
        else if (u == 0x3000)
            c = u' ';
    }
    // Has to come second: a full-width "O" is first turned into a plain "O", which only then is
    // seen as 0. Each character maps to one, so positions stay the same.
    for (QChar &c : mapped) {
        if (const std::optional<QChar> digit = digitLookingLike(c))
            c = *digit;
    }
    return mapped;
}

// The visitor gets a reference to a number that is overwritten for the next candidate, so it must
// copy whatever it wants to keep.
void forEachShiftedChunk(PrimeField &field, QStringView digits, const BigNum &others,
                         const BigNum &coefficient,
                         const std::function<void(const Slip &, const BigNum &)> &visit)
{
    const qsizetype m = digits.size();
    const BIGNUM *p = PrimeField::prime().get();
    BN_CTX *ctx = field.context().get();
    const BigNum y = BigNum::fromDigits(digits, 16);
    const BigNum unchanged = field.add(others, field.mul(y, coefficient));
    // One entry more than there are digits, because a digit added in front stands at place m.
    std::vector<BigNum> steps(static_cast<std::size_t>(m) + 1); // 16^e times the coefficient
    // The quick modular additions below need both operands already in the range 0 to p - 1, hence
    // the reduction.
    steps[0] = field.reduce(coefficient);
    for (std::size_t e = 1; e < steps.size(); ++e)
        steps[e] = field.mulWord(steps[e - 1], 16);
    const QString alphabet = alphabetFor(digits, false);
    BigNum current;
    BigNum high;
    BigNum shift;
    for (qsizetype i = 0; i < m; ++i) {
        const auto e = static_cast<std::size_t>(m - 1 - i);
        const int typed = digitValue(digits[i]);
        // Takes the typed digit out, leaving the result for a 0 in this place; each pass of the
        // loop below then adds one step, so pass d holds the result for digit d.
        current = field.sub(unchanged, field.mulWord(steps[e], static_cast<unsigned long>(typed)));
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
        // A zero dropped from among the zeros in front leaves the number as it was.
        const bool same = BN_is_zero(high.get()) && digits[i] == u'0';
        // The value falls by (15 * high + digit) * 16^e. For "1A3" without the A: high is 1, e is
        // 1, (15 + 10) * 16 = 400, and 419 - 400 = 19, which is 0x13.
        checkBn(BN_mul_word(high.get(), 15));
        checkBn(BN_add_word(high.get(), static_cast<BN_ULONG>(digitValue(digits[i]))));
        checkBn(BN_mod_mul(shift.get(), high.get(), steps[e].get(), p, ctx));
        checkBn(BN_mod_sub_quick(current.get(), unchanged.get(), shift.get(), p));
        if (!same)
            visit(Slip{Kind::Extra, i, {}}, current);
    }
    for (qsizetype i = 0; i <= m; ++i) {
        // A digit added before digit i: the digits before it move up one place.
        const auto e = static_cast<std::size_t>(m - i);
        checkBn(BN_rshift(high.get(), y.get(), static_cast<int>(4 * e)));
        const bool onlyZerosBefore = BN_is_zero(high.get());
        // Moving the front digits up adds 15 * high * 16^e, which gives the result for an added 0.
        // For "13" with a digit put in the middle: 19 + 15 * 16 = 259, or 0x103; ten more steps of
        // 16 give 0x1A3.
        checkBn(BN_mul_word(high.get(), 15));
        checkBn(BN_mod_mul(shift.get(), high.get(), steps[e].get(), p, ctx));
        checkBn(BN_mod_add_quick(current.get(), unchanged.get(), shift.get(), p));
        for (int d = 0; d < 16; ++d) {
            // A zero put among the zeros in front changes nothing.
            if (!onlyZerosBefore || d > 0)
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
        // The size of the move is multiplied in and its sign handled below, as the factor is
        // unsigned. For "1A" it is 15 * 9 = 135, and 26 + 135 = 161, which is 0xA1.
        shift = field.mulWord(steps[e - 1], static_cast<unsigned long>(15 * std::abs(b - a)));
        if (b > a)
            checkBn(BN_mod_add_quick(current.get(), unchanged.get(), shift.get(), p));
        else
            checkBn(BN_mod_sub_quick(current.get(), unchanged.get(), shift.get(), p));
        visit(Slip{Kind::Swapped, i, {}}, current);
    }
}

} // namespace ShareSlips
