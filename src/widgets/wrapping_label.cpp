#include "widgets/wrapping_label.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Lays the text out in lines of the given width; gives the height it takes.
qreal layOut(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// Assistive technology would take a plain widget for an empty pane; this one is read as the static
// text it shows, its name being the text (set with it).
QAccessibleInterface *accessibleWrappingLabel(const QString &className, QObject *object)
{
    if (className == QLatin1String("WrappingLabel") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
    return nullptr;
}

} // namespace

WrappingLabel::WrappingLabel(QWidget *parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(accessibleWrappingLabel), true);
    Q_UNUSED(accessible);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QColor WrappingLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void WrappingLabel::setTextColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout(_text, font());
    const int height = int(std::ceil(layOut(layout, qMax(1, width))));
    return qMax(height, fontMetrics().height());
}

QSize WrappingLabel::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(_text) + 1;
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(textColor());
    QTextLayout layout(_text, font());
    const qreal height = layOut(layout, width());
    // One line sits centred beside a taller neighbour; several start at the top.
    const qreal top = qMax<qreal>(0, (this->height() - height) / 2);
    layout.draw(&painter, QPointF(0, top));
}

void WrappingLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
