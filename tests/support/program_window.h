#pragma once

#include "screens/my_app.h"
#include "widget_lookup.h"

#include <QString>

#include <memory>

class DecryptController;
class HomeScreenContent;
class LanguageController;
class QMenu;

// The program's whole window, built by the program's own start-up steps, and the few ways in which
// the tests and the screenshot tool drive it. Lookups end the run with a message when the widget is
// missing (findWidget), since nothing after that would mean anything.
class ProgramWindow
{
public:
    // Once per process, on the running QApplication, as main() does it.
    static void prepareApplication();

    ProgramWindow();
    ~ProgramWindow();

    // Shows the window as the program does and waits until it is on screen.
    [[nodiscard]] bool show() const;

    MyApp &frame() const { return *_frame; }
    LanguageController &language() const { return *_language; }
    DecryptController *controller() const;
    HomeScreenContent *content() const;

    // findWidget in the frame.
    template <typename T> T *find(const QString &name) const { return findWidget<T>(_frame.get(), name); }

    void click(const QString &buttonName) const;
    // Types into the share field with that number (1 to 3), key by key.
    void typeShare(int number, const QString &text) const;
    // Chooses the file through the home screen's seam, as the file dialog would hand it over.
    void chooseFile(const QString &path) const;

    // Clicks the menu button and waits for its menu; nullptr when it does not open.
    QMenu *openMenu(const QString &buttonName) const;
    // Opens the menu and clicks the item with that label through the window, as a user would, then
    // waits for the menu to close. The bar may be rebuilt meanwhile (a language change), so nothing
    // of it is held across event processing. False when a step did not happen.
    [[nodiscard]] bool chooseMenuItem(const QString &buttonName, const QString &label) const;

private:
    std::unique_ptr<LanguageController> _language;
    std::unique_ptr<MyApp> _frame;
};
