#include "action_delay.h"
#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "program_window.h"
#include "sample_letter.h"
#include "screens/home_screen.h"
#include "screens/home_screen_content.h"
#include "widget_lookup.h"
#include "widgets/file_dialog.h"
#include "widgets/key_test_dialog.h"
#include "widgets/popup_dialog.h"
#include "widgets/transient_notice.h"
#include "widgets/wrapping_label.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSignalSpy>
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
    DecryptController *controller() const { return _window->controller(); }
    int _filesAsked = 0;
    const QString _chosenPath = QDir::toNativeSeparators(QStringLiteral("/data/letter.txt.enc"));
    std::unique_ptr<SampleLetter> _letter; // a real file, which its shares open

    // Each key goes where a desktop sends it: to the open popup (a menu or a popup dialog), which
    // holds the keyboard while it is shown, else to the window that has the keyboard focus. The
    // offscreen platform hands that focus to a popup late, or leaves it with a popup already gone,
    // where a desktop keeps it with the active window; the key goes to the active window then.
    static QWindow *keyboardWindow()
    {
        QWindow *window = QGuiApplication::focusWindow();
        if (QWidget *popup = QApplication::activePopupWidget())
            window = popup->windowHandle();
        else if ((!window || !window->isVisible()) && QApplication::activeWindow())
            window = QApplication::activeWindow()->windowHandle();
        if (!window || !window->isVisible()) {
            qWarning("no window has the keyboard");
            return nullptr;
        }
        return window;
    }

    [[nodiscard]] static bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow *window = keyboardWindow();
        if (window)
            QTest::keyClick(window, key, modifiers);
        return window != nullptr;
    }

    // Types plain ASCII text, key by key.
    [[nodiscard]] static bool type(const QString &text)
    {
        for (const QChar character : text) {
            QWindow *window = keyboardWindow();
            if (!window)
                return false;
            QTest::keyClick(window, character.toLatin1());
        }
        return true;
    }

    // Three shares that restore the key, typed into the three share fields.
    [[nodiscard]] bool typeShares() const
    {
        const QStringList &shares = _letter->shares();
        for (int i = 0; i < shares.size(); ++i)
            if (!tabTo(QStringLiteral("keyFragmentField%1").arg(i + 1)) || !type(shares.at(i)))
                return false;
        return true;
    }

    // Space on the button, the focus brought there by Tab.
    [[nodiscard]] static bool pressButton(const QString &name) { return tabTo(name) && press(Qt::Key_Space); }

    // Select File, with the file chooser handing over the real file.
    [[nodiscard]] bool chooseTheRealFile() const
    {
        frame()->homeScreen()->content()->fileDialog()->setStandIn(
            [path = _letter->encryptedFile()](const auto &chosen) { chosen(path); });
        return pressButton("selectFileButton");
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

    QStringList noticesShown() const
    {
        QStringList texts;
        for (auto *notice : frame()->findChildren<TransientNotice *>())
            if (notice->isVisible())
                texts << notice->text();
        return texts;
    }

    // Return and Enter in each of the fields, the focus brought there by Tab.
    [[nodiscard]] static bool pressReturnAndEnterIn(const QStringList &fields)
    {
        for (const QString &field : fields)
            if (!tabTo(field) || !press(Qt::Key_Return) || !press(Qt::Key_Enter))
                return false;
        return true;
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
        // As a user would, once the dialog has the keyboard: the system hands it over a moment after
        // the dialog shows, later in a slower build.
        if (!QTest::qWaitFor([&watched] {
                return watched && watched->windowHandle() == QGuiApplication::focusWindow();
            })) {
            qWarning("%s never got the keyboard", qPrintable(dialog->objectName()));
            return false;
        }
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
        _letter = std::make_unique<SampleLetter>();
        QVERIFY(_letter->isValid());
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
        _letter.reset();
    }

    void tabOrder_data()
    {
        QTest::addColumn<QString>("before");    // "", "decrypt" or "failedRestoration"
        QTest::addColumn<QStringList>("round"); // from the File menu, Tab after Tab

        const QStringList menus{"fileMenuButton", "toolsMenuButton", "languageMenuButton", "helpMenuButton"};
        const QStringList screen{"keyFragmentField1",    "keyFragmentField2", "keyFragmentField3",
                                 "restoreKeyButton",     "selectFileButton",  "md5Field",
                                 "startDecryptionButton"};
        QTest::newRow("as the window opens") << "" << menus + screen + QStringList{"fileMenuButton"};
        // The outcome under the button takes its turn, so that it can be read and copied.
        QTest::newRow("after a decryption")
            << "decrypt"
            << menus + screen + QStringList{"successMessageLabel", "showInFolderButton", "fileMenuButton"};
        // The way to the Key Test Tool comes right after the button whose failure it follows.
        QStringList afterFailure = screen;
        afterFailure.insert(afterFailure.indexOf("restoreKeyButton") + 1, "findWrongShareButton");
        QTest::newRow("after a failed restoration")
            << "failedRestoration" << menus + afterFailure + QStringList{"fileMenuButton"};
    }

    // The window opens ready for the first share; the menus come before the share fields, so one
    // Shift+Tab reaches them, and a round of Tab runs from top to bottom and closes on the menus.
    void tabOrder()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, round);

        QCOMPARE(focusName(), QStringLiteral("keyFragmentField1"));
        QVERIFY(press(Qt::Key_Tab, Qt::ShiftModifier));
        QCOMPARE(focusName(), QStringLiteral("helpMenuButton"));
        if (before == u"failedRestoration") {
            QVERIFY(tabTo("keyFragmentField1") && type(u"1-0"_qs));
            QVERIFY(pressButton("restoreKeyButton"));
            QVERIFY(!controller()->restoredKey().has_value());
        }
        if (before == u"decrypt") {
            QVERIFY(typeShares());
            QVERIFY(pressButton("restoreKeyButton"));
            QVERIFY(chooseTheRealFile());
            QVERIFY(pressButton("startDecryptionButton"));
            QTRY_VERIFY(_window->find<QWidget>("successMessageLabel")->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(frame()));
        }

        QVERIFY(tabTo(round.constFirst()));
        QStringList visited{focusName()};
        while (visited.size() < round.size()) {
            QVERIFY(press(Qt::Key_Tab));
            visited << focusName();
        }
        QCOMPARE(visited, round);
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
            QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->text(), _chosenPath);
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
            QCOMPARE(_window->find<QToolButton>("fileMenuButton")->text(),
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
        QCOMPARE(findWidget<QLabel>(guide, "popupDialogTitle")->text(), QStringLiteral("User Guide"));
        QVERIFY(
            findWidget<QLabel>(guide, "popupDialogText")->text().startsWith("Decryption Tool Instructions"));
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

    void noKeyIsBound_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        // The shortcuts the menus show, the mnemonics their titles suggest, and the keys that open a
        // menu bar elsewhere.
        QTest::newRow("Ctrl+O") << QKeyCombination(Qt::ControlModifier, Qt::Key_O);
        QTest::newRow("Ctrl+T") << QKeyCombination(Qt::ControlModifier, Qt::Key_T);
        QTest::newRow("F1") << QKeyCombination(Qt::Key_F1);
        QTest::newRow("Alt+F4") << QKeyCombination(Qt::AltModifier, Qt::Key_F4);
        QTest::newRow("Alt+F") << QKeyCombination(Qt::AltModifier, Qt::Key_F);
        QTest::newRow("Alt+T") << QKeyCombination(Qt::AltModifier, Qt::Key_T);
        QTest::newRow("Alt+L") << QKeyCombination(Qt::AltModifier, Qt::Key_L);
        QTest::newRow("Alt+H") << QKeyCombination(Qt::AltModifier, Qt::Key_H);
        QTest::newRow("F10") << QKeyCombination(Qt::Key_F10);
        QTest::newRow("Alt") << QKeyCombination(Qt::Key_Alt);
    }

    // Only the menus reach the actions, and Tab is not a shortcut: nothing in the window carries a
    // key, and in either language, with a share field or a menu button focused, these keys open no
    // menu or dialog, run no item and leave the focus where it was.
    void noKeyIsBound()
    {
        QFETCH(QKeyCombination, keys);
        for (const char *locale : {"zh", "en"}) {
            _window->language().setLocale(QLocale(locale));
            QVERIFY(frame()->findChildren<QShortcut *>().isEmpty());
            for (auto *control : frame()->findChildren<QAbstractButton *>())
                QVERIFY2(control->shortcut().isEmpty(), qPrintable(control->objectName()));
            for (auto *action : frame()->findChildren<QAction *>())
                QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));

            for (const QString &focused :
                 {QStringLiteral("keyFragmentField1"), QStringLiteral("fileMenuButton")}) {
                QVERIFY(tabTo(focused));
                QSignalSpy languageChanges(&_window->language(), &LanguageController::changed);
                QVERIFY(press(keys.key(), keys.keyboardModifiers()));
                passActionDelay();
                QVERIFY(noDialogOpen());
                for (QMenu *menu : frame()->findChildren<QMenu *>())
                    QVERIFY(!menu->isVisible());
                QCOMPARE(_filesAsked, 0);
                QCOMPARE(languageChanges.count(), 0);
                QVERIFY(frame()->isVisible());
                QCOMPARE(focusName(), focused);
            }
        }

        // The same press does reach a key that is bound, so the silence above is the window's own.
        // Qt binds nothing to a modifier alone, so Alt has no such control.
        if (keys.key() == Qt::Key_Alt)
            return;
        bool boundKeyFired = false;
        QShortcut control(QKeySequence(keys), frame(), [&boundKeyFired] { boundKeyFired = true; });
        QVERIFY(press(keys.key(), keys.keyboardModifiers()));
        QTRY_VERIFY(boundKeyFired);
    }

    void modifiedKeysTypeNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QKeyCombination>("keys"); // pressed between a "1" and a "2"
        QTest::addColumn<QString>("text");         // the field's text then

        struct Chord
        {
            const char *name;
            QKeyCombination keys;
            const char *text;
        };
        const Chord chords[] = {
            // What a user tries for the menus' "(F)" and "(H)".
            {"Alt+F", QKeyCombination(Qt::AltModifier, Qt::Key_F), "12"},
            {"Alt+H", QKeyCombination(Qt::AltModifier, Qt::Key_H), "12"},
            {"Alt+Shift+F", QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F), "12"},
            {"Ctrl+F", QKeyCombination(Qt::ControlModifier, Qt::Key_F), "12"},
            {"Ctrl+Shift+F", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F), "12"},
            {"Meta+F", QKeyCombination(Qt::MetaModifier, Qt::Key_F), "12"},
            {"Meta+Ctrl+Alt+F",
             QKeyCombination(Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier, Qt::Key_F), "12"},
            // The same key alone or with Shift types as ever, and the editing keys still edit.
            {"F", QKeyCombination(Qt::Key_F), "1f2"},
            {"Shift+F", QKeyCombination(Qt::ShiftModifier, Qt::Key_F), "1f2"},
            {"Ctrl+A", QKeyCombination(Qt::ControlModifier, Qt::Key_A), "2"},
            {"Ctrl+Left", QKeyCombination(Qt::ControlModifier, Qt::Key_Left), "21"},
        };
        for (const char *field : {"keyFragmentField1", "md5Field", "keyTestField1"})
            for (const Chord &chord : chords)
                QTest::addRow("%s, %s", field, chord.name)
                    << QString::fromLatin1(field) << chord.keys << QString::fromLatin1(chord.text);

        // Windows reports AltGr, which types "|" on many keyboards, as Ctrl+Alt. The MD5 field takes
        // no "|" whatever the keys.
        const QKeyCombination altGrBar(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Bar);
        QTest::newRow("keyFragmentField1, AltGr+|") << "keyFragmentField1" << altGrBar << "1|2";
        QTest::newRow("keyTestField1, AltGr+|") << "keyTestField1" << altGrBar << "1|2";
    }

    // A key pressed with Ctrl, Alt or Meta types nothing into a share field, the MD5 field or a
    // field of the Key Test Tool, while the same key alone still types and Ctrl still edits.
    void modifiedKeysTypeNothing()
    {
        QFETCH(QString, field);
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, text);

        if (field.startsWith(u"keyTest")) {
            QVERIFY(tabTo("toolsMenuButton"));
            QVERIFY(chooseWithKeys(Qt::Key_Space, 0));
            QTRY_VERIFY(openDialog<KeyTestDialog>());
            QTRY_COMPARE(focusName(), field);
        } else {
            QVERIFY(tabTo(field));
        }
        QVERIFY(press(Qt::Key_1));
        QVERIFY(press(keys.key(), keys.keyboardModifiers()));
        QVERIFY(press(Qt::Key_2));
        QCOMPARE(focusName(), field);
        QCOMPARE(_window->find<QLineEdit>(field)->text(), text);
    }

    // Return and Enter are no shortcut either: in a share field they restore nothing, and once the
    // key is restored and a file chosen, in a share field or the MD5 field they start nothing.
    void returnInAFieldRunsNothing()
    {
        const QStringList fields{"keyFragmentField1", "keyFragmentField2", "keyFragmentField3", "md5Field"};
        QVERIFY(typeShares());
        QVERIFY(pressReturnAndEnterIn(fields));
        QVERIFY(!controller()->restoredKey().has_value());
        QVERIFY(!controller()->errorMessage().has_value());
        QVERIFY(noticesShown().isEmpty());

        QVERIFY(pressButton("restoreKeyButton"));
        QVERIFY(controller()->restoredKey().has_value());
        QVERIFY(chooseTheRealFile());
        QCOMPARE(controller()->filePath(),
                 std::optional<QString>(QDir::toNativeSeparators(_letter->encryptedFile())));
        QVERIFY(pressReturnAndEnterIn(fields));
        QVERIFY(!controller()->isDecrypting());
        QVERIFY(!controller()->successMessage().has_value());
        QVERIFY(!QFile::exists(_letter->outputPath()));
    }
};

QTEST_MAIN(TestKeyboardReach)
#include "test_keyboard_reach.moc"
