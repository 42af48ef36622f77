#pragma once

#include <QLineEdit>

// A one-line field with an outlined border. Its label rests inside the empty field and moves onto
// the top border while the field has the focus or holds text, so it stays readable while the field
// is filled. A field without a label shows its placeholder text as the hint instead. A key pressed
// with Ctrl, Alt or Meta types nothing into it: Alt+F, tried for the File menu's "(F)", would
// otherwise put an "f" into a masked share unseen, and "f" is a valid hexadecimal digit there.
class OutlinedTextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit OutlinedTextField(QWidget *parent = nullptr);

    QString labelText() const { return _labelText; }
    // Also becomes the field's accessible name.
    void setLabelText(const QString &text);
    bool isLabelFloating() const;

    // Shows every character as the program's mask character.
    void setMasked(bool masked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont _labelFont() const;
    int _borderTop() const;
    void _updateMargins();

    QString _labelText;
};
