#include "controllers/key_test_controller.h"
#include "controllers/language_controller.h"

#include "share_generator.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Tone = KeyTestReport::Tone;

const QByteArray key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

} // namespace

Q_DECLARE_METATYPE(KeyTestReport::Tone)

// The Key Test Tool's controller: the check runs on a worker, what it finds is worded in the
// current language, and an edit makes any result stale, also one still on its way.
class TestKeyTestController : public QObject
{
    Q_OBJECT

private:
    QStringList _shares;      // five of one key, threshold three
    QStringList _otherShares; // of another key

    // "s1" to "s5" are the shares, "typo2" the second with a slip, "other3" the other key's third,
    // "-" an empty field; anything else is typed as it stands.
    QStringList texts(const QStringList &tokens) const
    {
        QStringList typed;
        for (const QString &token : tokens) {
            if (token == u"-")
                typed << QString();
            else if (token.startsWith(u"typo"))
                typed << ShareGenerator::withSlip(_shares.at(token.mid(4).toInt() - 1), 3);
            else if (token.startsWith(u"other"))
                typed << _otherShares.at(token.mid(5).toInt() - 1);
            else if (token.startsWith(u's'))
                typed << _shares.at(token.mid(1).toInt() - 1);
            else
                typed << token;
        }
        return typed;
    }

    // Checks and waits for the controller to say it is done.
    static bool checkAndWait(KeyTestController &controller, const QStringList &texts)
    {
        controller.check(texts);
        return QTest::qWaitFor([&controller] { return !controller.isChecking(); });
    }

private slots:
    void initTestCase()
    {
        _shares = ShareGenerator::sharesOfKey(key, 3, 5);
        _otherShares = ShareGenerator::sharesOfKey(QByteArray(32, 'k'), 3, 5);
    }

    void reportsTheCheck_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<Tone>>("tones");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("keyFound");

