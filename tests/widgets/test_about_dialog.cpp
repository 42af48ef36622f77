#include "l10n/app_localizations.h"
#include "widget_lookup.h"
#include "widgets/about_dialog.h"
#include "widgets/busy_indicator.h"
#include "widgets/licenses_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QtTest>

// How a button is pressed.
enum class Press { Click, Return, Space };
Q_DECLARE_METATYPE(Press)

// The About box with a version that the test hands over late, never, or at once.
class TestAboutDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<QPromise<QString>> _version;
    QFuture<QString> _versionAsked; // what the box was handed

    // Opens the box over the window in the given language; the version comes when the test says.
    QPointer<AboutDialog> openAbout(const QString &language)
    {
        const QLocale locale(language);
        auto *dialog = new AboutDialog(
            *lookupAppLocalizations(locale), locale,
            [this] {
                _version->start();
                _versionAsked = _version->future();
                return _versionAsked;
            },
            _window.get());
        dialog->present();
        return dialog;
    }

    // The licences, opened from the About box in the language; null if they never come.
    LicensesDialog *openLicences(const QString &language)
    {
        const QPointer<AboutDialog> about = openAbout(language);
        answer("1.0.0");
        if (!QTest::qWaitFor(
                [&about] { return about && about->findChild<QPushButton *>("aboutLicensesButton"); }))
            return nullptr;
        QTest::mouseClick(about->findChild<QPushButton *>("aboutLicensesButton"), Qt::LeftButton);
        const auto licences = [] { return qobject_cast<LicensesDialog *>(QApplication::activeWindow()); };
        return QTest::qWaitFor([&licences] { return licences() != nullptr; }) ? licences() : nullptr;
    }

    void answer(const QString &version)
    {
        _version->addResult(version);
        _version->finish();
    }

    static QString text(QWidget *dialog, const char *name)
    {
        return findWidget<QLabel>(dialog, name)->text();
    }

    static bool showsOnlyTheBusyIndicator(AboutDialog *dialog)
    {
        auto *busy = dialog->findChild<BusyIndicator *>();
        return dialog->isWaitingForVersion() && busy && busy->isVisible() && busy->isSpinning() &&
               dialog->findChildren<QLabel *>().size() ==
                   dialog->findChildren<QLabel *>("popupDialogTitle").size() &&
               !findWidget<QLabel>(dialog, "popupDialogTitle")->isVisible() &&
               dialog->findChildren<QPushButton *>().isEmpty();
    }

    // The box hears from its version source through posted events. A watcher of the same future set
    // up now hears all there is so far after it: once that watcher has heard it, so has the box,
    // and a box still waiting got no version. No fixed wait.
    void letTheBoxHearItsVersionSource() const
    {
        QFutureWatcher<QString> later;
        bool heard = false;
        const auto last =
            _versionAsked.isFinished() ? &QFutureWatcherBase::finished : &QFutureWatcherBase::started;
        connect(&later, last, &later, [&heard] { heard = true; });
        later.setFuture(_versionAsked);
        QTRY_VERIFY(heard);
    }

    // Among the application's windows for a screen reader, as a dialog with that name.
    static bool listedAsDialog(QWidget *dialog, const QString &name)
    {
        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; application && i < application->childCount(); ++i)
            if (QAccessibleInterface *child = application->child(i); child && child->object() == dialog)
                return child->role() == QAccessible::Dialog && child->text(QAccessible::Name) == name;
        return false;
    }

    void clickOutside()
    {
        const QPoint outside(5, _window->height() - 5);
        QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, outside);
    }

