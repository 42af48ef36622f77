#pragma once

#include <QValidator>

// An input filter that corrects the text in place instead of refusing the whole edit, so a paste
// keeps what fits. It is Acceptable for every text it leaves behind.
class TextFilter : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

protected:
    // Removes the characters that fail keep(), moving the cursor back by those removed before it.
    template <typename Keep> static void keepOnly(QString &input, int &pos, Keep keep)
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
};
