#pragma once

#include "widgets/text_filter.h"

// Keeps only the hexadecimal digits, in their order, and at most maxLength of them. When an edit
// would make the text too long, the characters just inserted (those before the cursor) give way,
// so typing into a full field changes nothing and a long paste keeps its beginning.
class HexDigitsFilter : public TextFilter
{
    Q_OBJECT

public:
    explicit HexDigitsFilter(int maxLength, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    int _maxLength;
};
