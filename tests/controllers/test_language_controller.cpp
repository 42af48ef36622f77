/*
 * Checks which language a LanguageController reports at startup and after a series of setLocale()
 * calls. The startup test runs under a US English default locale, while the data-driven one
 * replays each row's choices on a fresh controller, then compares the signal count and the final
 * language.
 */
#include "controllers/language_controller.h"

#include <QSignalSpy>
#include <QTest>

class TestLanguageController : public QObject
{
    Q_OBJECT

private slots:
    void startsChineseWhateverTheSystemSays();
    // Qt Test finds this by its _data suffix and runs setLocale() once per row.
    void setLocale_data();
    void setLocale();
};

void TestLanguageController::startsChineseWhateverTheSystemSays()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const LanguageController controller;
    // Restored before the check, because a failing QCOMPARE returns at once and would leave later
    // tests with the English default.
    QLocale::setDefault(saved);

    QCOMPARE(controller.locale().language(), QLocale::Chinese);
}

void TestLanguageController::setLocale_data()
{
    QTest::addColumn<QList<QLocale>>("choices");
    QTest::addColumn<QLocale::Language>("language");

    QTest::newRow("english") << QList<QLocale>{QLocale("en")} << QLocale::English;
    // Choosing the language in force still notifies, so the menu can redraw its check mark.
    QTest::newRow("chinese again") << QList<QLocale>{QLocale("zh")} << QLocale::Chinese;
    QTest::newRow("there and back") << QList<QLocale>{QLocale("en"), QLocale("zh")} << QLocale::Chinese;
    QTest::newRow("english twice") << QList<QLocale>{QLocale("en"), QLocale("en")} << QLocale::English;
    QTest::newRow("territory ignored") << QList<QLocale>{QLocale("en_GB")} << QLocale::English;
}

void TestLanguageController::setLocale()
{
    QFETCH(QList<QLocale>, choices);
    QFETCH(QLocale::Language, language);

    LanguageController controller;
    QSignalSpy changed(&controller, &LanguageController::changed);
    for (const QLocale &choice : choices)
        controller.setLocale(choice);

    // One signal per call, repeats included: "english twice" expects 2.
    QCOMPARE(changed.count(), choices.size());
    QCOMPARE(controller.locale().language(), language);
}

QTEST_GUILESS_MAIN(TestLanguageController)
#include "test_language_controller.moc"
