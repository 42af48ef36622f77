#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScreen;
class QVBoxLayout;
class QWindow;

// A card over the program's window that goes away on a click outside it, as every dialog of the
// menus does. It is an ordinary dialog window, so that a screen reader finds it with its title and
// text (the toolkit leaves pop-up windows out of the accessibility tree). Qt's modal dialogs never
// let the window under them see a click, so the card keeps input to itself instead: while it is on
// screen a press on any other window of the program closes it and goes no further, other input
// there (a dragged file included) is held back, and it closes when another window takes the keyboard
// from it. It deletes itself once closed, and the window gets the keyboard back where it was.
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

    // A button at the foot of the card, on the right, that closes it: Tab reaches it, and Space or
    // Return presses it, besides Escape and a click outside.
    QPushButton *addCloseButton(const QString &text);

    // The room the card has on the screen of the window it belongs to, less a margin all round.
    QSize room() const;
    // Gives a part of the content the height it asks for, or as much less (down to `least`) as the
    // card needs to stay within its room: the part that scrolls, or that can do with less.
    void fitHeight(QWidget *part, int wanted, int least);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The card's own window, or one opened from it (a context menu of its text).
    bool _owns(const QWindow *window) const;
    void _focusWindowChanged(QWindow *focusWindow);
    void _giveBackTheKeyboard();

    // Keeps the card in the middle of the window it belongs to, whatever its size, and on the screen.
    void _centre();
    // The screen of the window it belongs to.
    QScreen *_screen() const;

    QLabel *_title;
    QVBoxLayout *_body;
    QPointer<QWidget> _focusBefore;
    bool _hadTheKeyboard = false;
};
