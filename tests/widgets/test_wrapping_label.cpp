/*
 * Checks how a label wraps, what sizes it reports and what text it gives to accessibility. Size
 * checks on a label that is never shown come first; the same text then goes into a laid-out
 * column, where the label's height for a width must also reach the parent through the layout.
 */
#include "widgets/wrapping_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QtTest>

class TestWrappingLabel : public QObject
{
    Q_OBJECT

private slots:
    // A path has no spaces to break at; it must still wrap rather than widen its column.
    void wrapsTextWithoutSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unix path") << "/home/user/" + QString(200, QLatin1Char('a')) + "/letter.txt";
        QTest::newRow("windows path") << "D:\\backup\\" + QString(200, QLatin1Char('b')) + ".txt";
        // Sixty times five characters, less the trailing space, gives 299: ordinary text that can
        // break at spaces.
        QTest::newRow("words") << QString("word ").repeated(60).trimmed();
    }

    void wrapsTextWithoutSpaces()
    {
        QFETCH(QString, text);
        WrappingLabel label;
        label.setText(text);
        const int oneLine = label.fontMetrics().height();
        QVERIFY(label.heightForWidth(150) >= 4 * oneLine);
        // A layout does not let its window shrink below this hint, so a hint as wide as the text
        // would stretch the column.
        QVERIFY(label.minimumSizeHint().width() < 100);

        QWidget column;
        auto *layout = new QHBoxLayout(&column);
        auto *inside = new WrappingLabel(&column);
        inside->setText(text);
        layout->addWidget(inside);
        column.resize(200, 50);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QVERIFY(inside->width() <= 200);
        // A widget with a layout answers from that layout, and returns -1 if no item in it has a
        // height that depends on width.
        QVERIFY(column.heightForWidth(200) >= 4 * oneLine);
    }

    void shortTextTakesOneLine()
    {
        WrappingLabel label;
        label.setText(QStringLiteral("No file selected"));
        // The hinted width must hold the whole text: slightly too narrow and it would wrap, giving
        // more than one line's height.
        QCOMPARE(label.heightForWidth(label.sizeHint().width()), label.fontMetrics().height());
        QCOMPARE(label.accessibleName(), QStringLiteral("No file selected"));
    }

    // A screen reader meets it as a label reading its current text, not as an empty pane.
    void readAsStaticText()
    {
        WrappingLabel label;
        label.setText(QStringLiteral("No file selected"));
        // Qt keeps ownership of the interface. The same pointer is queried again after the text
        // changes, so the name must not be a copy from its creation.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&label);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("No file selected"));
        label.setText(QStringLiteral("D:\\backup\\letter.txt"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("D:\\backup\\letter.txt"));
    }

    void colourFollowsSetter()
    {
        WrappingLabel label;
        label.setTextColor(QColor(0x75, 0x75, 0x75));
        QCOMPARE(label.textColor(), QColor(0x75, 0x75, 0x75));
    }
};

QTEST_MAIN(TestWrappingLabel)
#include "test_wrapping_label.moc"
