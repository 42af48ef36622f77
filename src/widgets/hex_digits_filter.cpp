#include "widgets/hex_digits_filter.h"

#include "common/ascii_digits.h"

HexDigitsFilter::HexDigitsFilter(int maxLength, QObject *parent) : TextFilter(parent), _maxLength(maxLength)
{}

QValidator::State HexDigitsFilter::validate(QString &input, int &pos) const
{
    keepOnly(input, pos, isHexDigit);
    const qsizetype excess = input.size() - _maxLength;
    if (excess > 0) {
        // Whatever stands before the cursor was inserted last; drop the end of it. A cursor too close
        // to the start (never the case after an insertion) falls back to cutting the end of the text.
        const qsizetype from = pos >= excess ? pos - excess : _maxLength;
        input.remove(from, excess);
        pos = int(qMin<qsizetype>(from, input.size()));
    }
    return Acceptable;
}
