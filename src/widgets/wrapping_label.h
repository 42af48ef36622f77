#pragma once

#include <QWidget>

// Plain text that wraps at word boundaries where it can and anywhere where it must, so a long
// path without spaces still wraps inside its column (QLabel only wraps at white space).
class WrappingLabel : public QWidget
{
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    QString text() const { return _text; }
    // Also becomes the accessible name.
    void setText(const QString &text);
    QColor textColor() const;
    void setTextColor(const QColor &colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _text;
};
