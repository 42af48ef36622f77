#include "widgets/outlined_text_field.h"

#include "widgets/app_style.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 10;
constexpr int labelGap = 4;
constexpr qreal cornerRadius = 4.0;

} // namespace

OutlinedTextField::OutlinedTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    _updateMargins();
    // The label moves when the text becomes empty or non-empty; repaint the whole field then.
    connect(this, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
}

void OutlinedTextField::setLabelText(const QString &text)
{
    _labelText = text;
    setAccessibleName(text);
    _updateMargins();
    update();
}

bool OutlinedTextField::isLabelFloating() const
{
    return hasFocus() || !text().isEmpty();
}

void OutlinedTextField::setMasked(bool masked)
{
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Qt's own mask character differs between styles; the program always shows U+2022, at once.
    // Polished first: a style sheet given to a widget not yet polished leaves the style's own mask
    // character in place until something happens to polish the widget again.
    ensurePolished();
    setStyleSheet(masked ? QStringLiteral("lineedit-password-character: %1; lineedit-password-mask-delay: 0;")
                               .arg(AppStyle::maskCharacter.unicode())
                         : QString());
}

QFont OutlinedTextField::_labelFont() const
{
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.75);
    return small;
}

// The outline starts half a label line below the top, so a floating label sits centred on it.
int OutlinedTextField::_borderTop() const
{
    return QFontMetrics(_labelFont()).height() / 2;
}

void OutlinedTextField::_updateMargins()
{
    const int top = _borderTop();
    setTextMargins(horizontalPadding, top + verticalPadding, horizontalPadding, verticalPadding);
    updateGeometry();
}

void OutlinedTextField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool focused = hasFocus();
    const int borderWidth = focused ? 2 : 1;
    const QColor borderColour = !isEnabled() ? palette().color(QPalette::Disabled, QPalette::Text)
                                : focused    ? AppStyle::primary
                                             : AppStyle::outline;
    const qreal inset = borderWidth / 2.0;
    const QRectF outline = QRectF(rect()).adjusted(inset, _borderTop() + inset, -inset, -inset);
    painter.setPen(QPen(borderColour, borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, cornerRadius, cornerRadius);

    if (_labelText.isEmpty())
        return;

    const QColor labelColour = focused ? AppStyle::primary : palette().color(QPalette::PlaceholderText);
    painter.setPen(labelColour);
    if (isLabelFloating()) {
        const QFont small = _labelFont();
        const QFontMetrics metrics(small);
        const int width = metrics.horizontalAdvance(_labelText);
        const QRect labelRect(horizontalPadding - labelGap, 0, width + 2 * labelGap, metrics.height());
        painter.fillRect(labelRect, palette().base());
        painter.setFont(small);
        painter.drawText(labelRect, Qt::AlignCenter, _labelText);
    } else {
        const QRectF inside = outline.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        painter.setFont(font());
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(_labelText, Qt::ElideRight, int(inside.width())));
    }
}

void OutlinedTextField::keyPressEvent(QKeyEvent *event)
{
    // Windows reports AltGr, which types "|" and "@" on many keyboards, as Ctrl and Alt together;
    // that pair keeps its text. Only the text goes: copying, pasting and moving by word still work.
    const Qt::KeyboardModifiers held = event->modifiers();
    const bool altGr =
        held.testFlags(Qt::ControlModifier | Qt::AltModifier) && !held.testFlag(Qt::MetaModifier);
    if (event->text().isEmpty() || altGr ||
        !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent withoutText(event->type(), event->key(), held, event->nativeScanCode(),
                          event->nativeVirtualKey(), event->nativeModifiers(), QString(),
                          event->isAutoRepeat(), event->count());
    QLineEdit::keyPressEvent(&withoutText);
    event->setAccepted(withoutText.isAccepted());
}

void OutlinedTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void OutlinedTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

void OutlinedTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        _updateMargins();
}
