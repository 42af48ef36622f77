#include "action_delay.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "read_file.h"
#include "widget_lookup.h"
#include "widgets/custom_menu_bar.h"
#include "widgets/popup_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>

// What an item does, as the test can see it.
enum class Effect { SelectFile, CloseWindow, KeyTestTool, Chinese, English, UserGuide, About };
Q_DECLARE_METATYPE(Effect)

// How a button is pressed.
enum class Press { Click, Return, Space };
Q_DECLARE_METATYPE(Press)

class TestMenuBar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<LanguageController> _language;
    CustomMenuBar *_bar = nullptr;
    int _selectFileCalls = 0;
    int _keyTestToolCalls = 0;
    int _languageChanges = 0;
    bool _menuVisibleWhenActionRan = false;

    QToolButton *button(const QString &name) const { return findWidget<QToolButton>(_bar, name); }
    static QMenu *menuOf(QToolButton *button) { return findWidget<QMenu>(button); }

    static QList<PopupDialog *> openDialogs()
    {
        QList<PopupDialog *> open;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<PopupDialog *>(widget); dialog && dialog->isVisible())
                open << dialog;
        return open;
    }

    QMenu *openMenu(const QString &buttonName)
    {
        QToolButton *menuButton = button(buttonName);
        // Buttons made by a rebuild show up once the event loop has laid them out.
        if (!menuButton || !QTest::qWaitFor([menuButton] { return menuButton->isVisible(); }))
            return nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        clickThroughWindow(menuButton, menuButton->rect().center());
        QMenu *menu = menuOf(menuButton);
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
            return nullptr;
        return menu;
    }

    static QAction *item(QMenu *menu, const QString &label)
    {
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->text() == label)
                return action;
        return nullptr;
    }

    // Clicks go through the window system, as real ones do, so that Qt's handling of popups and
    // of the item rows (which let clicks through to their menu) is what the test exercises.
    static void clickThroughWindow(QWidget *widget, QPoint pos)
    {
        QWindow *window = widget->window()->windowHandle();
        const QPoint inWindow = widget->mapTo(widget->window(), pos);
        QTest::mouseMove(window, inWindow);
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
    }

    // Keys too go through the window system, which hands them to the focused widget or the open menu.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(_window->windowHandle(), key, modifiers);
    }

    static void clickItem(QMenu *menu, QAction *action)
    {
        QVERIFY(action);
        clickThroughWindow(menu, menu->actionGeometry(action).center());
    }

    // The manual from the Help menu in the language, once it has the keyboard; null if it never
    // comes.
    PopupDialog *openManual(const QString &locale)
    {
        _language->setLocale(QLocale(locale));
        QMenu *menu = openMenu("helpMenuButton");
        QAction *manual = menu ? item(menu, lookupAppLocalizations(QLocale(locale))->manual()) : nullptr;
        if (!manual)
            return nullptr;
        clickThroughWindow(menu, menu->actionGeometry(manual).center());
        if (!QTest::qWaitFor([] { return openDialogs().size() == 1; }))
            return nullptr;
        PopupDialog *dialog = openDialogs().constFirst();
        if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
            return nullptr;
        return dialog;
    }

    // Each item as its row shows it: "label" or "label|shortcut"; a divider as "---".
    static QStringList rows(QMenu *menu)
    {
        QStringList shown;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                shown << "---";
                continue;
            }
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            QWidget *row = widgetAction ? widgetAction->defaultWidget() : nullptr;
            if (!row) {
                shown << "<no row>";
                continue;
            }
            auto *label = row->findChild<QLabel *>("menuItemLabel");
            auto *shortcut = row->findChild<QLabel *>("menuItemShortcut");
            QString text = label ? label->text() : "<no label>";
            if (shortcut)
                text += "|" + shortcut->text();
            shown << text;
        }
        return shown;
    }

    bool effectSeen(Effect effect) const
    {
        const QList<PopupDialog *> dialogs = openDialogs();
        const auto dialogNamed = [&dialogs](const QString &name) {
            return std::count_if(dialogs.begin(), dialogs.end(),
                                 [&name](PopupDialog *d) { return d->objectName() == name; }) == 1;
        };
        switch (effect) {
        case Effect::SelectFile:
            return _selectFileCalls == 1;
        case Effect::CloseWindow:
            return !_window->isVisible();
        case Effect::KeyTestTool:
            return _keyTestToolCalls == 1;
        case Effect::Chinese:
            return _languageChanges == 1 && _language->locale().language() == QLocale::Chinese;
        case Effect::English:
            return _languageChanges == 1 && _language->locale().language() == QLocale::English;
        case Effect::UserGuide:
            return dialogNamed("userGuideDialog");
        case Effect::About:
            return dialogNamed("aboutDialog");
        }
        return false;
    }

    bool nothingHappened() const
    {
        return _selectFileCalls == 0 && _keyTestToolCalls == 0 && _window->isVisible() &&
               _languageChanges == 0 && openDialogs().isEmpty();
    }

    // Whether anything had run by the two moments a choice passes before its action may: the menu's
    // own signal that it is closing, and the item's trigger. Read in the signals themselves, so the
    // test holds however late a busy machine fires the action's timer, and whichever fires first.
    struct ChoiceMoments
    {
        int closings = 0;
        int triggers = 0;
        bool ranBeforeClosing = false;
        bool ranWithinTrigger = false;
    };

    // The watch ends with `context`, before the moments it writes to.
    void watchChoice(QMenu *menu, QAction *action, QObject *context, ChoiceMoments &moments) const
    {
        connect(menu, &QMenu::aboutToHide, context, [this, &moments] {
            ++moments.closings;
            moments.ranBeforeClosing |= !nothingHappened();
        });
        // Connected after the bar's own handler, so it sees whatever that handler ran.
        connect(action, &QAction::triggered, context, [this, &moments] {
            ++moments.triggers;
            moments.ranWithinTrigger |= !nothingHappened();
        });
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationVersion("1.0.0"); }

    void init()
    {
        _selectFileCalls = 0;
        _keyTestToolCalls = 0;
        _languageChanges = 0;
        _menuVisibleWhenActionRan = false;
        _language = std::make_unique<LanguageController>();
        _window = std::make_unique<QWidget>();
        _window->resize(800, 600);
        auto *column = new QVBoxLayout(_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        _bar = new CustomMenuBar(
            _language.get(),
            [this] {
                ++_selectFileCalls;
                for (QMenu *menu : _bar->findChildren<QMenu *>())
                    _menuVisibleWhenActionRan |= menu->isVisible();
            },
            [this] { ++_keyTestToolCalls; }, _window.get());
        column->addWidget(_bar);
        column->addStretch(1);
        _window->show();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        connect(_language.get(), &LanguageController::changed, this, [this] { ++_languageChanges; });
    }

    void cleanup()
    {
        for (PopupDialog *dialog : openDialogs())
            delete dialog;
        _window.reset();
        _language.reset();
    }

    void menus_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");

        QTest::newRow("en file") << "en"
                                 << "fileMenuButton"
                                 << "File(F)"
                                 << QStringList{"Open Encrypted File...|Ctrl+O", "---", "Exit|Alt+F4"};
        QTest::newRow("en tools") << "en"
                                  << "toolsMenuButton"
                                  << "Tools(T)" << QStringList{"Key Test Tool|Ctrl+T"};
        QTest::newRow("en language") << "en"
                                     << "languageMenuButton"
                                     << "Language(L)" << QStringList{"中文", "English"};
        QTest::newRow("en help") << "en"
                                 << "helpMenuButton"
                                 << "Help(H)" << QStringList{"Manual|F1", "---", "About"};
        QTest::newRow("zh file") << "zh"
                                 << "fileMenuButton"
                                 << "文件(F)" << QStringList{"打开加密文件...|Ctrl+O", "---", "退出|Alt+F4"};
        QTest::newRow("zh tools") << "zh"
                                  << "toolsMenuButton"
                                  << "工具(T)" << QStringList{"密钥测试工具|Ctrl+T"};
        QTest::newRow("zh language") << "zh"
                                     << "languageMenuButton"
                                     << "语言(L)" << QStringList{"中文", "English"};
        QTest::newRow("zh help") << "zh"
                                 << "helpMenuButton"
                                 << "帮助(H)" << QStringList{"使用说明|F1", "---", "关于"};
    }

    // Titles, items, dividers and shortcut labels, with no shortcut label on the language items
    // and on About.
    void menus()
    {
        QFETCH(QString, locale);
        QFETCH(QString, buttonName);
        QFETCH(QString, title);
        QFETCH(QStringList, items);

        _language->setLocale(QLocale(locale));
        QToolButton *menuButton = button(buttonName);
        QVERIFY(menuButton);
        QCOMPARE(menuButton->text(), title);
        QMenu *menu = openMenu(buttonName);
        QVERIFY(menu);
        QCOMPARE(rows(menu), items);
        for (QAction *action : menu->actions())
            QVERIFY(action->isEnabled());
    }

    // Chinese at start, and the same four buttons in order from the left edge.
    void buttonsRunFromTheLeftEdge()
    {
        const QStringList order{"fileMenuButton", "toolsMenuButton", "languageMenuButton", "helpMenuButton"};
        QCOMPARE(button(order[0])->text(), "文件(F)");
        QCOMPARE(button(order[0])->x(), 0);
        for (int i = 1; i < order.size(); ++i) {
            QVERIFY(button(order[i]));
            QCOMPARE(button(order[i])->x(), button(order[i - 1])->geometry().right() + 1);
            QCOMPARE(button(order[i])->y(), button(order[0])->y());
        }
        QCOMPARE(_bar->findChildren<QToolButton *>().size(), order.size());
    }

    void shortcutLabelIsSmallAndGrey()
    {
        QMenu *menu = openMenu("fileMenuButton");
        QVERIFY(menu);
        const QList<QLabel *> shortcuts = menu->findChildren<QLabel *>("menuItemShortcut");
        QCOMPARE(shortcuts.size(), 2);
        for (QLabel *shortcut : shortcuts) {
            QCOMPARE(shortcut->palette().color(shortcut->foregroundRole()), QColor("#757575"));
            QCOMPARE(shortcut->font().pointSize(), 12);
            // At the right end of its row, the label at the left end.
            QWidget *row = shortcut->parentWidget();
            auto *label = findWidget<QLabel>(row, "menuItemLabel");
            QVERIFY(label->geometry().left() < row->width() / 4);
            QVERIFY(shortcut->geometry().right() > row->width() * 3 / 4);
        }
    }

    void itemsRunOnceTheMenuHasClosed_data()
    {
        QTest::addColumn<QString>("startLocale");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Effect>("effect");

        QTest::newRow("open file") << "en"
                                   << "fileMenuButton"
                                   << "Open Encrypted File..." << Effect::SelectFile;
        QTest::newRow("exit") << "en"
                              << "fileMenuButton"
                              << "Exit" << Effect::CloseWindow;
        QTest::newRow("key test") << "en"
                                  << "toolsMenuButton"
                                  << "Key Test Tool" << Effect::KeyTestTool;
        QTest::newRow("chinese") << "en"
                                 << "languageMenuButton"
                                 << "中文" << Effect::Chinese;
        QTest::newRow("english") << "zh"
                                 << "languageMenuButton"
                                 << "English" << Effect::English;
        QTest::newRow("english again") << "en"
                                       << "languageMenuButton"
                                       << "English" << Effect::English;
        QTest::newRow("manual") << "zh"
                                << "helpMenuButton"
                                << "使用说明" << Effect::UserGuide;
        QTest::newRow("about") << "zh"
                               << "helpMenuButton"
                               << "关于" << Effect::About;
    }

    // The tap closes the menu; the action runs once, only after the menu has closed and not within
    // the tap itself.
    void itemsRunOnceTheMenuHasClosed()
    {
        QFETCH(QString, startLocale);
        QFETCH(QString, buttonName);
        QFETCH(QString, label);
        QFETCH(Effect, effect);

        _language->setLocale(QLocale(startLocale));
        _languageChanges = 0;
        // A language item rebuilds the bar, deleting this menu, once its action runs.
        const QPointer<QMenu> menu = openMenu(buttonName);
        QVERIFY(menu);
        QAction *action = item(menu, label);
        QVERIFY(action);

        ChoiceMoments moments;
        QObject watch;
        watchChoice(menu, action, &watch, moments);
        clickItem(menu, action);
        QTRY_COMPARE(moments.closings, 1);
        QTRY_VERIFY(effectSeen(effect));
        QCOMPARE(moments.triggers, 1);
        QVERIFY(!moments.ranBeforeClosing);
        QVERIFY(!moments.ranWithinTrigger);
        QVERIFY(!_menuVisibleWhenActionRan);
        passActionDelay();
        QVERIFY(effectSeen(effect));
    }

    // Leaving a menu open without choosing runs nothing, and a later choice still runs once.
    void closingAMenuRunsNothing()
    {
        QMenu *menu = openMenu("fileMenuButton");
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        passActionDelay();
        QVERIFY(nothingHappened());

        menu = openMenu("fileMenuButton");
        QVERIFY(menu);
        clickItem(menu, item(menu, "打开加密文件..."));
        QTRY_COMPARE(_selectFileCalls, 1);
    }

    void dialogs_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("dialogName");

        QTest::newRow("manual en") << "en"
                                   << "helpMenuButton"
                                   << "Manual"
                                   << "userGuideDialog";
        QTest::newRow("manual zh") << "zh"
                                   << "helpMenuButton"
                                   << "使用说明"
                                   << "userGuideDialog";
        QTest::newRow("about en") << "en"
                                  << "helpMenuButton"
                                  << "About"
                                  << "aboutDialog";
        QTest::newRow("about zh") << "zh"
                                  << "helpMenuButton"
                                  << "关于"
                                  << "aboutDialog";
    }

    // Each dialog stays open after its menu has closed, keeps input to itself, takes a click on
    // itself, and goes away on a click outside it.
    void dialogs()
    {
        QFETCH(QString, locale);
        QFETCH(QString, buttonName);
        QFETCH(QString, label);
        QFETCH(QString, dialogName);

        _language->setLocale(QLocale(locale));
        QMenu *menu = openMenu(buttonName);
        QVERIFY(menu);
        clickItem(menu, item(menu, label));
        QTRY_COMPARE(openDialogs().size(), 1);
        QPointer<PopupDialog> dialog = openDialogs().first();
        QCOMPARE(dialog->objectName(), dialogName);
        QVERIFY(!menu->isVisible());
        // A dialog window rather than a pop-up, so that a screen reader finds it; it has the keyboard.
        QCOMPARE(dialog->windowType(), Qt::Dialog);
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        // Each has a button that closes it; the About box's controls appear once it has its version.
        QTRY_VERIFY(!dialog->findChildren<QAbstractButton *>().isEmpty());

        clickThroughWindow(dialog, QPoint(5, 5));
        passActionDelay();
        QVERIFY(dialog && dialog->isVisible());

        const QPoint outside(10, _window->height() - 10);
        QVERIFY(!dialog->geometry().contains(_window->mapToGlobal(outside)));
        clickThroughWindow(_window.get(), outside);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QTRY_VERIFY(!dialog);
        QVERIFY(_window->isVisible());
        QCOMPARE(_selectFileCalls, 0);
    }

    // The window under a dialog takes no input while it is open: the click on a menu button that
    // closes the dialog opens no menu, and keys meant for the window go nowhere.
    void clickThatClosesADialogGoesNoFurther()
    {
        QMenu *help = openMenu("helpMenuButton");
        QVERIFY(help);
        clickItem(help, item(help, "使用说明"));
        QTRY_COMPARE(openDialogs().size(), 1);
        QPointer<PopupDialog> dialog = openDialogs().first();
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());

        QTest::keyClick(_window->windowHandle(), Qt::Key_Space);
        QVERIFY(dialog && dialog->isVisible());
        QToolButton *file = button("fileMenuButton");
        clickThroughWindow(file, file->rect().center());
        QTRY_VERIFY(!dialog);
        passActionDelay();
        QVERIFY(!menuOf(file)->isVisible());
        QVERIFY(nothingHappened());
    }

    // Another window taking the keyboard closes the dialog, as it would a pop-up; one that never
    // had the keyboard is not closed by the window it came from keeping it a moment longer.
    void dialogClosesWhenAnotherWindowTakesTheKeyboard()
    {
        QMenu *help = openMenu("helpMenuButton");
        QVERIFY(help);
        clickItem(help, item(help, "使用说明"));
        QTRY_COMPARE(openDialogs().size(), 1);
        QPointer<PopupDialog> dialog = openDialogs().first();
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!dialog);
        QVERIFY(_window->isVisible());
    }

    void dialogsReachAScreenReader_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("manual en") << "en"
                                   << "Manual"
                                   << "User Guide"
                                   << QStringList{
                                          "User Guide",
                                          "Decryption Tool Instructions:\n\n1. Collect key fragments from "
                                          "each friend",
                                          "5. What each message means and what to do", "6. The Key Test Tool",
                                          "Close"};
        QTest::newRow("manual zh") << "zh"
                                   << "使用说明"
                                   << "使用说明"
                                   << QStringList{"解密工具使用步骤：\n\n1. 凑齐每个好友手上的密钥分片",
                                                  "5. 提示信息的含义和处理方法", "6. 密钥测试工具", "关闭"};
        QTest::newRow("about en") << "en"
                                  << "About"
                                  << "About"
                                  << QStringList{"Veldrin", "1.0.0", "This is a dedicated decryption tool",
                                                 "View licenses", "Close"};
        QTest::newRow("about zh") << "zh"
                                  << "关于"
                                  << "关于"
                                  << QStringList{"Veldrin", "1.0.0", "这是阔梵专用秘密解密程序", "查看许可",
                                                 "关闭"};
    }

    // What a screen reader is given: the application lists the dialog as a dialog named by its
    // title, and the dialog's parts carry its texts (each one begins a part's name).
    void dialogsReachAScreenReader()
    {
        QFETCH(QString, locale);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QStringList, texts);

        _language->setLocale(QLocale(locale));
        QMenu *menu = openMenu("helpMenuButton");
        QVERIFY(menu);
        clickItem(menu, item(menu, label));
        QTRY_COMPARE(openDialogs().size(), 1);
        PopupDialog *dialog = openDialogs().first();

        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        QVERIFY(application);
        QCOMPARE(application->role(), QAccessible::Application);
        QAccessibleInterface *listed = nullptr;
        for (int i = 0; i < application->childCount(); ++i)
            if (QAccessibleInterface *child = application->child(i); child && child->object() == dialog)
                listed = child;
        QVERIFY2(listed, "the dialog is not among the application's windows");
        QCOMPARE(listed->role(), QAccessible::Dialog);
        QCOMPARE(listed->text(QAccessible::Name), title);
        QVERIFY(!listed->state().invisible);

        // Every text, as the parts name them. The About box fills in its texts a moment after it
        // shows, and on a busy machine later still, so they are waited for.
        const auto partNames = [listed] {
            QStringList names;
            QList<QAccessibleInterface *> pending{listed};
            while (!pending.isEmpty()) {
                QAccessibleInterface *part = pending.takeFirst();
                for (int i = 0; i < part->childCount(); ++i) {
                    QAccessibleInterface *child = part->child(i);
                    if (child && !child->state().invisible) {
                        names << child->text(QAccessible::Name);
                        pending << child;
                    }
                }
            }
            return names;
        };
        const auto missing = [&] {
            const QStringList names = partNames();
            for (const QString &text : texts) {
                if (std::none_of(names.cbegin(), names.cend(),
                                 [&text](const QString &name) { return name.startsWith(text); }))
                    return text + QStringLiteral(" not among: ") + names.join(QStringLiteral(" | "));
            }
            return QString();
        };
        QTRY_COMPARE(missing(), QString());
    }

    void dialogTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        QTest::newRow("manual en")
            << "en"
            << "helpMenuButton"
            << "Manual"
            << "User Guide"
            << "Decryption Tool Instructions:\n\n1. Collect key fragments from each friend\n"
               "2. Fill in at least 3 key fragments (for example, with 5 friends as "
               "trustees)\n3. Click to reconstruct the key\n4. Select the encrypted "
               "secret file and fill in the MD5 value (Secret ID)\n5. Click the decrypt "
               "button";
        // In Chinese the menu item and the guide's title read the same.
        QTest::newRow("manual zh") << "zh"
                                   << "helpMenuButton"
                                   << "使用说明"
                                   << "使用说明"
                                   << "解密工具使用步骤：\n\n1. 凑齐每个好友手上的密钥分片\n"
                                      "2. 至少填写3个以上密钥分片（以5个好友托管为例）\n3. 点击重组密钥\n"
                                      "4. 选择托管的加密后的秘密文件并填写MD5值（秘密ID）\n5. 点击解密按钮";
    }

    void dialogTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, buttonName);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, text);

        _language->setLocale(QLocale(locale));
        QMenu *menu = openMenu(buttonName);
        QVERIFY(menu);
        clickItem(menu, item(menu, label));
        QTRY_COMPARE(openDialogs().size(), 1);
        PopupDialog *dialog = openDialogs().first();
        auto *titleLabel = dialog->findChild<QLabel *>("popupDialogTitle");
        auto *textLabel = dialog->findChild<QLabel *>("popupDialogText");
        QVERIFY(titleLabel && textLabel);
        QCOMPARE(titleLabel->text(), title);
        QCOMPARE(textLabel->text(), text);
        QVERIFY(titleLabel->isVisible() && textLabel->isVisible());
    }

    void manualShowsTheGuideSections_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("headings");

        QTest::newRow("zh") << "zh" << QStringList{"5. 提示信息的含义和处理方法", "6. 密钥测试工具"};
        QTest::newRow("en") << "en"
                            << QStringList{"5. What each message means and what to do",
                                           "6. The Key Test Tool"};
    }

    // Under the five steps, the user guide's sections on the messages and on the Key Test Tool, each
    // whole and as the guide of the window's language has it, which the zip's 使用说明.txt is made of.
    void manualShowsTheGuideSections()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, headings);

        PopupDialog *dialog = openManual(locale);
        QVERIFY(dialog);
        const QString guide = QString::fromUtf8(
            readFile(QStringLiteral(VELDRIN_WINDOWS_PACKAGING_DIR "/guide-%1.txt").arg(locale)));
        QVERIFY(!guide.isEmpty());

        int above = findWidget<QLabel>(dialog, "popupDialogText")->mapTo(dialog, QPoint()).y();
        for (const QString &heading : headings) {
            const int number = heading.section(u'.', 0, 0).toInt();
            auto *headingLabel =
                findWidget<QLabel>(dialog, QStringLiteral("guideSection%1HeadingLabel").arg(number));
            auto *body = findWidget<QLabel>(dialog, QStringLiteral("guideSection%1Label").arg(number));
            QCOMPARE(headingLabel->text(), heading);
            QVERIFY(!body->text().isEmpty());
            // All of it: from under the heading's line of "-" to the next section's heading.
            const QRegularExpression whole(
                QStringLiteral("\\n") + QRegularExpression::escape(heading) + QStringLiteral("\\n-+\\n+") +
                QRegularExpression::escape(body->text()) + QStringLiteral("\\n\\n+%1\\. ").arg(number + 1));
            QVERIFY2(whole.match(guide).hasMatch(),
                     qPrintable(
                         QStringLiteral("section %1 is not as guide-%2.txt has it").arg(number).arg(locale)));
            // In the guide's order, below the steps.
            const int headingTop = headingLabel->mapTo(dialog, QPoint()).y();
            const int bodyTop = body->mapTo(dialog, QPoint()).y();
            QVERIFY(above < headingTop && headingTop < bodyTop);
            above = bodyTop;
            QVERIFY(headingLabel->isVisibleTo(dialog) && body->isVisibleTo(dialog));
        }
    }

    void manualClosesWithItsButton_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<Press>("press");

        for (const auto &[locale, closeText] : {std::pair{"zh", "关闭"}, std::pair{"en", "Close"}}) {
            QTest::addRow("%s click", locale) << locale << closeText << Press::Click;
            QTest::addRow("%s return", locale) << locale << closeText << Press::Return;
            QTest::addRow("%s space", locale) << locale << closeText << Press::Space;
        }
    }

    // Close closes the manual, by a click or from the keyboard, which Tab takes to it; the window
    // gets the keyboard back in the field that had it.
    void manualClosesWithItsButton()
    {
        QFETCH(QString, locale);
        QFETCH(QString, closeText);
        QFETCH(Press, press);

        auto *field = new QLineEdit(_window.get());
        _window->layout()->addWidget(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QPointer<PopupDialog> dialog = openManual(locale);
        QVERIFY(dialog);
        auto *close = findWidget<QPushButton>(dialog, "userGuideCloseButton");
        QCOMPARE(close->text(), closeText);
        QVERIFY(close->isVisible());

        if (press == Press::Click) {
            clickThroughWindow(close, close->rect().center());
        } else {
            for (int tabs = 0; tabs < 4 && !close->hasFocus(); ++tabs)
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
            QVERIFY(close->hasFocus());
            QTest::keyClick(dialog->windowHandle(), press == Press::Return ? Qt::Key_Return : Qt::Key_Space);
        }
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(QApplication::activeWindow(), _window.get());
        QTRY_VERIFY(field->hasFocus());
    }

    void manualFitsTheScreen_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    // The manual lies on the screen with its Close button, and the guide, longer than any screen is
    // tall, scrolls to its end within it. CTest runs this once more on a 1366x768 screen at 150 %.
    void manualFitsTheScreen()
    {
        QFETCH(QString, locale);

        PopupDialog *dialog = openManual(locale);
        QVERIFY(dialog);
        const QRect available = dialog->screen()->availableGeometry();
        QVERIFY2(available.contains(dialog->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                .arg(dialog->width())
                                .arg(dialog->height())
                                .arg(dialog->x())
                                .arg(dialog->y())
                                .arg(available.width())
                                .arg(available.height())));
        auto *close = findWidget<QPushButton>(dialog, "userGuideCloseButton");
        QVERIFY(close->isVisible());
        QVERIFY(dialog->rect().contains(QRect(close->mapTo(dialog, QPoint()), close->size())));

        auto *scroll = findWidget<QScrollArea>(dialog, "userGuideScrollArea");
        QScrollBar *bar = scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Never wider than what shows: the lines wrap rather than run out of sight.
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        bar->setValue(bar->maximum());
        auto *last = findWidget<QLabel>(dialog, "guideSection6Label");
        QVERIFY(last->mapTo(scroll->viewport(), QPoint(0, last->height())).y() <=
                scroll->viewport()->height());
    }

    // Tab reaches the buttons, a click does not move the focus out of the field the user is in.
    void buttonsTakeFocusFromTabOnly()
    {
        auto *field = new QLineEdit(_window.get());
        _window->layout()->addWidget(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QPointer<QMenu> menu = openMenu("fileMenuButton");
        QVERIFY(menu);
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(field->hasFocus());

        for (const char *name : {"fileMenuButton", "toolsMenuButton", "languageMenuButton", "helpMenuButton"})
            QCOMPARE(button(name)->focusPolicy(), Qt::TabFocus);
        QWidget::setTabOrder(field, button("fileMenuButton"));
        pressKey(Qt::Key_Tab);
        QVERIFY(button("fileMenuButton")->hasFocus());
        pressKey(Qt::Key_Tab);
        QVERIFY(button("toolsMenuButton")->hasFocus());
    }

    void focusedButtonShowsAFrame_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    // The flat face gets a frame in the primary colour while it has the focus, and only then.
    void focusedButtonShowsAFrame()
    {
        QFETCH(QString, locale);
        _language->setLocale(QLocale(locale));
        QToolButton *tools = button("toolsMenuButton");
        QTRY_VERIFY(tools->isVisible());
        const auto framePixels = [tools] {
            const QImage face = tools->grab().toImage();
            int count = 0;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    count += face.pixelColor(x, y) == QColor(0x21, 0x96, 0xF3);
            return count;
        };
        QCOMPARE(framePixels(), 0);
        tools->setFocus(Qt::TabFocusReason);
        QVERIFY(tools->hasFocus());
        // All round the face: at least its two long sides.
        QVERIFY2(framePixels() >= 2 * (tools->width() - 12), qPrintable(QString::number(framePixels())));
        button("fileMenuButton")->setFocus(Qt::TabFocusReason);
        QCOMPARE(framePixels(), 0);
    }

    // Space or Return on a focused button opens its menu on the first item; Return there chooses
    // it, and the action waits until the menu is gone, as a click's does.
    void keyboardChoiceRunsAfterTheMenuCloses_data()
    {
        QTest::addColumn<Qt::Key>("openKey");
        QTest::newRow("space") << Qt::Key_Space;
        QTest::newRow("return") << Qt::Key_Return;
        QTest::newRow("enter") << Qt::Key_Enter;
    }

    void keyboardChoiceRunsAfterTheMenuCloses()
    {
        QFETCH(Qt::Key, openKey);
        QToolButton *file = button("fileMenuButton");
        file->setFocus(Qt::TabFocusReason);
        pressKey(openKey);
        QMenu *menu = menuOf(file);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("打开加密文件..."));

        ChoiceMoments moments;
        QObject watch;
        watchChoice(menu, menu->activeAction(), &watch, moments);
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(moments.closings, 1);
        QTRY_COMPARE(_selectFileCalls, 1);
        QCOMPARE(moments.triggers, 1);
        QVERIFY(!moments.ranBeforeClosing);
        QVERIFY(!moments.ranWithinTrigger);
        QVERIFY(!_menuVisibleWhenActionRan);
        QVERIFY(!menu->isVisible());
        QTRY_VERIFY(file->hasFocus());
    }

    // A new language replaces the buttons; the focus stays on the same menu and Tab keeps its order.
    void rebuildKeepsTheFocusedMenuAndTheTabOrder()
    {
        auto *field = new QLineEdit(_window.get());
        _window->layout()->addWidget(field);
        QWidget::setTabOrder(button("helpMenuButton"), field);
        const QPointer<QToolButton> oldLanguage = button("languageMenuButton");
        oldLanguage->setFocus(Qt::TabFocusReason);

        _language->setLocale(QLocale("en"));
        QVERIFY(!oldLanguage);
        QToolButton *language = button("languageMenuButton");
        QCOMPARE(language->text(), QStringLiteral("Language(L)"));
        QTRY_VERIFY(language->hasFocus());
        pressKey(Qt::Key_Tab);
        QVERIFY(button("helpMenuButton")->hasFocus());
        pressKey(Qt::Key_Tab);
        QVERIFY(field->hasFocus());
        for (int step = 0; step < 4; ++step)
            pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(button("fileMenuButton")->hasFocus());
    }

    void titlesFollowTheLanguage()
    {
        _language->setLocale(QLocale("en"));
        QCOMPARE(button("helpMenuButton")->text(), "Help(H)");
        _language->setLocale(QLocale("zh"));
        QCOMPARE(button("helpMenuButton")->text(), "帮助(H)");
        QCOMPARE(_bar->findChildren<QToolButton *>().size(), 4);
        QCOMPARE(_bar->findChildren<QMenu *>().size(), 4);
    }
};

QTEST_MAIN(TestMenuBar)
#include "test_custom_menu_bar.moc"
