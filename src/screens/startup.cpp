#include "screens/startup.h"

#include "widgets/app_style.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

const QString title = QStringLiteral("Veldrin");
constexpr QSize initialSize(800, 600);
constexpr QSize minimumSize(600, 400);

} // namespace

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    QApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    QApplication::setWindowIcon(AppStyle::appIcon());
    AppStyle::apply(app);
}

WindowPlacement placeWindow(const QRect &available, QSize wanted, QSize minimum, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    const QSize outer = size.grownBy(frame);
    const QPoint corner(available.x() + (available.width() - outer.width()) / 2,
                        available.y() + (available.height() - outer.height()) / 2);
    return {QRect(corner + QPoint(frame.left(), frame.top()), size), minimum.boundedTo(room)};
}

void applyWindowOptions(QWidget &window)
{
    window.setWindowState(window.windowState() &
                          ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    window.resize(initialSize);
    QSize minimum = minimumSize;

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // Made now rather than at the first show, so that a platform that knows its title bar and
        // borders before the window is mapped (Windows does) tells how much room they take. Where
        // it does not, they count as none.
        (void)window.winId();
        const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
        const WindowPlacement placement =
            placeWindow(screen->availableGeometry(), initialSize, minimumSize, frame);
        window.setGeometry(placement.geometry);
        minimum = placement.minimumSize;
    }

    window.setMinimumSize(minimum);
    window.setWindowTitle(title);
}

void showWindow(QWidget &window)
{
    window.show();
    window.activateWindow();
}
