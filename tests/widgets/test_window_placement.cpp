#include "widgets/key_test_dialog.h"
#include "widgets/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// Where the program's window and the Key Test Tool start: fitted to the screen with their frame.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    // The available area is in logical pixels: the screen's pixels over its scale, less the task bar
    // (40 pixels along the bottom). The frame is a Windows title bar and borders, which the
    // platform gives in logical pixels too. The program's window asks for 800 x 600 and shrinks to
    // no less than 600 x 400; the Key Test Tool asks for its own sizes.
    void placementFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("smallest");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");

        const QMargins windowsFrame(8, 31, 8, 8);
        const QSize window(800, 600);
        const QSize windowSmallest(600, 400);
        QTest::newRow("1366x768 at 100%") << QRect(0, 0, 1366, 728) << windowsFrame << window
                                          << windowSmallest << QRect(283, 75, 800, 600) << QSize(600, 400);
        QTest::newRow("1366x768 at 150%") << QRect(0, 0, 910, 485) << windowsFrame << window << windowSmallest
                                          << QRect(55, 31, 800, 446) << QSize(600, 400);
        QTest::newRow("1366x768 at 200%") << QRect(0, 0, 683, 364) << windowsFrame << window << windowSmallest
                                          << QRect(8, 31, 667, 325) << QSize(600, 325);
        QTest::newRow("1920x1080 at 100%") << QRect(0, 0, 1920, 1040) << windowsFrame << window
                                           << windowSmallest << QRect(560, 231, 800, 600) << QSize(600, 400);
        QTest::newRow("1920x1080 at 150%") << QRect(0, 0, 1280, 693) << windowsFrame << window
                                           << windowSmallest << QRect(240, 58, 800, 600) << QSize(600, 400);
        QTest::newRow("1920x1080 at 200%") << QRect(0, 0, 960, 520) << windowsFrame << window
                                           << windowSmallest << QRect(80, 31, 800, 481) << QSize(600, 400);
        // A second screen to the right, the task bar on top, and a platform that tells no frame.
        QTest::newRow("second screen, bar on top, no frame")
            << QRect(1920, 40, 1920, 1040) << QMargins() << window << windowSmallest
            << QRect(2480, 260, 800, 600) << QSize(600, 400);
        QTest::newRow("200% with no frame") << QRect(0, 0, 960, 520) << QMargins() << window << windowSmallest
                                            << QRect(80, 0, 800, 520) << QSize(600, 400);

        // The tool is taller than the window: its fields and their results scroll.
        const QSize tool = KeyTestDialog::preferredSize;
        const QSize toolSmallest = KeyTestDialog::smallestSize;
        QTest::newRow("tool, 1366x768 at 100%")
            << QRect(0, 0, 1366, 728) << windowsFrame << tool << toolSmallest << QRect(383, 55, 600, 640)
            << QSize(480, 400);
        QTest::newRow("tool, 1366x768 at 150%")
            << QRect(0, 0, 910, 485) << windowsFrame << tool << toolSmallest << QRect(155, 31, 600, 446)
            << QSize(480, 400);
        QTest::newRow("tool, 1366x768 at 200%") << QRect(0, 0, 683, 364) << windowsFrame << tool
                                                << toolSmallest << QRect(41, 31, 600, 325) << QSize(480, 325);
        QTest::newRow("tool, 1920x1080 at 150%")
            << QRect(0, 0, 1280, 693) << windowsFrame << tool << toolSmallest << QRect(340, 38, 600, 640)
            << QSize(480, 400);
        QTest::newRow("tool, second screen, bar on top, no frame")
            << QRect(1920, 40, 1920, 1040) << QMargins() << tool << toolSmallest << QRect(2580, 240, 600, 640)
            << QSize(480, 400);
    }

    // Frame and all inside the available area and centred in it, so the title bar can be reached.
    void placementFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, wanted);
        QFETCH(QSize, smallest);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);

        const WindowPlacement placement = placeWindow(available, wanted, smallest, frame);
        QCOMPARE(placement.geometry, geometry);
        QCOMPARE(placement.minimumSize, minimum);
        QVERIFY(available.contains(placement.geometry.marginsAdded(frame)));
    }

    // A real window asking for more than the screen holds gets what its frame leaves of the screen,
    // its minimum too, and shows frame and all on the screen.
    void placesARealWindowWithItsFrame()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QSize tooLarge = screen->availableGeometry().size() * 2;
        QWidget window;
        placeOnScreen(window, *screen, tooLarge, tooLarge);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QMargins frame = window.windowHandle()->frameMargins();
        const QSize room = screen->availableGeometry().size().shrunkBy(frame);
        QCOMPARE(window.size(), room);
        QCOMPARE(window.minimumSize(), room);
        QVERIFY(screen->availableGeometry().contains(window.frameGeometry()));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
