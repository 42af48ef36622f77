/*
 * Checks two validators by what is left in a QLineEdit after typing or pasting: HexDigitsFilter
 * keeps up to 32 hexadecimal digits, and LineFeedFilter removes line feeds and nothing else. Both
 * repair the input instead of refusing it whole, so a mixed paste still delivers its usable part.
 * Each data row names the kind of edit, which apply turns into key clicks or a paste, and the test
 * then compares the text that remains.
 */
#include "widgets/hex_digits_filter.h"
#include "widgets/line_feed_filter.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest>

// The filters as the user meets them: in a line edit, through typing and pasting.
class TestTextFilters : public QObject
{
    Q_OBJECT

private:
    enum class Edit { Type, Paste };

    // Typing offers the validator one character at a time, while a paste hands it the whole input
    // at once. The clipboard also carries characters that key clicks cannot, such as full-width
    // digits.
    static void apply(QLineEdit &field, Edit edit, const QString &input)
    {
        if (edit == Edit::Type) {
            QTest::keyClicks(&field, input);
        } else {
            QGuiApplication::clipboard()->setText(input);
            QTest::keySequence(&field, QKeySequence::Paste);
        }
    }

private slots:
    void hexDigits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("after");

        // Exactly 32 digits, the limit given to the filter in the test, with both letter cases in
        // it.
        const QString full = QStringLiteral("0123456789abcdefABCDEF0123456789");
        QTest::newRow("every hex digit typed") << "" << 0 << Edit::Type << "09afAF"
                                               << "09afAF";
        QTest::newRow("g typed") << "ab" << 2 << Edit::Type << "g"
                                 << "ab";
        QTest::newRow("minus typed") << "ab" << 2 << Edit::Type << "-"
                                     << "ab";
        QTest::newRow("space typed") << "ab" << 2 << Edit::Type << " "
                                     << "ab";
        QTest::newRow("typed between others") << "" << 0 << Edit::Type << "x1y2z"
                                              << "12";
        QTest::newRow("33rd typed at the end") << full << 32 << Edit::Type << "f" << full;
        // At the limit a new digit is refused even in the middle; it must not push the last one
        // out.
        QTest::newRow("33rd typed in the middle") << full << 5 << Edit::Type << "f" << full;
        QTest::newRow("mixed paste keeps digits in order") << "" << 0 << Edit::Paste << "12-ab cd/EF\n\t99"
                                                           << "12abcdEF99";
        QTest::newRow("long paste keeps the first 32") << "" << 0 << Edit::Paste << (full + "fedcba") << full;
        // Text already in the field comes first: 4 digits are there, so only 28 of the pasted 32
        // fit, and they go in at the cursor between the two pairs.
        QTest::newRow("long paste into text keeps the text")
            << "aaaa" << 2 << Edit::Paste << full << ("aa" + full.left(28) + "aa");
        QTest::newRow("paste of nothing useful") << "ab" << 1 << Edit::Paste << "xyz-"
                                                 << "ab";
        // Full-width digits are digits to Unicode, but only the ASCII ones count here.
        QTest::newRow("full-width digits dropped") << "" << 0 << Edit::Paste << "１２a"
                                                   << "a";
    }

    void hexDigits()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(Edit, edit);
        QFETCH(QString, input);
        QFETCH(QString, after);

        QLineEdit field;
        // The field owns the validator and deletes it when it goes out of scope.
        field.setValidator(new HexDigitsFilter(32, &field));
        field.setText(before);
        // setText leaves the cursor at the end, so the position has to be set after it.
        field.setCursorPosition(cursor);
        apply(field, edit, input);
        QCOMPARE(field.text(), after);
    }

    // The cursor stays right after what was kept, so typing goes on where the user left off.
    void hexCursorFollowsKeptText()
    {
        QLineEdit field;
        field.setValidator(new HexDigitsFilter(32, &field));
        QTest::keyClicks(&field, QStringLiteral("a-b"));
        field.setCursorPosition(1);
        apply(field, Edit::Paste, QStringLiteral("x1y2"));
        QCOMPARE(field.text(), QStringLiteral("a12b"));
        // The cursor was at 1 and two of the four pasted characters were kept, so it belongs at 3,
        // not at 5.
        QCOMPARE(field.cursorPosition(), 3);
    }

    void lineFeeds_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("after");

        QTest::newRow("typed text kept as is") << Edit::Type << " 1-ab |x"
                                               << " 1-ab |x";
        // The parts on both sides of a line feed are joined with nothing in between.
        QTest::newRow("pasted line feeds dropped") << Edit::Paste << "1-6166|\n1-66\n"
                                                   << "1-6166|1-66";
        // A tab, an ideographic space and a carriage return all stay; only "\n" is taken out.
        QTest::newRow("other white space kept") << Edit::Paste << "\t1-ab\u3000\r"
                                                << "\t1-ab\u3000\r";
        // Nothing is left to insert, so the field stays empty.
        QTest::newRow("only line feeds") << Edit::Paste << "\n\n"
                                         << "";
    }

    void lineFeeds()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, input);
        QFETCH(QString, after);

        QLineEdit field;
        field.setValidator(new LineFeedFilter(&field));
        // Connected before the input so that no signal is missed. Typing emits one signal per
        // character, and only the last carries the full text. The list may be empty when nothing
        // was kept, hence the check before last().
        QSignalSpy edits(&field, &QLineEdit::textEdited);
        apply(field, edit, input);
        QCOMPARE(field.text(), after);
        // The field's listeners see only the filtered text.
        if (!edits.isEmpty())
            QCOMPARE(edits.last().at(0).toString(), after);
    }
};

QTEST_MAIN(TestTextFilters)
#include "test_text_filters.moc"
