#include "widgets/popup_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int cornerRadius = 4;
constexpr int padding = 24;
constexpr int maximumTextWidth = 420;

} // namespace

PopupDialog::PopupDialog(QWidget *parent) : QDialog(parent, Qt::Popup), _title(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    _title->setObjectName("popupDialogTitle");
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    QFont titleFont = _title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::Medium);
    _title->setFont(titleFont);
    _title->hide();

    auto *layout = new QVBoxLayout(this);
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
}

PopupDialog *PopupDialog::message(const QString &title, const QString &text, QWidget *parent)
{
    auto *dialog = new PopupDialog(parent);
    dialog->setTitle(title);
    auto *label = new QLabel(text, dialog);
    label->setObjectName("popupDialogText");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(maximumTextWidth);
    label->setMinimumWidth(qMin(maximumTextWidth, label->sizeHint().width()));
    dialog->body()->addWidget(label);
    return dialog;
}

void PopupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refit();
}

void PopupDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    _centre();
}

void PopupDialog::refit()
{
    adjustSize();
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
