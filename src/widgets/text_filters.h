#pragma once

#include <QValidator>

// Input filters that correct the text in place instead of refusing the whole edit, so a paste keeps
// what fits. Each is Acceptable for every text it leaves behind.

// A one-line field drops the line feeds of pasted text and keeps everything else as typed.
class LineFeedFilter : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Keeps only the hexadecimal digits, in their order, and at most maxLength of them. When an edit
// would make the text too long, the characters just inserted (those before the cursor) give way,
// so typing into a full field changes nothing and a long paste keeps its beginning.
class HexDigitsFilter : public QValidator
{
    Q_OBJECT

public:
    explicit HexDigitsFilter(int maxLength, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    int _maxLength;
};
