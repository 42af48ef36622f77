#include "screens/startup.h"

#include "widgets/app_style.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QScreen>
#include <QWidget>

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

void applyWindowOptions(QWidget &window)
{
    window.setWindowState(window.windowState() &
                          ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    window.resize(initialSize);

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // The content area is what the user sees as the window; centre it, not its frame.
        QRect area(QPoint(), initialSize);
        area.moveCenter(screen->availableGeometry().center());
        window.setGeometry(area);
    }

    window.setMinimumSize(minimumSize);
    window.setWindowTitle(title);
}

void showWindow(QWidget &window)
{
    window.show();
    window.activateWindow();
}
