/*
 * Drops line feeds from the input and accepts whatever remains, even nothing.
 */
#include "widgets/line_feed_filter.h"

QValidator::State LineFeedFilter::validate(QString &input, int &pos) const
{
    keepOnly(input, pos, [](QChar c) { return c != QLatin1Char('\n'); });
    return Acceptable;
}
