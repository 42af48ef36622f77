#include "widgets/card.h"

#include "widgets/app_style.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kShadowWidth = 4;
constexpr int kPadding = 16;
constexpr qreal kCornerRadius = 12.0;
constexpr int kShadowAlphaPerLayer = 7;

} // namespace

Card::Card(QWidget *parent) : QFrame(parent), _body(new QVBoxLayout(this))
{
    constexpr int side = kShadowWidth + kPadding;
    _body->setContentsMargins(side, side - 1, side, side + 1);
    _body->setSpacing(12);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The light falls from above: the shadow sits one pixel lower than the card.
    const QRectF surface =
        QRectF(rect()).adjusted(kShadowWidth, kShadowWidth - 1, -kShadowWidth, -kShadowWidth - 1);
    for (int spread = kShadowWidth; spread >= 1; --spread) {
        painter.setBrush(QColor(0, 0, 0, kShadowAlphaPerLayer));
        painter.drawRoundedRect(surface.adjusted(-spread, -spread + 1, spread, spread + 1),
                                kCornerRadius + spread, kCornerRadius + spread);
    }
    painter.setBrush(AppStyle::cardBackground);
    painter.drawRoundedRect(surface, kCornerRadius, kCornerRadius);
}
