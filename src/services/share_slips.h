#pragma once

#include "services/layer_guard.h"

#include "services/big_num.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class PrimeField;

// The slips of the hand a share's digits may carry, how each one changes the digits, and which
// slip turns one way of writing a number into another. The search for a mistyped share tries them;
// nothing here knows about keys or files.
namespace ShareSlips {

enum class Kind {
    Replaced, // one digit typed for another
    Extra,    // a digit typed that the paper does not show
    Missing,  // a digit of the paper that was not typed
    Swapped,  // two neighbours typed the other way round
};

struct Slip
{
    Kind kind = Kind::Replaced;
    qsizetype at = 0; // in the typed digits; with Missing, where the new digit goes
    QChar digit;      // Replaced, Missing
};

// The digits a slip may put in: those of the field, in the letter case the user typed.
QString alphabetFor(QStringView typed, bool decimal);

QString applied(QStringView digits, const Slip &slip);

// Every single slip of a field, in a fixed order: replaced, extra, missing, swapped.
void forEachSlip(QStringView digits, bool decimal, const std::function<void(const Slip &)> &visit);

// The one slip that turns the typed digits into the wanted ones (letter case aside), when there is one.
std::optional<Slip> slipBetween(QStringView typed, QStringView wanted);

// A value's hexadecimal digits in the letter case the user typed, without leading zeros, then
// padded with zeros to `width`: what the paper shows when it states the value with that many digits.
QString digitsOf(const BigNum &value, QStringView typed, qsizetype width);

// What an input method in full-width mode types, and the letters that look like digits ("o", "O",
// "l", "I"), read as what the user meant. None of them can stand in a share, so mapping them all at
// once loses nothing.
QString halfWidthOf(const QString &text);
// The digit a letter that is no digit stands for, when it looks like one: o/O for 0, l/I for 1.
std::optional<QChar> digitLookingLike(QChar c);

// Every single slip of a hexadecimal value's digits with the chunk it then gives, where the chunk is
// `others` + value * `coefficient` (mod p): a changed value moves the chunk by the change times the
// coefficient, and for one place the sixteen digits form an arithmetic progression, so each
// candidate costs one modular addition. Yields exactly what applying each slip of forEachSlip
// gives, less the slips that leave the number as it was (a zero put among the zeros in front, or
// taken from them).
// The digits must all be hexadecimal.
void forEachShiftedChunk(PrimeField &field, QStringView digits, const BigNum &others,
                         const BigNum &coefficient,
                         const std::function<void(const Slip &, const BigNum &)> &visit);

} // namespace ShareSlips
