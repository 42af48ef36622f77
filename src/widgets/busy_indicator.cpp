/*
 * Draws an arc whose angle and length both follow from one step counter. The timer advances the
 * counter and requests a repaint; showing and hiding the widget start and stop it, so the arc
 * resumes where it paused.
 */
#include "widgets/busy_indicator.h"

#include "widgets/app_style.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr int diameter = 36;
constexpr int strokeWidth = 4;
constexpr int frameMs = 16;
constexpr int stepsPerTurn = 90;

} // namespace

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName("busyIndicator");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _timer.setInterval(frameMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Wraps after four turns, the period of the length's cosine, so the arc does not jump from
        // step 359 to 0.
        _step = (_step + 1) % (stepsPerTurn * 4);
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return {diameter, diameter};
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppStyle::primary, strokeWidth, Qt::SolidLine, Qt::RoundCap));

    // The arc turns steadily while its length breathes between a short and a long stroke.
    const double turn = double(_step) / stepsPerTurn;
    const double breath = (1.0 - std::cos(turn * std::numbers::pi / 2.0)) / 2.0;
    // Angles are in sixteenths of a degree, negative being clockwise. At step 180, turn is 2 and
    // breath 1, giving a 270 degree arc.
    const int startAngle = -int(turn * 360.0 * 16.0);
    const int spanAngle = int((30.0 + 240.0 * breath) * 16.0);

    const int side = qMin(width(), height()) - strokeWidth;
    const QRect circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.drawArc(circle, startAngle, spanAngle);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    _timer.stop();
    QWidget::hideEvent(event);
}
