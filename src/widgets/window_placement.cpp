#include "widgets/window_placement.h"

#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

WindowPlacement placeWindow(const QRect &available, QSize wanted, QSize minimum, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    const QSize outer = size.grownBy(frame);
    const QPoint corner(available.x() + (available.width() - outer.width()) / 2,
                        available.y() + (available.height() - outer.height()) / 2);
    return {QRect(corner + QPoint(frame.left(), frame.top()), size), minimum.boundedTo(room)};
}

void placeOnScreen(QWidget &window, const QScreen &screen, QSize wanted, QSize minimum)
{
    // Made now rather than at the first show, so that a platform that knows its title bar and
    // borders before the window is mapped (Windows does) tells how much room they take. Where it
    // does not, they count as none.
    (void)window.winId();
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const WindowPlacement placement = placeWindow(screen.availableGeometry(), wanted, minimum, frame);
    // The minimum first: an older, larger one would hold the window above the size it gets here.
    window.setMinimumSize(placement.minimumSize);
    window.setGeometry(placement.geometry);
}
