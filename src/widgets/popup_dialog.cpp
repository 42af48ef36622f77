#include "widgets/popup_dialog.h"

#include "widgets/app_style.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int padding = 24;
constexpr int minimumTextWidth = 240;
constexpr int maximumTextWidth = 420;

} // namespace

PopupDialog::PopupDialog(QWidget *parent) : QDialog(parent, Qt::Popup), _title(AppStyle::makeLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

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
    // open() makes the dialog window-modal and returns at once; exec() would spin its own loop.
    open();
    // The keyboard comes along: to the first control, or to the card itself when it has none, so
    // that Escape closes it and a screen reader reads it. Closing a popup gives the focus back to
    // the widget of the window that had it.
    if (!focusWidget() && !focusNextPrevChild(true))
        setFocus(Qt::PopupFocusReason);
}

PopupDialog *PopupDialog::message(const QString &title, const QString &text, QWidget *parent)
{
    auto *dialog = new PopupDialog(parent);
    dialog->setTitle(title);
    QLabel *label = AppStyle::makeLabel(dialog);
    label->setObjectName("popupDialogText");
    label->setText(text);
    // As wide as its longest line, up to a comfortable reading width, and never narrower than a
    // dialog should look; a wrapped label left to itself would pick a narrow column.
    const QRect natural =
        label->fontMetrics().boundingRect(QRect(0, 0, maximumTextWidth, 0), Qt::TextWordWrap, text);
    label->setFixedWidth(qBound(minimumTextWidth, natural.width() + 1, maximumTextWidth));
    dialog->body()->addWidget(label);
    // Read out with the title when the dialog takes the focus, since the text itself cannot have it.
    dialog->setAccessibleDescription(text);
    return dialog;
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
    if (area.isValid())
        move(area.center() - rect().center());
}

void PopupDialog::paintEvent(QPaintEvent *)
{
    // Square corners: a popup has no see-through edges on every desktop.
    QPainter painter(this);
    painter.setPen(AppStyle::popupBorder);
    painter.setBrush(AppStyle::cardBackground);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
