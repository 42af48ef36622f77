#include "program_window.h"

#include "controllers/language_controller.h"
#include "screens/home_screen.h"
#include "screens/home_screen_content.h"
#include "screens/startup.h"
#include "widgets/file_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

// Through the window's own event queue, so that the click lands where a real one would.
void clickThroughWindow(QWidget *widget, QPoint position)
{
    QWindow *window = widget->window()->windowHandle();
    const QPoint inWindow = widget->mapTo(widget->window(), position);
    QTest::mouseMove(window, inWindow);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
}

} // namespace

void ProgramWindow::prepareApplication()
{
    ::prepareApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

ProgramWindow::ProgramWindow()
    : _language(std::make_unique<LanguageController>()), _frame(std::make_unique<MyApp>(_language.get()))
{
    applyWindowOptions(*_frame);
}

// The frame goes first: its screens listen to the language controller.
ProgramWindow::~ProgramWindow()
{
    _frame.reset();
}

bool ProgramWindow::show() const
{
    showWindow(*_frame);
    return QTest::qWaitForWindowExposed(_frame.get());
}

DecryptController *ProgramWindow::controller() const
{
    return _frame->homeScreen()->controller();
}

HomeScreenContent *ProgramWindow::content() const
{
    return _frame->homeScreen()->content();
}

void ProgramWindow::click(const QString &buttonName) const
{
    QTest::mouseClick(find<QAbstractButton>(buttonName), Qt::LeftButton);
}

void ProgramWindow::typeShare(int number, const QString &text) const
{
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("keyFragmentField%1").arg(number)), text);
}

void ProgramWindow::chooseFile(const QString &path) const
{
    content()->fileDialog()->setStandIn([path](const auto &chosen) { chosen(path); });
    click("selectFileButton");
}

QMenu *ProgramWindow::openMenu(const QString &buttonName) const
{
    auto *button = find<QToolButton>(buttonName);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *menu = button->findChild<QMenu *>();
    if (menu == nullptr || !QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return nullptr;
    return menu;
}

bool ProgramWindow::chooseMenuItem(const QString &buttonName, const QString &label) const
{
    QPointer<QToolButton> button;
    if (!QTest::qWaitFor([&] {
            button = _frame->findChild<QToolButton *>(buttonName);
            return button && button->isVisible();
        }))
        return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    clickThroughWindow(button, button->rect().center());
    if (!button)
        return false;
    const QPointer<QMenu> menu = button->findChild<QMenu *>();
    if (!menu || !QTest::qWaitFor([&] { return menu && menu->isVisible(); }))
        return false;
    QAction *item = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == label)
            item = action;
    }
    if (item == nullptr)
        return false;
    clickThroughWindow(menu, menu->actionGeometry(item).center());
    return QTest::qWaitFor([&] { return !menu || !menu->isVisible(); });
}
