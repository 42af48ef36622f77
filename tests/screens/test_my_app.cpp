#include "controllers/language_controller.h"
#include "screens/my_app.h"
#include "screens/startup.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QtTest>

#include <memory>

// Start-up and the frame: the window options, the look, and the language that reaches the
// toolkit's own texts as well as the program's.
class TestMyApp : public QObject
{
    Q_OBJECT

private:
    static QString toolkitCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
    static QString toolkitCopy() { return QCoreApplication::translate("QLineEdit", "&Copy"); }

private slots:
    void initTestCase() { prepareApplication(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    void firstFrameIsChineseAt800x600Centred()
    {
        LanguageController language;
        MyApp frame(&language);
        applyWindowOptions(frame);
        showWindow(frame);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QCOMPARE(frame.size(), QSize(800, 600));
        QCOMPARE(frame.minimumSize(), QSize(600, 400));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Veldrin"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Veldrin"));
        const QRect available = frame.screen()->availableGeometry();
        // The platform may nudge the frame to keep its border on a screen as small as the window.
        QVERIFY((frame.geometry().center() - available.center()).manhattanLength() <= 4);
        QCOMPARE(findWidget<QLabel>(&frame, "keyFragmentsHeadingLabel")->text(), QStringLiteral("密钥分片"));
        QVERIFY(!frame.testAttribute(Qt::WA_TranslucentBackground));
    }

    // Centred on the screen under the pointer, before the platform has any say.
    void windowOptionsCentreOnPointerScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCursor::setPos(screen, screen->geometry().center());
        QWidget window;
        applyWindowOptions(window);
        QCOMPARE(window.geometry().center(), screen->availableGeometry().center());
        QCOMPARE(window.size(), QSize(800, 600));
    }

    void cannotShrinkBelowMinimum_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("both too small") << QSize(300, 200) << QSize(600, 400);
        QTest::newRow("too narrow") << QSize(500, 700) << QSize(600, 700);
        QTest::newRow("at the minimum") << QSize(600, 400) << QSize(600, 400);
        QTest::newRow("larger") << QSize(1000, 700) << QSize(1000, 700);
    }

    void cannotShrinkBelowMinimum()
    {
        QFETCH(QSize, asked);
        QFETCH(QSize, expected);
        LanguageController language;
        MyApp frame(&language);
        applyWindowOptions(frame);
        showWindow(frame);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.resize(asked);
        QTRY_COMPARE(frame.size(), expected);
    }

    // A maximised or full-screen state from before is undone, so the window opens at its own size.
    void windowOptionsLeaveMaximisedState()
    {
        QWidget window;
        window.setWindowState(Qt::WindowMaximized);
        applyWindowOptions(window);
        QVERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)));
        QCOMPARE(window.size(), QSize(800, 600));
    }

    void lookStaysLight()
    {
        const QPalette palette = QApplication::palette();
        QVERIFY(palette.color(QPalette::Window).lightness() > 230);
        QCOMPARE(palette.color(QPalette::Base), QColor(Qt::white));
        QVERIFY(palette.color(QPalette::Text).lightness() < 30);
        QCOMPARE(palette.color(QPalette::Highlight), QColor(0x21, 0x96, 0xF3));
        // Every size of the padlock is there and loads without an image plugin.
        const QIcon icon = QApplication::windowIcon();
        QCOMPARE(icon.availableSizes().size(), 8);
        for (const QSize &size : icon.availableSizes())
            QCOMPARE(icon.pixmap(size).deviceIndependentSize().toSize(), size);
    }

    void toolkitTextsFollowLanguage()
    {
        const QString englishCancel = toolkitCancel();
        const QString englishCopy = toolkitCopy();
        QCOMPARE(englishCancel, QStringLiteral("Cancel"));

        LanguageController language;
        {
            MyApp frame(&language);
            QCOMPARE(toolkitCancel(), QStringLiteral("取消"));
            QVERIFY2(toolkitCopy() != englishCopy, "qtbase_zh_CN.qm has no QLineEdit texts");

            language.setLocale(QLocale(QLocale::English));
            QCOMPARE(toolkitCancel(), englishCancel);
            QCOMPARE(frame.locale().language(), QLocale::English);

            language.setLocale(QLocale(QLocale::Chinese));
            language.setLocale(QLocale(QLocale::Chinese));
            QCOMPARE(toolkitCancel(), QStringLiteral("取消"));
            QCOMPARE(frame.locale().language(), QLocale::Chinese);
        }
        // The frame takes its translation with it.
        QCOMPARE(toolkitCancel(), englishCancel);
    }
};

QTEST_MAIN(TestMyApp)
#include "test_my_app.moc"
