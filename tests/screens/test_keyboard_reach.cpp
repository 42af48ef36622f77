#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "program_window.h"
#include "screens/home_screen.h"
#include "screens/home_screen_content.h"
#include "widgets/file_dialog.h"
#include "widgets/key_test_dialog.h"
#include "widgets/popup_dialog.h"
#include "widgets/wrapping_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

// What choosing an item does, as the test can see it.
enum class Effect { SelectFile, CloseWindow, KeyTestTool, Chinese, English, UserGuide, About };
Q_DECLARE_METATYPE(Effect)

// The real frame driven the way a person without a mouse drives it: every key goes to the window
// that has the keyboard, and nothing is clicked, focused or called directly. Tab reaches the menus,
// Space or Return opens one, the arrow keys move in it, Return chooses, Escape closes; each dialog
// takes the focus while it is open and hands it back to the menu button it came from.
class TestKeyboardReach : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramWindow> _window;
    MyApp *frame() const { return &_window->frame(); }
    int _filesAsked = 0;
    const QString _chosenPath = QDir::toNativeSeparators(QStringLiteral("/data/letter.txt.enc"));

    template <typename T> T *find(const QString &name) const { return frame()->findChild<T *>(name); }

    // Each key goes where a desktop sends it: to the open popup (a menu or a popup dialog), which
    // holds the keyboard while it is shown, else to the window that has the keyboard focus. The
    // offscreen platform hands that focus to a popup late, or leaves it with a popup already gone,
    // where a desktop keeps it with the active window; the key goes to the active window then.
    [[nodiscard]] static bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow *keyboardWindow = QGuiApplication::focusWindow();
        if (QWidget *popup = QApplication::activePopupWidget())
            keyboardWindow = popup->windowHandle();
        else if ((!keyboardWindow || !keyboardWindow->isVisible()) && QApplication::activeWindow())
            keyboardWindow = QApplication::activeWindow()->windowHandle();
        if (!keyboardWindow || !keyboardWindow->isVisible()) {
            qWarning("no window has the keyboard");
            return false;
        }
        QTest::keyClick(keyboardWindow, key, modifiers);
        return true;
    }

    static QString focusName()
    {
        const QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

    // Tab, and nothing else, until the named widget has the focus; one round of the window is enough.
    [[nodiscard]] static bool tabTo(const QString &name)
    {
        for (int presses = 0; presses < 24 && focusName() != name; ++presses)
            if (!press(Qt::Key_Tab))
                return false;
        if (focusName() != name)
            qWarning("Tab did not reach %s", qPrintable(name));
        return focusName() == name;
    }

    // The menu that the keyboard is in, if one is on screen.
    static QMenu *shownMenu()
    {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible() ? menu : nullptr;
    }

    // Lets every timer due within the next few action delays fire, without a fixed sleep.
    static void passActionDelay()
    {
        QTimer mark;
        mark.setSingleShot(true);
        mark.start(50);
        QVERIFY(QTest::qWaitFor([&mark] { return !mark.isActive(); }));
    }

    template <typename Dialog> static Dialog *openDialog(const QString &name = {})
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<Dialog *>(widget);
                dialog && dialog->isVisible() && (name.isEmpty() || dialog->objectName() == name))
                return dialog;
        return nullptr;
    }

    static bool noDialogOpen()
    {
        return !openDialog<PopupDialog>() && !openDialog<KeyTestDialog>() && !shownMenu();
    }

    // The focus is inside the dialog (on the dialog itself or one of its controls).
    static bool focusInside(const QWidget *dialog)
    {
        const QWidget *focus = QApplication::focusWidget();
        return dialog && focus && (focus == dialog || dialog->isAncestorOf(focus));
    }

    // Opens the menu behind the focused button with the key, moves down to the item and chooses it.
    [[nodiscard]] static bool chooseWithKeys(Qt::Key openKey, int downs)
    {
        if (!press(openKey) || !QTest::qWaitFor([] { return shownMenu() != nullptr; }))
            return false;
        for (int i = 0; i < downs; ++i)
            if (!press(Qt::Key_Down))
                return false;
        return press(Qt::Key_Return) && QTest::qWaitFor([] { return shownMenu() == nullptr; });
    }

    // Escape closes the dialog that has the keyboard, and the focus is back on the button.
    [[nodiscard]] static bool escapeBackTo(QWidget *dialog, const QString &buttonName)
    {
        const QPointer<QWidget> watched(dialog);
        if (!press(Qt::Key_Escape))
            return false;
        if (!QTest::qWaitFor([&watched] { return !watched || !watched->isVisible(); })) {
            qWarning("Escape left %s open", qPrintable(dialog->objectName()));
            return false;
        }
        if (!QTest::qWaitFor([&buttonName] { return focusName() == buttonName; }))
            qWarning("the focus is on %s, not back on %s", qPrintable(focusName()), qPrintable(buttonName));
        return focusName() == buttonName;
    }

