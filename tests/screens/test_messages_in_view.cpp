// Every message the window gives comes into view, on the screens and at the scales the program's
// users have. CTest runs this suite once for each screen (VELDRIN_TEST_SCREEN, "1366x768@1.5"): the
// screen is the offscreen platform's, of that size, with Qt's scale factor, so the window is placed
// and laid out as the program places it there.

#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "program_window.h"
#include "sample_letter.h"
#include "widgets/transient_notice.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

enum class Step {
    StartWithoutKey,   // 开始解密 pressed before anything else
    StartWithoutFile,  // the key restored, no file chosen
    Restored,          // the key restored: the next steps come into view
    Decrypted,         // with the MD5 value typed: the success and the verdict
    WrongKey,          // the key does not open the file: the error with its cause and its button
    RestorationFailed, // a share missing: the error box, clear of the red notice
    Md5Incomplete,     // a decryption with part of the MD5 value: its verdict
};

} // namespace

class TestMessagesInView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SampleLetter> _letter;
    std::unique_ptr<ProgramWindow> _window;

    QScrollArea *scrollArea() const { return _window->find<QScrollArea>("cardsScrollArea"); }

    // The widget's whole rectangle inside the part of the cards' area that nothing covers.
    bool inView(const char *name) const
    {
        QWidget *viewport = scrollArea()->viewport();
        QWidget *widget = _window->find<QWidget>(QString::fromLatin1(name));
        int bottom = viewport->height();
        for (const TransientNotice *notice : _window->frame().findChildren<TransientNotice *>())
            if (notice->isVisible())
                bottom = qMin(bottom, viewport->mapFrom(&_window->frame(), notice->pos()).y());
        const QRect area(widget->mapTo(viewport, QPoint()), widget->size());
        return widget->isVisible() && area.top() >= 0 && area.bottom() < bottom;
    }

    // A heading or a button that the top edge of the cards' area cuts, as if half under the menu
    // bar; empty when there is none.
    QString cutAtTop() const
    {
        QWidget *viewport = scrollArea()->viewport();
        for (const QWidget *widget : scrollArea()->widget()->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<const QLabel *>(widget);
            const auto *button = qobject_cast<const QPushButton *>(widget);
            if (!((label && label->property("heading").toBool()) || button) || !widget->isVisible())
                continue;
            const int top = widget->mapTo(viewport, QPoint()).y();
            if (top < 0 && top + widget->height() > 0)
                return label ? label->text() : button->objectName();
        }
        return {};
    }

    // The window has done what it does after a step: the view stays where it is.
    bool settled() const
    {
        QScrollBar *bar = scrollArea()->verticalScrollBar();
        for (int tries = 0; tries < 100; ++tries) {
            const int before = bar->value();
            QTest::qWait(50);
            if (bar->value() == before)
                return true;
        }
        return false;
    }

    void restoreKey(int shares = 3) const
    {
        for (int i = 0; i < shares; ++i)
            _window->typeShare(i + 1, _letter->shares().at(i));
        pressVisibly("restoreKeyButton");
    }

    // The user scrolls to a button before pressing it.
    void pressVisibly(const char *name) const
    {
        auto *button = _window->find<QPushButton>(QString::fromLatin1(name));
        scrollArea()->ensureWidgetVisible(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void decrypt(const QString &md5) const
    {
        _window->chooseFile(_letter->encryptedFile());
        QTest::keyClicks(_window->find<QLineEdit>("md5Field"), md5);
        pressVisibly("startDecryptionButton");
        QTRY_VERIFY(!_window->controller()->isDecrypting());
    }

private slots:
    void initTestCase()
    {
        ProgramWindow::prepareApplication();
        std::printf("screen %s, the window %dx%d\n", qgetenv("VELDRIN_TEST_SCREEN").constData(),
                    ProgramWindow().frame().width(), ProgramWindow().frame().height());
    }

    void init()
    {
        _letter = std::make_unique<SampleLetter>();
        QVERIFY(_letter->isValid());
        _window = std::make_unique<ProgramWindow>();
        QVERIFY(_window->show());
    }

    void cleanup()
    {
        _window.reset();
        _letter.reset();
    }

    void messageInView_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Step>("step");
        // The widgets that must be whole in view afterwards.
        QTest::addColumn<QStringList>("shown");
        for (const char *code : {"zh", "en"}) {
            const auto row = [code](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", code, name) << QString::fromLatin1(code);
            };
            row("start without a key")
                << Step::StartWithoutKey
                << QStringList{"errorMessageLabel", "errorLineLabel", "startDecryptionButton"};
            row("start without a file")
                << Step::StartWithoutFile
                << QStringList{"errorMessageLabel", "errorLineLabel", "startDecryptionButton"};
            row("key restored") << Step::Restored << QStringList{"startDecryptionButton"};
            row("decrypted") << Step::Decrypted
                             << QStringList{"successMessageLabel", "showInFolderButton",
                                            "startDecryptionButton"};
            row("wrong key") << Step::WrongKey
                             << QStringList{"errorMessageLabel", "findWrongShareAfterDecryptionButton",
                                            "errorLineLabel"};
            row("restoration failed") << Step::RestorationFailed << QStringList{"errorMessageLabel"};
            row("MD5 incomplete") << Step::Md5Incomplete << QStringList{"md5VerdictLabel"};
        }
    }

    void messageInView()
    {
        QFETCH(QString, code);
        QFETCH(Step, step);
        QFETCH(QStringList, shown);
        _window->language().setLocale(QLocale(code));
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(SampleLetter::plaintext, QCryptographicHash::Md5).toHex());

        switch (step) {
        case Step::StartWithoutKey:
            pressVisibly("startDecryptionButton");
            break;
        case Step::StartWithoutFile:
            restoreKey();
            pressVisibly("startDecryptionButton");
            break;
        case Step::Restored:
            restoreKey();
            break;
        case Step::Decrypted:
            restoreKey();
            decrypt(md5);
            break;
        case Step::WrongKey:
            QVERIFY(EncryptedFileWriter::writeFile(_letter->encryptedFile(), QByteArray(48, '\x07')));
            restoreKey();
            decrypt({});
            break;
        case Step::RestorationFailed:
            restoreKey(2);
            break;
        case Step::Md5Incomplete:
            restoreKey();
            decrypt(md5.left(20));
            break;
        }

        // Once the view has settled: nothing later moves the message out again.
        QVERIFY(settled());
        for (const QString &name : shown)
            QVERIFY2(inView(qPrintable(name)), qPrintable(name));
        // At the very end of the column no scrolling can take it out of the way.
        QScrollBar *bar = scrollArea()->verticalScrollBar();
        if (bar->value() < bar->maximum())
            QCOMPARE(cutAtTop(), QString());
    }

    // The same message said again, after the user has scrolled away, comes back into view: the
    // press is answered even though nothing new is said.
    void sameMessageAgainComesBack()
    {
        pressVisibly("startDecryptionButton");
        QVERIFY(settled());
        QVERIFY(inView("errorMessageLabel"));
        scrollArea()->verticalScrollBar()->setValue(0);
        if (inView("errorMessageLabel"))
            QSKIP("the whole column fits this screen: there is nowhere to scroll away to");
        QTest::mouseClick(_window->find<QPushButton>("startDecryptionButton"), Qt::LeftButton);
        QTRY_VERIFY(inView("errorMessageLabel"));
    }

    // Switching the language says nothing new: the view stays where the user left it.
    void languageSwitchDoesNotScroll()
    {
        pressVisibly("startDecryptionButton");
        QVERIFY(settled());
        QScrollBar *bar = scrollArea()->verticalScrollBar();
        bar->setValue(0);
        _window->language().setLocale(QLocale(QStringLiteral("en")));
        QVERIFY(settled());
        QCOMPARE(bar->value(), 0);
    }
};

