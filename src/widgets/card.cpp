/*
 * Paints the card as translucent rounded layers under an opaque surface, and sets the body's
 * margins to match that surface.
 */
#include "widgets/card.h"

#include "widgets/app_style.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int shadowWidth = 4;
constexpr int padding = 16;
constexpr qreal cornerRadius = 12.0;
constexpr int shadowAlphaPerLayer = 7;

} // namespace

Card::Card(QWidget *parent) : QFrame(parent), _body(new QVBoxLayout(this))
{
    constexpr int side = shadowWidth + padding;
    // Keeps 16 pixels of padding around the content: the surface is inset by 4, 3, 4 and 5, the
    // margins are 20, 19, 20 and 21.
    _body->setContentsMargins(side, side - 1, side, side + 1);
    _body->setSpacing(8);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The light falls from above: the shadow sits one pixel lower than the card.
    const QRectF surface =
        QRectF(rect()).adjusted(shadowWidth, shadowWidth - 1, -shadowWidth, -shadowWidth - 1);
    // Largest first; overlapping layers darken the shadow towards the card. At spread 4 the layer
    // exactly reaches the widget's edges.
    for (int spread = shadowWidth; spread >= 1; --spread) {
        QColor layer = AppStyle::shadow;
        layer.setAlpha(shadowAlphaPerLayer);
        painter.setBrush(layer);
        painter.drawRoundedRect(surface.adjusted(-spread, -spread + 1, spread, spread + 1),
                                cornerRadius + spread, cornerRadius + spread);
    }
    painter.setBrush(AppStyle::cardBackground);
    painter.drawRoundedRect(surface, cornerRadius, cornerRadius);
}