        QTest::newRow("en one slip")
            << "en" << QStringList{"s1", "typo2", "s3", "s4", "s5"}
            << QStringList{"Key Fragment 1: fits", "Key Fragment 2: does not fit with the other shares",
                           "Key Fragment 3: fits", "Key Fragment 4: fits", "Key Fragment 5: fits"}
            << QList<Tone>{Tone::Success, Tone::Error, Tone::Success, Tone::Success, Tone::Success}
            << "4 shares fit together and rebuild a valid AES-256 key. The others are wrong or belong to "
               "another secret."
            << true;
        QTest::newRow("zh exactly three")
            << "zh" << QStringList{"s5", "s2", "s4"}
            << QStringList{"密钥分片 1：相符", "密钥分片 2：相符", "密钥分片 3：相符"}
            << QList<Tone>{Tone::Success, Tone::Success, Tone::Success}
            << "所有分片相符，可重组出有效的 AES-256 密钥。没有多余的分片可用于交叉核对。" << true;
        QTest::newRow("en no key")
            << "en" << QStringList{"s1", "s2", "other3"}
            << QStringList{"Key Fragment 1: cannot be checked", "Key Fragment 2: cannot be checked",
                           "Key Fragment 3: cannot be checked"}
            << QList<Tone>{Tone::Neutral, Tone::Neutral, Tone::Neutral}
            << "No combination of these shares rebuilds a valid key. Check them for typing mistakes, or add "
               "another friend's share."
            << false;
        QTest::newRow("zh too few, empty fields skipped")
            << "zh" << QStringList{"s1", "-", "-", "1:abc"}
            << QStringList{"密钥分片 1：无法判断", "密钥分片 4：不是有效的分片：分片格式错误:缺少分隔符\"-\""}
            << QList<Tone>{Tone::Neutral, Tone::Error} << "请至少输入3个分片。" << false;
    }

    void reportsTheCheck()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, tokens);
        QFETCH(QStringList, rows);
        QFETCH(QList<Tone>, tones);
        QFETCH(QString, summary);
        QFETCH(bool, keyFound);

        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        QSignalSpy reported(&controller, &KeyTestController::reported);
        QVERIFY(!controller.report());

        controller.check(texts(tokens));
        QVERIFY(controller.isChecking());
        QVERIFY(reported.wait());
        QVERIFY(!controller.isChecking());
        QCOMPARE(reported.count(), 1);

        const std::optional<KeyTestReport> report = controller.report();
        QVERIFY(report);
        QStringList shownRows;
        QList<Tone> shownTones;
        for (const KeyTestReport::Line &row : report->rows) {
            shownRows << row.text;
            shownTones << row.tone;
        }
        QCOMPARE(shownRows, rows);
        QCOMPARE(shownTones, tones);
        QCOMPARE(report->summary.text, summary);
        QCOMPARE(report->summary.tone, keyFound ? Tone::Success : Tone::Error);
        const QString fingerprintLine =
            (code == u"en" ? u"Key fingerprint: "_qs : u"密钥指纹："_qs) + ShareGenerator::fingerprintOf(key);
        QCOMPARE(report->fingerprint, keyFound ? std::optional<QString>(fingerprintLine) : std::nullopt);
    }

    // Use These Shares takes three fields that rebuild the key on their own: never fewer, and
    // never shares of a key that needs more than three.
    void fieldsToUse_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QList<int>>("fields"); // which of the threshold's shares are typed, by index
        QTest::addColumn<QList<int>>("toUse");

        QTest::newRow("three of three") << 3 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        QTest::newRow("the first three that fit") << 3 << QList<int>{3, 1, 4, 0} << QList<int>{0, 1, 2};
        QTest::newRow("threshold two, three shares") << 2 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        QTest::newRow("threshold two, one share twice") << 2 << QList<int>{0, 1, 0} << QList<int>{};
        QTest::newRow("threshold four, five shares") << 4 << QList<int>{0, 1, 2, 3, 4} << QList<int>{};
    }

    void fieldsToUse()
    {
        QFETCH(int, threshold);
        QFETCH(QList<int>, fields);
        QFETCH(QList<int>, toUse);

        const QStringList shares = ShareGenerator::sharesOfKey(key, threshold, 5);
        QStringList typed;
        for (int index : fields)
            typed << shares.at(index);
        LanguageController language;
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, typed));
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->fieldsToUse, toUse);
    }

    // A result belongs to the texts it was found for. An edit while the check runs drops what it
    // finds; an edit after it took the report away; a new check after an edit reports again.
    void editMakesResultsStale_data()
    {
        QTest::addColumn<bool>("editWhileChecking");
        QTest::addColumn<bool>("editAfterwards");
        QTest::addColumn<bool>("reported");

        QTest::newRow("no edit") << false << false << true;
        QTest::newRow("edit while checking") << true << false << false;
        QTest::newRow("edit afterwards") << false << true << true;
    }

    void editMakesResultsStale()
    {
        QFETCH(bool, editWhileChecking);
        QFETCH(bool, editAfterwards);
        QFETCH(bool, reported);

        LanguageController language;
        KeyTestController controller(&language);
        QSignalSpy reports(&controller, &KeyTestController::reported);
        QSignalSpy changes(&controller, &KeyTestController::changed);

        controller.check(texts({"s1", "s2", "s3"}));
        // The worker's result reaches the controller only through the event loop, so this edit
        // comes first however fast the check is.
        if (editWhileChecking)
            controller.textEdited();
        QVERIFY(QTest::qWaitFor([&controller] { return !controller.isChecking(); }));
        QCOMPARE(reports.count(), reported ? 1 : 0);
        QCOMPARE(controller.report().has_value(), reported);
        QVERIFY(changes.count() >= 2); // when it started, and when it ended

        if (editAfterwards) {
            changes.clear();
            controller.textEdited();
            QCOMPARE(changes.count(), 1);
            QVERIFY(!controller.report());
        }

        // Checked again, the same texts give their report.
        QVERIFY(checkAndWait(controller, texts({"s1", "s2", "s3"})));
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->fieldsToUse, (QList<int>{0, 1, 2}));
    }

    // Junk far longer than a share gets a row of its own, in the window's language, and is not read.
    void tooLongRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("row");
        QTest::newRow("en") << "en"
                            << "Key Fragment 4: too long to be a share";
        QTest::newRow("zh") << "zh"
                            << "密钥分片 4：太长，不是有效的分片";
    }

    void tooLongRow()
    {
        QFETCH(QString, code);
        QFETCH(QString, row);

        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, texts({"s1", "s2", "s3", QString(100000, u'7')})));
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->rows.size(), 4);
        QCOMPARE(controller.report()->rows.at(3).text, row);
        QCOMPARE(controller.report()->rows.at(3).tone, Tone::Error);
        QCOMPARE(controller.report()->fieldsToUse, (QList<int>{0, 1, 2}));
    }

    // The findings are worded when asked for: a change of language rewords the same report.
    void reportFollowsTheLanguage()
    {
        LanguageController language;
        language.setLocale(QLocale(QStringLiteral("en")));
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, texts({"s1", "s2", "s3"})));
        QCOMPARE(controller.report()->rows.constFirst().text, u"Key Fragment 1: fits"_qs);

        QSignalSpy changes(&controller, &KeyTestController::changed);
        language.setLocale(QLocale(QStringLiteral("zh")));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(controller.report()->rows.constFirst().text, u"密钥分片 1：相符"_qs);
        QCOMPARE(controller.report()->summary.text,
                 u"所有分片相符，可重组出有效的 AES-256 密钥。没有多余的分片可用于交叉核对。"_qs);
    }
};

QTEST_GUILESS_MAIN(TestKeyTestController)
#include "test_key_test_controller.moc"
