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
#include <QWindow>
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

    // 800 x 600 unless the screen is too small for it with its frame, as the test's screen is (800
    // pixels wide, and the offscreen platform draws a frame of its own).
    static QSize startSize(const QWidget &window)
    {
        const QMargins frame = window.windowHandle()->frameMargins();
        return QSize(800, 600).boundedTo(window.screen()->availableGeometry().size().shrunkBy(frame));
    }

    // The whole window, frame and all, is on the screen and in its middle.
    static bool frameCentredOnScreen(const QWidget &window)
    {
        const QRect outer = window.geometry().marginsAdded(window.windowHandle()->frameMargins());
        const QRect available = window.screen()->availableGeometry();
        return available.contains(outer) && (outer.center() - available.center()).manhattanLength() <= 2;
    }

private slots:
    void initTestCase() { prepareApplication(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    void firstFrameIsChineseAt800x600Centred()
    {
        LanguageController language;
        MyApp frame(&language);
        applyWindowOptions(frame);
        showWindow(frame);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QCOMPARE(frame.size(), startSize(frame));
        QCOMPARE(frame.minimumSize(), QSize(600, 400));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Veldrin"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Veldrin"));
        QVERIFY(frameCentredOnScreen(frame));
        QCOMPARE(findWidget<QLabel>(&frame, "keyFragmentsHeadingLabel")->text(), QStringLiteral("密钥分片"));
        QVERIFY(!frame.testAttribute(Qt::WA_TranslucentBackground));
    }

    // Centred on the screen under the pointer, before the window is shown.
    void windowOptionsCentreOnPointerScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCursor::setPos(screen, screen->geometry().center());
        QWidget window;
        applyWindowOptions(window);
        QCOMPARE(window.screen(), screen);
        QVERIFY(frameCentredOnScreen(window));
        QCOMPARE(window.size(), startSize(window));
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
        QCOMPARE(window.size(), startSize(window));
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
        // Inside the program, so that the exe alone (on Windows, in a folder of its own) has them.
        QVERIFY(QFile::exists(QStringLiteral(":/i18n/qtbase_zh_CN.qm")));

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
