#include "widgets/popup_dialog.h"

#include "widgets/app_style.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int padding = 24;
// Kept free between the card and the edges of the screen.
constexpr int screenMargin = 16;

} // namespace

PopupDialog::PopupDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), _title(AppStyle::makeLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &PopupDialog::_focusWindowChanged);
    connect(this, &QDialog::finished, this, &PopupDialog::_giveBackTheKeyboard);

    _title->setObjectName("popupDialogTitle");
    QFont titleFont = _title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::Medium);
    _title->setFont(titleFont);
    _title->hide();

    auto *layout = new QVBoxLayout(this);
    // The card always takes the size its content asks for, wrapped text included, also when the
    // content changes after it is on screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(16);
    layout->addWidget(_title);
    _body = new QVBoxLayout;
    _body->setSpacing(12);
    layout->addLayout(_body);
}

void PopupDialog::setTitle(const QString &title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
    setWindowTitle(title);
}

void PopupDialog::present()
{
    _focusBefore = QApplication::focusWidget();
    // Not open() or exec(): either makes the dialog modal, and then the click that should close it
    // never arrives.
    show();
    raise();
    activateWindow();
    // The keyboard comes along: to the first control, or to the card itself when it has none, so
    // that Escape closes it and a screen reader reads it.
    if (!focusWidget() && !focusNextPrevChild(true))
        setFocus(Qt::PopupFocusReason);
}

bool PopupDialog::_owns(const QWindow *window) const
{
    for (; window != nullptr; window = window->transientParent())
        if (window == windowHandle())
            return true;
    return false;
}

bool PopupDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches a widget through its window first, so the windows are where it is held back.
    if (!watched->isWindowType() || !isVisible() || _owns(static_cast<QWindow *>(watched)))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        close();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
        return true;
    // A file dragged onto the window would become the one to decrypt behind the card's back, so the
    // drag is refused there and its source shows that it cannot drop. A drag leaving takes nothing
    // and goes through.
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        return false;
    }
}

// A click on the desktop, a switch to another program or to another window of this one takes the
// keyboard away: the card goes, as a pop-up would. Until it has had the keyboard once, the window it
// came from may still hold it.
void PopupDialog::_focusWindowChanged(QWindow *focusWindow)
{
    if (!isVisible())
        return;
    if (_owns(focusWindow)) {
        _hadTheKeyboard = true;
        return;
    }
    if (_hadTheKeyboard)
        close();
}

// Not every platform hands the keyboard back to the owner of a closed dialog.
void PopupDialog::_giveBackTheKeyboard()
{
    QWidget *owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible())
        return;
    owner->activateWindow();
    if (_focusBefore && _focusBefore->window() == owner)
        _focusBefore->setFocus(Qt::PopupFocusReason);
}

QPushButton *PopupDialog::addCloseButton(const QString &text)
{
    auto *button = new QPushButton(this);
    AppStyle::setButtonText(button, text);
    // An auto-default button, as the About box's are: Return presses it where it has the focus, and
    // elsewhere in the card, where nothing else takes Return.
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    _body->addSpacing(8);
    _body->addLayout(row);
    return button;
}

QScreen *PopupDialog::_screen() const
{
    const QWidget *anchor = parentWidget() != nullptr ? parentWidget()->window() : this;
    return anchor->screen() != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
}

QSize PopupDialog::room() const
{
    const QScreen *screen = _screen();
    if (screen == nullptr)
        return {};
    return screen->availableGeometry()
        .size()
        .shrunkBy(QMargins(screenMargin, screenMargin, screenMargin, screenMargin))
        .expandedTo(QSize(1, 1));
}

void PopupDialog::fitHeight(QWidget *part, int wanted, int least)
{
    part->setFixedHeight(wanted);
    // The card takes the size its layout asks for (see the constructor). Before the card is shown
    // a child's new size does not reach the layouts by itself, and activating them all asks again.
    layout()->invalidate();
    layout()->activate();
    const int over = layout()->totalSizeHint().height() - room().height();
    if (over > 0)
        part->setFixedHeight(qMax(least, wanted - over));
}

void PopupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    _centre();
}

void PopupDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    _centre();
}

void PopupDialog::_centre()
{
    QRect area;
    if (QWidget *owner = parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    QPoint corner = area.center() - rect().center();
    // A window near the edge of the screen would push a card larger than itself past that edge.
    if (const QScreen *screen = _screen()) {
        const QRect available = screen->availableGeometry();
        corner.setX(qMax(available.left(), qMin(corner.x(), available.right() + 1 - width())));
        corner.setY(qMax(available.top(), qMin(corner.y(), available.bottom() + 1 - height())));
    }
    move(corner);
}

void PopupDialog::paintEvent(QPaintEvent *)
{
    // Square corners: a popup has no see-through edges on every desktop.
    QPainter painter(this);
    painter.setPen(AppStyle::popupBorder);
    painter.setBrush(AppStyle::cardBackground);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
