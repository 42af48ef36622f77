#include "widgets/outlined_text_field.h"

#include <QtTest>

class TestOutlinedTextField : public QObject
{
    Q_OBJECT

private slots:
    // The label rests inside the empty field and floats on the border while focused or filled.
    void labelFloats_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("floating");

        QTest::newRow("empty, unfocused") << false << "" << false;
        QTest::newRow("empty, focused") << true << "" << true;
        QTest::newRow("filled, unfocused") << false << "x" << true;
        QTest::newRow("filled, focused") << true << "x" << true;
    }

    void labelFloats()
    {
        QFETCH(bool, focused);
        QFETCH(QString, text);
        QFETCH(bool, floating);

        QWidget window;
        auto *other = new QLineEdit(&window);
        auto *field = new OutlinedTextField(&window);
        field->move(0, 40);
        field->setLabelText(QStringLiteral("Key Fragment 1"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        (focused ? static_cast<QWidget *>(field) : other)->setFocus();
        QTRY_COMPARE(field->hasFocus(), focused);
        QTest::keyClicks(field, text);
        QCOMPARE(field->isLabelFloating(), floating);
    }

    // Deleting every character brings the label back inside once the focus has left.
    void labelReturnsWhenEmptied()
    {
        OutlinedTextField field;
        field.setText(QStringLiteral("ab"));
        QVERIFY(field.isLabelFloating());
        field.clear();
        QVERIFY(!field.isLabelFloating());
    }

    void labelIsAccessibleName()
    {
        OutlinedTextField field;
        field.setLabelText(QStringLiteral("密钥分片 2"));
        QCOMPARE(field.labelText(), QStringLiteral("密钥分片 2"));
        QCOMPARE(field.accessibleName(), QStringLiteral("密钥分片 2"));
    }

    // One U+2022 per character, whatever Qt's style would use, and the text itself unchanged.
    void maskShowsBulletPerCharacter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("ascii") << "1-6166|2-ab";
        QTest::newRow("spaces and CJK") << " 1 - ab 密";
        QTest::newRow("one character") << "7";
    }

    void maskShowsBulletPerCharacter()
    {
        QFETCH(QString, typed);
        OutlinedTextField field;
        field.setMasked(true);
        field.insert(typed); // as a paste would, since key clicks cannot carry CJK
        QCOMPARE(field.text(), typed);
        QCOMPARE(field.displayText(), QString(typed.size(), QChar(0x2022)));
    }

    void unmaskedShowsText()
    {
        OutlinedTextField field;
        field.setMasked(true);
        field.setMasked(false);
        QTest::keyClicks(&field, QStringLiteral("abc"));
        QCOMPARE(field.displayText(), QStringLiteral("abc"));
    }

    // Room for the label on the border above the text, whatever the font.
    void tallerThanPlainField()
    {
        OutlinedTextField field;
        field.setLabelText(QStringLiteral("Key Fragment 1"));
        QLineEdit plain;
        QVERIFY(field.sizeHint().height() > plain.sizeHint().height());
        const int before = field.sizeHint().height();
        QFont large = field.font();
        large.setPointSizeF(large.pointSizeF() * 2);
        field.setFont(large);
        QVERIFY(field.sizeHint().height() > before);
    }
};

QTEST_MAIN(TestOutlinedTextField)
#include "test_outlined_text_field.moc"
