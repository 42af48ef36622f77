/*
 * Sets the application's names and look, then sizes, places and titles its window, and last shows
 * it, with one title and one pair of sizes shared by these steps.
 */
#include "screens/startup.h"

#include "widgets/app_style.h"
#include "widgets/window_placement.h"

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
    // Clears just these three bits and keeps the others, so the size set next applies to a normal
    // window.
    window.setWindowState(window.windowState() &
                          ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    window.resize(initialSize);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // The pointer can lie on no screen; with no primary screen either, only the sizes are set.
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        placeOnScreen(window, *screen, initialSize, minimumSize);
    else
        window.setMinimumSize(minimumSize);
    window.setWindowTitle(title);
}

void showWindow(QWidget &window)
{
    window.show();
    window.activateWindow();
}