// The screen is the platform's, so it is set before the application is made: a configuration of
// the offscreen platform in a folder under the working one (a relative path, since the platform's
// arguments are separated by colons, which a Windows path has).
int main(int argc, char *argv[])
{
    const QString screen = qEnvironmentVariable("VELDRIN_TEST_SCREEN", QStringLiteral("1366x768@1.5"));
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral(R"(^(\d+)x(\d+)@([\d.]+)$)")).match(screen);
    if (!parts.hasMatch())
        qFatal("VELDRIN_TEST_SCREEN should read like 1366x768@1.5");
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/screen-XXXXXX"));
    QFile config(folder.filePath(QStringLiteral("screen.json")));
    if (!folder.isValid() || !config.open(QIODevice::WriteOnly) ||
        config.write(QStringLiteral(R"({"screens": [{"name": "screen", "width": %1, "height": %2}]})")
                         .arg(parts.captured(1), parts.captured(2))
                         .toUtf8()) < 0)
        qFatal("cannot write the screen's configuration");
    config.close();
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" + QDir::current().relativeFilePath(config.fileName()).toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", parts.captured(3).toLatin1());
    qputenv("VELDRIN_TEST_SCREEN", screen.toLatin1());

    QApplication app(argc, argv);
    TestMessagesInView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_messages_in_view.moc"
