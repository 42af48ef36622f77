#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

// A modal card over the program's window that goes away on a click outside it, as every dialog of
// the menus does. Qt's own dialogs ignore such clicks (the window under a modal dialog never sees
// them), so the card is a popup: Qt then sends it every click while it is open, closes it on one
// that lands outside it, and no other window takes input meanwhile. It deletes itself once closed.
class PopupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PopupDialog(QWidget *parent);

    // An empty title shows no heading.
    void setTitle(const QString &title);
    // Where subclasses and callers put the dialog's content, under the heading.
    QVBoxLayout *body() const { return _body; }

    // Shows it at once without a nested event loop; the caller goes on.
    void present();

    // A dialog with a heading and a text and nothing else: no buttons.
    static PopupDialog *message(const QString &title, const QString &text, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Keeps the card in the middle of the window it belongs to, whatever its size.
    void _centre();

    QLabel *_title;
    QVBoxLayout *_body;
};
