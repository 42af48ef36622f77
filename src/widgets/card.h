#pragma once

#include <QFrame>

class QVBoxLayout;

// A white surface with rounded corners and a faint shadow; its content goes into body(), top to
// bottom. The shadow is painted inside the card's own margins, so nothing draws outside the widget.
class Card : public QFrame
{
    Q_OBJECT

public:
    explicit Card(QWidget *parent = nullptr);

    QVBoxLayout *body() const { return _body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_body;
};
