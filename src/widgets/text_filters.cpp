#include "widgets/text_filters.h"

#include "common/ascii_digits.h"

namespace {

// Removes the characters that fail keep(), moving the cursor back by those removed before it.
template <typename Keep> void filterInPlace(QString &input, int &pos, Keep keep)
{
    QString kept;
    kept.reserve(input.size());
    int newPos = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (!keep(input.at(i)))
            continue;
        kept.append(input.at(i));
        if (i < pos)
            ++newPos;
    }
    input = kept;
    pos = newPos;
}

} // namespace

QValidator::State LineFeedFilter::validate(QString &input, int &pos) const
{
    filterInPlace(input, pos, [](QChar c) { return c != QLatin1Char('\n'); });
    return Acceptable;
}

HexDigitsFilter::HexDigitsFilter(int maxLength, QObject *parent) : QValidator(parent), _maxLength(maxLength)
{}

QValidator::State HexDigitsFilter::validate(QString &input, int &pos) const
{
    filterInPlace(input, pos, isHexDigit);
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