private slots:
    void initTestCase() { ProgramWindow::prepareApplication(); }

    void init()
    {
        _filesAsked = 0;
        _window = std::make_unique<ProgramWindow>();
        frame()->homeScreen()->content()->fileDialog()->setStandIn([this](const auto &chosen) {
            ++_filesAsked;
            chosen(_chosenPath);
        });
        QVERIFY(_window->show());
        QVERIFY(QTest::qWaitForWindowActive(frame()));
    }

    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<PopupDialog *>(widget) || qobject_cast<KeyTestDialog *>(widget))
                delete widget;
        _window.reset();
    }

    // The window opens ready for the first share; the menus come before the share fields, so one
    // Shift+Tab reaches them, and a round of Tab passes all four in order.
    void menusComeFirstInTheTabOrder()
    {
        QCOMPARE(focusName(), QStringLiteral("keyFragmentField1"));
        QVERIFY(press(Qt::Key_Tab, Qt::ShiftModifier));
        QCOMPARE(focusName(), QStringLiteral("helpMenuButton"));
        QVERIFY(tabTo("fileMenuButton"));
        QStringList visited{focusName()};
        for (int step = 0; step < 4; ++step) {
            QVERIFY(press(Qt::Key_Tab));
            visited << focusName();
        }
        QCOMPARE(visited, (QStringList{"fileMenuButton", "toolsMenuButton", "languageMenuButton",
                                       "helpMenuButton", "keyFragmentField1"}));
    }

    void everyItemRunsFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("startLocale");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<Qt::Key>("openKey");
        QTest::addColumn<int>("downs"); // from the first item, which the keyboard opens the menu on
        QTest::addColumn<Effect>("effect");

        QTest::newRow("open file, space") << "zh"
                                          << "fileMenuButton" << Qt::Key_Space << 0 << Effect::SelectFile;
        QTest::newRow("open file, return") << "en"
                                           << "fileMenuButton" << Qt::Key_Return << 0 << Effect::SelectFile;
        // The arrow steps over the divider.
        QTest::newRow("exit") << "zh"
                              << "fileMenuButton" << Qt::Key_Space << 1 << Effect::CloseWindow;
        QTest::newRow("key test tool") << "zh"
                                       << "toolsMenuButton" << Qt::Key_Space << 0 << Effect::KeyTestTool;
        QTest::newRow("english") << "zh"
                                 << "languageMenuButton" << Qt::Key_Space << 1 << Effect::English;
        QTest::newRow("chinese") << "en"
                                 << "languageMenuButton" << Qt::Key_Return << 0 << Effect::Chinese;
        QTest::newRow("manual") << "zh"
                                << "helpMenuButton" << Qt::Key_Space << 0 << Effect::UserGuide;
        QTest::newRow("about") << "en"
                               << "helpMenuButton" << Qt::Key_Enter << 1 << Effect::About;
    }

    void everyItemRunsFromTheKeyboard()
    {
        QFETCH(QString, startLocale);
        QFETCH(QString, buttonName);
        QFETCH(Qt::Key, openKey);
        QFETCH(int, downs);
        QFETCH(Effect, effect);

        _window->language().setLocale(QLocale(startLocale));
        QVERIFY(tabTo(buttonName));
        QVERIFY(chooseWithKeys(openKey, downs));

        switch (effect) {
        case Effect::SelectFile:
            QTRY_COMPARE(_filesAsked, 1);
            QCOMPARE(find<WrappingLabel>("filePathLabel")->text(), _chosenPath);
            QCOMPARE(focusName(), buttonName);
            break;
        case Effect::CloseWindow:
            QTRY_VERIFY(!frame()->isVisible());
            break;
        case Effect::KeyTestTool: {
            KeyTestDialog *tool = nullptr;
            QTRY_VERIFY((tool = openDialog<KeyTestDialog>()) != nullptr);
            QTRY_VERIFY(focusInside(tool));
            QCOMPARE(focusName(), QStringLiteral("keyTestField1"));
            QVERIFY(escapeBackTo(tool, buttonName));
            break;
        }
        case Effect::Chinese:
        case Effect::English: {
            const bool english = effect == Effect::English;
            QTRY_COMPARE(_window->language().locale().language(),
                         english ? QLocale::English : QLocale::Chinese);
            // The bar is rebuilt in the new language with the focus on the same menu.
            QTRY_COMPARE(focusName(), buttonName);
            QCOMPARE(find<QToolButton>("fileMenuButton")->text(),
                     english ? QStringLiteral("File(F)") : QStringLiteral("文件(F)"));
            break;
        }
        case Effect::UserGuide:
        case Effect::About: {
            const QString name = effect == Effect::UserGuide ? "userGuideDialog" : "aboutDialog";
            PopupDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog<PopupDialog>(name)) != nullptr);
            QTRY_VERIFY(focusInside(dialog));
            if (effect == Effect::About) {
                // Once the version is in, the box's own controls have the keyboard.
                QTRY_VERIFY(dialog->findChild<QAbstractButton *>("aboutCloseButton"));
                QTRY_COMPARE(focusName(), QStringLiteral("aboutCloseButton"));
            }
            QVERIFY(escapeBackTo(dialog, buttonName));
            break;
        }
        }
        passActionDelay();
        if (effect != Effect::SelectFile)
            QCOMPARE(_filesAsked, 0);
    }

    // What the issue asks of a keyboard user in one sitting: switch the language, open the file and
    // read the user guide, the Tab order surviving the menu bar's rebuild in the new language.
    void switchLanguageOpenFileReadGuide()
    {
        QVERIFY(tabTo("languageMenuButton"));
        QVERIFY(chooseWithKeys(Qt::Key_Space, 1));
        QTRY_COMPARE(_window->language().locale().language(), QLocale::English);
        QTRY_COMPARE(focusName(), QStringLiteral("languageMenuButton"));

        QVERIFY(press(Qt::Key_Tab, Qt::ShiftModifier));
        QVERIFY(press(Qt::Key_Tab, Qt::ShiftModifier));
        QCOMPARE(focusName(), QStringLiteral("fileMenuButton"));
        QVERIFY(chooseWithKeys(Qt::Key_Return, 0));
        QTRY_COMPARE(_filesAsked, 1);
        QCOMPARE(frame()->homeScreen()->controller()->filePath(), std::optional<QString>(_chosenPath));

        QVERIFY(tabTo("helpMenuButton"));
        QVERIFY(chooseWithKeys(Qt::Key_Space, 0));
        PopupDialog *guide = nullptr;
        QTRY_VERIFY((guide = openDialog<PopupDialog>("userGuideDialog")) != nullptr);
        QCOMPARE(guide->findChild<QLabel *>("popupDialogTitle")->text(), QStringLiteral("User Guide"));
        QVERIFY(
            guide->findChild<QLabel *>("popupDialogText")->text().startsWith("Decryption Tool Instructions"));
        QVERIFY(escapeBackTo(guide, "helpMenuButton"));

        QVERIFY(press(Qt::Key_Tab));
        QCOMPARE(focusName(), QStringLiteral("keyFragmentField1"));
    }

    // The licences are one more dialog away: Tab to the About box's button and press it.
    void licencesFromTheAboutBox()
    {
        QVERIFY(tabTo("helpMenuButton"));
        QVERIFY(chooseWithKeys(Qt::Key_Space, 1));
        PopupDialog *about = nullptr;
        QTRY_VERIFY((about = openDialog<PopupDialog>("aboutDialog")) != nullptr);
        QTRY_COMPARE(focusName(), QStringLiteral("aboutCloseButton"));
        QVERIFY(tabTo("aboutLicensesButton"));
        QVERIFY(press(Qt::Key_Space));

        PopupDialog *licenses = nullptr;
        QTRY_VERIFY((licenses = openDialog<PopupDialog>("licensesDialog")) != nullptr);
        QTRY_VERIFY(focusInside(licenses));
        QVERIFY(!openDialog<PopupDialog>("aboutDialog"));
        QVERIFY(escapeBackTo(licenses, "helpMenuButton"));
    }

    // Escape leaves a menu without choosing: nothing runs and the focus is on its button again.
    void escapeClosesAMenu()
    {
        QVERIFY(tabTo("fileMenuButton"));
        QVERIFY(press(Qt::Key_Space));
        QTRY_VERIFY(shownMenu());
        QVERIFY(press(Qt::Key_Down));
        QVERIFY(press(Qt::Key_Escape));
        QTRY_VERIFY(!shownMenu());
        QCOMPARE(focusName(), QStringLiteral("fileMenuButton"));
        passActionDelay();
        QCOMPARE(_filesAsked, 0);
        QVERIFY(noDialogOpen());
        QVERIFY(frame()->isVisible());
    }

    void shortcutKeysStillDoNothing_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::newRow("Ctrl+O") << QKeyCombination(Qt::ControlModifier, Qt::Key_O);
        QTest::newRow("Ctrl+T") << QKeyCombination(Qt::ControlModifier, Qt::Key_T);
        QTest::newRow("F1") << QKeyCombination(Qt::Key_F1);
        QTest::newRow("Alt+F") << QKeyCombination(Qt::AltModifier, Qt::Key_F);
        QTest::newRow("Alt+H") << QKeyCombination(Qt::AltModifier, Qt::Key_H);
        QTest::newRow("F10") << QKeyCombination(Qt::Key_F10);
        QTest::newRow("Alt") << QKeyCombination(Qt::Key_Alt);
    }

    // Tab is not a shortcut, and reaching the menus bound none: with a menu button focused, as
    // with a share field focused, the old shortcut keys open nothing and run nothing.
    void shortcutKeysStillDoNothing()
    {
        QFETCH(QKeyCombination, keys);
        for (const QString &focused :
             {QStringLiteral("keyFragmentField1"), QStringLiteral("fileMenuButton")}) {
            QVERIFY(tabTo(focused));
            QVERIFY(press(keys.key(), keys.keyboardModifiers()));
            passActionDelay();
            QVERIFY(noDialogOpen());
            QCOMPARE(_filesAsked, 0);
            QCOMPARE(focusName(), focused);
        }
    }
};

QTEST_MAIN(TestKeyboardReach)
#include "test_keyboard_reach.moc"
