#pragma once

#include <QChar>

// The digits of share texts and of the MD5 field: ASCII only, never Unicode's other digits.

inline bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isHexDigit(QChar c)
{
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
