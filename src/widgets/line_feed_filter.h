#pragma once

#include "widgets/text_filter.h"

// A one-line field drops the line feeds of pasted text and keeps everything else as typed.
class LineFeedFilter : public TextFilter
{
    Q_OBJECT

public:
    using TextFilter::TextFilter;
    State validate(QString &input, int &pos) const override;
};
