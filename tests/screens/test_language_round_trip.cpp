#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "program_window.h"
#include "screens/home_screen.h"
#include "screens/home_screen_content.h"
#include "widgets/file_dialog.h"
#include "widgets/outlined_text_field.h"
#include "widgets/wrapping_label.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The Language menu of the real frame: every text follows at once, back and forth, while what the
// user typed stays exactly as typed.
class TestLanguageRoundTrip : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramWindow> _window;

    // Opens the menu behind the button and picks the item with the label, as a user would.
    void choose(const QString &buttonName, const QString &label)
    {
        QVERIFY2(_window->chooseMenuItem(buttonName, label),
                 qPrintable(buttonName + QStringLiteral(" / ") + label));
    }

    OutlinedTextField *shareField(int number) const
    {
        return _window->find<OutlinedTextField>(QStringLiteral("keyFragmentField%1").arg(number));
    }

    // The texts the frame shows that come from the catalogue, one of each kind of place.
    QStringList shownTexts() const
    {
        return {
            _window->find<QToolButton>("fileMenuButton")->text(),
            _window->find<QToolButton>("toolsMenuButton")->text(),
            _window->find<QToolButton>("languageMenuButton")->text(),
            _window->find<QToolButton>("helpMenuButton")->text(),
            _window->find<QLabel>("keyFragmentsHeadingLabel")->text(),
            shareField(1)->labelText(),
            shareField(3)->labelText(),
            _window->find<QPushButton>("restoreKeyButton")->text(),
            _window->find<QLabel>("encryptedFileHeadingLabel")->text(),
            _window->find<QPushButton>("selectFileButton")->text(),
            _window->find<QPushButton>("startDecryptionButton")->text(),
        };
    }

    static QStringList expectedTexts(const char *language)
    {
        const auto l10n = lookupAppLocalizations(QLocale(language));
        return {
            l10n->fileMenu(),      l10n->toolsMenu(),    l10n->languageMenu(),    l10n->helpMenu(),
            l10n->keyFragments(),  l10n->keyFragment(1), l10n->keyFragment(3),    l10n->restoreKeyButton(),
            l10n->encryptedFile(), l10n->selectFile(),   l10n->startDecryption(),
        };
    }

private slots:
    void initTestCase() { ProgramWindow::prepareApplication(); }

    void init()
    {
        _window = std::make_unique<ProgramWindow>();
        QVERIFY(_window->show());
    }

    void cleanup() { _window.reset(); }

    void roundTripKeepsWhatWasTyped()
    {
        const QStringList typed{"1-8f3a|2-77c1", "3-00ff|4-abc", "half a share"};
        for (int i = 0; i < typed.size(); ++i)
            QTest::keyClicks(shareField(i + 1), typed[i]);
        QTest::keyClicks(_window->find<OutlinedTextField>("md5Field"), "9e107d9d372bb6826bd81d3542a419d6");

        QCOMPARE(shownTexts(), expectedTexts("zh"));
        const struct
        {
            const char *item;
            const char *language;
        } steps[] = {{"English", "en"}, {"English", "en"}, {"中文", "zh"}, {"中文", "zh"}, {"English", "en"}};
        for (const auto &step : steps) {
            QSignalSpy languageChanged(&_window->language(), &LanguageController::changed);
            choose("languageMenuButton", QString::fromUtf8(step.item));
            // Every choice reaches the controller, the language already shown too (and rebuilds the
            // bar then as well): the next step starts only after it did.
            QTRY_COMPARE(languageChanged.count(), 1);
            QTRY_COMPARE(shownTexts(), expectedTexts(step.language));
            QCOMPARE(_window->language().locale().language(), QLocale(step.language).language());
            for (int i = 0; i < typed.size(); ++i)
                QCOMPARE(shareField(i + 1)->text(), typed[i]);
            QCOMPARE(_window->find<OutlinedTextField>("md5Field")->text(),
                     "9e107d9d372bb6826bd81d3542a419d6");
        }
    }

    // The File menu's first item runs the same file selection as the screen's own button.
    void openEncryptedFileRunsTheScreensFileSelection()
    {
        int asked = 0;
        _window->frame().homeScreen()->content()->fileDialog()->setStandIn([&asked](const auto &chosen) {
            ++asked;
            chosen("/data/letter.txt.enc");
        });
        choose("fileMenuButton", "打开加密文件...");
        QTRY_COMPARE(asked, 1);
        // Shown and kept as the system writes paths (backslashes on Windows).
        const QString shown = QDir::toNativeSeparators("/data/letter.txt.enc");
        QCOMPARE(_window->frame().homeScreen()->controller()->filePath(), std::optional<QString>(shown));
        QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->text(), shown);
    }
};

QTEST_MAIN(TestLanguageRoundTrip)
#include "test_language_round_trip.moc"