private slots:
    void init()
    {
        _version = std::make_unique<QPromise<QString>>();
        _versionAsked = {};
        _window = std::make_unique<QWidget>();
        _window->resize(800, 600);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<PopupDialog *>(widget))
                delete widget;
        _window.reset();
        _version.reset();
    }

    void busyUntilTheVersionComes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<QString>("licensesText");

        const QString address = officialWebsiteAddress();
        QTest::newRow("en")
            << "en"
            << "This is a dedicated decryption tool for Quorvane. For maximum security, please "
               "disconnect from the internet while operating."
            << "Quorvane Official Website: " + address << "Close"
            << "View licenses";
        QTest::newRow("zh") << "zh"
                            << "这是阔梵专用秘密解密程序，如果您对安全有极高要求，请拔下网线操作。"
                            << "阔梵官方网站：" + address << "关闭"
                            << "查看许可";
    }

    void busyUntilTheVersionComes()
    {
        QFETCH(QString, language);
        QFETCH(QString, description);
        QFETCH(QString, website);
        QFETCH(QString, closeText);
        QFETCH(QString, licensesText);

        QPointer<AboutDialog> dialog = openAbout(language);
        QTRY_VERIFY(dialog->isVisible());
        letTheBoxHearItsVersionSource();
        QVERIFY(showsOnlyTheBusyIndicator(dialog));

        answer("7.8.9-rc1");
        QTRY_VERIFY(!dialog->isWaitingForVersion());
        QVERIFY(!dialog->findChild<BusyIndicator *>());
        QCOMPARE(text(dialog, "aboutAppName"), "Veldrin");
        QCOMPARE(text(dialog, "aboutVersion"), "7.8.9-rc1");
        QCOMPARE(text(dialog, "aboutDescription"), description);
        QCOMPARE(text(dialog, "aboutWebsite"), website);
        QVERIFY(findWidget<QLabel>(dialog, "aboutWebsite")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
        QVERIFY(!findWidget<QLabel>(dialog, "aboutIcon")->pixmap().isNull());

        auto *close = findWidget<QPushButton>(dialog, "aboutCloseButton");
        auto *licenses = findWidget<QPushButton>(dialog, "aboutLicensesButton");
        QVERIFY(close && licenses);
        QCOMPARE(close->text(), closeText);
        QCOMPARE(licenses->text(), licensesText);
        // The box grew around its content and is still in the middle of the window.
        QTRY_VERIFY(qAbs(dialog->geometry().center().x() - _window->frameGeometry().center().x()) <= 1);
        QTRY_VERIFY(qAbs(dialog->geometry().center().y() - _window->frameGeometry().center().y()) <= 1);
        QVERIFY(dialog->isVisible());
    }

    // With no answer the box spins on until a click outside closes it; a late answer then finds
    // nothing to fill.
    void withheldVersionKeepsSpinning()
    {
        QPointer<AboutDialog> dialog = openAbout("en");
        QTRY_VERIFY(dialog->isVisible());
        letTheBoxHearItsVersionSource();
        QVERIFY(showsOnlyTheBusyIndicator(dialog));
        // A screen reader names the box while it waits.
        QVERIFY(listedAsDialog(dialog, "About"));

        clickOutside();
        QTRY_VERIFY(!dialog);
        answer("1.2.3");
        // The answer is delivered to whatever still listens; the box is gone and takes none of it.
        letTheBoxHearItsVersionSource();
    }

    // A version source that gives up without a value is the same as one that never answers.
    void abandonedVersionKeepsSpinning()
    {
        QPointer<AboutDialog> dialog = openAbout("zh");
        QTRY_VERIFY(dialog->isVisible());
        _version.reset();
        QVERIFY(_versionAsked.isFinished() && _versionAsked.isCanceled());
        letTheBoxHearItsVersionSource();
        QVERIFY(showsOnlyTheBusyIndicator(dialog));
    }

    void closeControlClosesTheBox()
    {
        QPointer<AboutDialog> dialog = openAbout("en");
        answer("1.0.0");
        QTRY_VERIFY(dialog && dialog->findChild<QPushButton *>("aboutCloseButton"));
        QTest::mouseClick(dialog->findChild<QPushButton *>("aboutCloseButton"), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    // The program's own version source reads the version the application carries.
    void asksTheApplicationForItsVersion()
    {
        QCoreApplication::setApplicationVersion("4.5.6");
        QFuture<QString> version = AboutDialog::askApplicationVersion();
        QTRY_VERIFY(version.isFinished());
        QCOMPARE(version.result(), "4.5.6");
    }

    void licensesListEveryLibrary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en"
                            << "Licenses";
        QTest::newRow("zh") << "zh"
                            << "许可";
    }

    void licensesListEveryLibrary()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);

        LicensesDialog *licenses = openLicences(language);
        QVERIFY(licenses);
        QCOMPARE(text(licenses, "popupDialogTitle"), title);

        auto *libraries = findWidget<QListWidget>(licenses, "licenseLibraries");
        auto *licenseText = findWidget<QPlainTextEdit>(licenses, "licenseText");
        // The program's own licence first, then every library it ships with; veldrin.exe also
        // lists the code Qt bundles and the MinGW-w64 runtime, which it links in.
        QCOMPARE(libraries->count(), LicensesDialog::entries().size());
        const QList<QPair<QString, QStringList>> expected{
            {"Veldrin", {"Copyright 2026 Quorvane", "Apache License"}},
            {"Qt 6", {"GNU LESSER GENERAL PUBLIC LICENSE", "GNU GENERAL PUBLIC LICENSE"}},
            {"Qt's Chinese texts",
             {"qtbase_zh_CN.qm", "The Qt Company GPL Exception 1.0", "GNU GENERAL PUBLIC LICENSE"}},
            {"OpenSSL 3", {"The OpenSSL Project Authors", "Apache License"}},
        };
#if defined(Q_OS_WIN) && defined(QT_STATIC)
        QVERIFY(libraries->count() > expected.size());
        QVERIFY(!libraries->findItems("The MinGW-w64 runtime", Qt::MatchExactly).isEmpty());
#else
        QCOMPARE(libraries->count(), expected.size());
#endif
        for (int row = 0; row < expected.size(); ++row) {
            libraries->setCurrentRow(row);
            QCOMPARE(libraries->item(row)->text(), expected[row].first);
            for (const QString &phrase : expected[row].second)
                QVERIFY2(licenseText->toPlainText().contains(phrase), qPrintable(phrase));
            QVERIFY(licenseText->isReadOnly());
        }

        // The list took the box's place, and a click outside closes it like the other dialogs.
        const auto aboutBoxOpen = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.cbegin(), windows.cend(), [](QWidget *window) {
                return qobject_cast<AboutDialog *>(window) != nullptr;
            });
        };
        QTRY_VERIFY(!aboutBoxOpen());
        QPointer<LicensesDialog> guard(licenses);
        QVERIFY(listedAsDialog(licenses, title));
        clickOutside();
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(QApplication::activeWindow(), _window.get());
    }

    void licencesCloseWithTheirButton_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<Press>("press");

        for (const auto &[language, closeText] : {std::pair{"zh", "关闭"}, std::pair{"en", "Close"}}) {
            QTest::addRow("%s click", language) << language << closeText << Press::Click;
            QTest::addRow("%s return", language) << language << closeText << Press::Return;
            QTest::addRow("%s space", language) << language << closeText << Press::Space;
        }
    }

    // Close closes the licences, by a click or from the keyboard, which Tab takes to it past the
    // list and the text; the window gets the keyboard back in the field that had it.
    void licencesCloseWithTheirButton()
    {
        QFETCH(QString, language);
        QFETCH(QString, closeText);
        QFETCH(Press, press);

        auto *field = new QLineEdit(_window.get());
        field->show();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QPointer<LicensesDialog> licenses = openLicences(language);
        QVERIFY(licenses);
        auto *close = findWidget<QPushButton>(licenses, "licensesCloseButton");
        QCOMPARE(close->text(), closeText);
        QVERIFY(close->isVisible());

        if (press == Press::Click) {
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            for (int tabs = 0; tabs < 4 && !close->hasFocus(); ++tabs)
                QTest::keyClick(licenses->windowHandle(), Qt::Key_Tab);
            QVERIFY(close->hasFocus());
            QTest::keyClick(licenses->windowHandle(),
                            press == Press::Return ? Qt::Key_Return : Qt::Key_Space);
        }
        QTRY_VERIFY(!licenses);
        QTRY_COMPARE(QApplication::activeWindow(), _window.get());
        QTRY_VERIFY(field->hasFocus());
    }

    // The licences lie on the screen with their Close button. CTest runs this once more on a
    // 1366x768 screen at 150 %.
    void licencesFitTheScreen()
    {
        LicensesDialog *licenses = openLicences("en");
        QVERIFY(licenses);
        QVERIFY(licenses->screen()->availableGeometry().contains(licenses->frameGeometry()));
        auto *close = findWidget<QPushButton>(licenses, "licensesCloseButton");
        QVERIFY(close->isVisible());
        QVERIFY(licenses->rect().contains(QRect(close->mapTo(licenses, QPoint()), close->size())));
    }

    void everyLicenceTextIsBundled()
    {
        for (const LicensesDialog::Entry &entry : LicensesDialog::entries())
            for (const QString &path : entry.licenseFiles)
                QVERIFY2(QFile(path).size() > 100, qPrintable(path)); // a public-domain notice is short
    }
};

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
