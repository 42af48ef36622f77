/*
 * Shows error notices over real, exposed host windows and checks where they float, how they stack
 * and when they are destroyed. Every slot builds its own host, so no notice carries over from one
 * test to another. The lifetime tests hold notices in a QPointer, which turns null on destruction;
 * a notice that merely hid itself would fail them.
 */
#include "widgets/transient_notice.h"

#include <QtTest>

class TestTransientNotice : public QObject
{
    Q_OBJECT

private:
    static QList<TransientNotice *> visibleNotices(const QWidget &host)
    {
        QList<TransientNotice *> shown;
        // The search is recursive, so a notice is found however deep below the host it sits.
        for (auto *notice : host.findChildren<TransientNotice *>())
            if (notice->isVisible())
                shown << notice;
        return shown;
    }

private slots:
    void floatsAtBottomAcrossWindow()
    {
        QWidget host;
        host.resize(800, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *notice = TransientNotice::showError(&host, QStringLiteral("密钥重组失败"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("密钥重组失败"));
        const QRect area = notice->geometry();
        QVERIFY(host.rect().contains(area));
        // With the 800 x 600 host, the bottom edge must lie below y = 560 and the width must
        // exceed 600.
        QVERIFY(area.bottom() > host.height() - 40);
        QVERIFY(area.width() > host.width() * 3 / 4);

        // White on red 500, so a failure stands out from the page.
        const QImage picture = notice->grab().toImage();
        QCOMPARE(picture.pixelColor(3, picture.height() / 2), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(Qt::white));

        host.resize(640, 420);
        // Retried because the notice may follow the resize only once events run; the bound is now
        // 420 - 40 = 380.
        QTRY_VERIFY(notice->geometry().bottom() > host.height() - 40);
        QVERIFY(host.rect().contains(notice->geometry()));
    }

    // Every call is a notice of its own; the newest sits lowest and none hides another.
    void eachCallShowsItsOwn()
    {
        QWidget host;
        host.resize(800, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *first = TransientNotice::showError(&host, QStringLiteral("one"));
        auto *second = TransientNotice::showError(&host, QStringLiteral("two"));
        QCOMPARE(visibleNotices(host).size(), 2);
        QVERIFY(first != second);
        // QRect::bottom() is the last row inside the rectangle, so the strict comparison means the
        // two share no pixel row.
        QVERIFY(second->geometry().top() > first->geometry().bottom());
    }

    void goesAwayByItself()
    {
        QWidget host;
        host.resize(800, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QPointer<TransientNotice> shortLived = TransientNotice::showError(&host, QStringLiteral("short"), 50);
        // Sixty seconds outlasts the five-second default limit of the QTRY_VERIFY below, so this
        // notice must still be there afterwards.
        QPointer<TransientNotice> longLived =
            TransientNotice::showError(&host, QStringLiteral("long"), 60000);
        QTRY_VERIFY(shortLived.isNull());
        QVERIFY(longLived && longLived->isVisible());
        // The one left moves down into the freed place.
        QVERIFY(longLived->geometry().bottom() > host.height() - 40);
    }

    void defaultDurationIsAboutFourSeconds()
    {
        QWidget host;
        host.show();
        QElapsedTimer clock;
        // Started before the notice is created, so the measured time covers its whole life.
        clock.start();
        QPointer<TransientNotice> notice = TransientNotice::showError(&host, QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 8000);
        QVERIFY(clock.elapsed() >= 3500);
    }
};

QTEST_MAIN(TestTransientNotice)
#include "test_transient_notice.moc"
