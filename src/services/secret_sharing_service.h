#pragma once

#include "services/layer_guard.h"

#include "services/big_num.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

class PrimeField;

// Rebuilds a secret text from Shamir shares over the prime field of secp256k1.
// Holds no state; make one per restoration.
class SecretSharingService
{
public:
    struct Point
    {
        BigNum x;
        BigNum y;
    };
    // One share as read: one point for each "|"-separated part, in order.
    using Share = std::vector<Point>;

    // The secret text rebuilt from the share texts. Throws std::invalid_argument whose what() is the
    // message of the failed check, exactly, in UTF-8, or std::out_of_range for a share with too few parts.
    QString restoreSecretFromShares(const QStringList &shares) const;

    // A share of a key has a few parts, each an index and a value of at most 64 hexadecimal digits.
    // The key's restoration and the Key Test Tool refuse far longer texts unread, so that pasted junk
    // cannot keep the window or the tool busy for seconds; the reconstruction itself takes any length.
    static constexpr qsizetype maximumKeyShareLength = 1024;
    // Its secret, a key's Base64 text, is at most 47 bytes; many small parts cost the Key Test Tool
    // as much time as long ones, so it refuses a share with more than this many parts too.
    static constexpr qsizetype maximumKeyShareParts = 8;

    // The steps of the restoration on their own, for a caller that tries many sets of shares.
    // readShare checks one share text alone and throws as the restoration does for it.
    static Share readShare(const QString &text);

    // One part of a share text as the grammar reads it: the digits of its index and of its value,
    // without the white space, "+" and "0x" around them, pointing into the text.
    struct PartText
    {
        QStringView index;
        int indexBase = 10;
        QStringView value; // hexadecimal
    };
    // The grammar's one reader, which readShare goes through: a caller that needs to know how a
    // share was written reads it here rather than splitting the text again by rules of its own.
    // Throws as readShare does.
    static std::vector<PartText> readParts(QStringView text);
    // The same split of a text that may not read, for mending its digits: every "|"-separated part,
    // with its fields where it holds exactly one "-", their digits left unchecked (possibly empty).
    // Whatever comes of a mend is read by readShare again.
    static std::vector<std::optional<PartText>> readPartsLoosely(QStringView text);

    // What is wrong with a text that readShare refuses, told so that a person can fix it: the first
    // fault found, reading part by part, with the character as typed where one is to blame.
    struct ReadFault
    {
        enum class Kind {
            FullWidth,          // a full-width character (U+FF01-U+FF5E, or U+3000 inside a number)
            NotDigit,           // a character that the number cannot hold
            WhiteSpaceInNumber, // white space between two digits
            MissingDash,        // a part without "-" between index and value
            OtherDash,          // a part without "-", but with another dash or minus sign
            DoubleDash,         // a part with two "-" in a row
            MissingBar,         // a part with more than one "-": the "|" before the next part is missing
            EmptyNumber,        // nothing before or after the "-"
            EmptyPart,          // nothing between two "|", or before the first or after the last
            Other,              // none of these; the grammar's own message still says why
        };
        Kind kind = Kind::Other;
        // FullWidth, NotDigit, WhiteSpaceInNumber, OtherDash: one character (code point) as typed
        QString character;
        int part = 0;         // 1-based; 0 with Other
        bool inIndex = false; // NotDigit, WhiteSpaceInNumber, EmptyNumber: in the index, not the value
        bool decimal = false; // NotDigit: the number takes decimal digits only (an index without "0x")
    };
    static ReadFault faultIn(const QString &text);
    // What an input method in full-width mode types for each ASCII sign, letter and digit
    // (U+FF01-U+FF5E, the ASCII character plus 0xFEE0).
    static bool isFullWidthForm(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E; }

    // All the shares take part in every chunk; the first share's part count is the chunk count.
    // Throws as the restoration does once the texts have been read and found distinct.
    // With `longestSecret` at zero or above, gives up with std::length_error as soon as the secret's
    // bytes pass that many: for a caller that only wants secrets of a few bytes, from many sets.
    static QString secretFromShares(const std::vector<const Share *> &shares, qsizetype longestSecret = -1);
    // Whether the point lies, modulo p, on the polynomial through the other points (which must
    // have distinct indices modulo p).
    static bool liesOnPolynomial(const std::vector<const Point *> &points, const Point &point);
    // Whether the two numbers are equal modulo p: two indices that name the same point, or two values.
    static bool equalModuloP(const BigNum &a, const BigNum &b);

private:
    // The value at zero, modulo p, of the polynomial through the points.
    static BigNum _lagrangeInterpolation(const std::vector<const Point *> &points, PrimeField &field);
    // The same polynomial's value at any x.
    static BigNum _valueAt(const std::vector<const Point *> &points, const BigNum &x, PrimeField &field);
    // One value's inverse modulo p; the interpolation itself inverts all its denominators at once.
    static BigNum _modInverse(const BigNum &a, PrimeField &field);
    static QByteArray _bigIntToBytes(const BigNum &v);
};
