#include "services/big_num.h"
#include "services/secret_sharing_service.h"
#include "services/share_check.h"
#include "share_generator.h"
#include "test_random.h"

#include <QTest>

namespace {

// Applies one change, written "what field [argument]" with 1-based fields, to the shares of the key.
void mutate(QStringList &shares, const QStringList &change, const QStringList &otherShares)
{
    const QString what = change.at(0);
    const int field = change.at(1).toInt() - 1;
    if (what == u"typo")
        shares[field] = ShareGenerator::withSlip(shares[field], 3 * field);
    else if (what == u"other")
        shares[field] = otherShares[field];
    else if (what == u"copy")
        shares[field] = shares[change.at(2).toInt() - 1];
    else if (what == u"indexOf") // this share's values at another share's index
        shares[field] =
            QString(shares[field]).replace(QRegularExpression(u"(^|\\|)[^-]*"_qs), u"\\1"_qs + change.at(2));
    else if (what == u"respell") // another share written another way: "0x" indices, capital digits
        shares[field] = shares[change.at(2).toInt() - 1].toUpper().replace(QRegularExpression(u"(^|\\|)"_qs),
                                                                           u"\\1 0x"_qs);
    else if (what == u"dropLastPart")
        shares[field] = shares[field].left(shares[field].lastIndexOf(u'|'));
    else if (what == u"cut")
        shares[field].chop(3);
    else if (what == u"text")
        shares[field] = change.mid(2).join(u' ');
    else if (what == u"empty")
        shares[field].clear();
    else if (what == u"add") // the other key's share at that position, appended
        shares.append(otherShares[field]);
    else
        qFatal("unknown change");
}

// The verdicts as the rows expect them: 1-based fields, one word for the kind.
QStringList describe(const ShareCheckReport &report)
{
    QStringList shown;
    for (const ShareVerdict &v : report.verdicts) {
        QString text = QString::number(v.field + 1) + u' ';
        switch (v.kind) {
        case ShareVerdict::Kind::Fits:
            text += u"fits"_qs;
            break;
        case ShareVerdict::Kind::DoesNotFit:
            text += u"doesNotFit"_qs;
            break;
        case ShareVerdict::Kind::NotValid:
            text += u"notValid "_qs + v.reason;
            break;
        case ShareVerdict::Kind::SameAs:
            text += u"sameAs "_qs + QString::number(v.otherField + 1);
            break;
        case ShareVerdict::Kind::SameIndex:
            text += u"sameIndex "_qs + QString::number(v.otherField + 1);
            break;
        case ShareVerdict::Kind::PartCount:
            text += u"parts %1 %2"_qs.arg(v.parts).arg(v.otherParts);
            break;
        case ShareVerdict::Kind::CannotBeChecked:
            text += u"cannotBeChecked"_qs;
            break;
        case ShareVerdict::Kind::TooLong:
            text += u"tooLong"_qs;
            break;
        }
        shown << text;
    }
    return shown;
}

QString outcomeName(ShareCheckReport::Outcome outcome)
{
    switch (outcome) {
    case ShareCheckReport::Outcome::TooFewShares:
        return u"tooFew"_qs;
    case ShareCheckReport::Outcome::NoValidKey:
        return u"noKey"_qs;
    case ShareCheckReport::Outcome::DifferentKeys:
        return u"differentKeys"_qs;
    case ShareCheckReport::Outcome::KeyFound:
        return u"key"_qs;
    case ShareCheckReport::Outcome::Stopped:
        return u"stopped"_qs;
    }
    return {};
}

} // namespace

class TestShareCheck : public QObject
{
    Q_OBJECT

private slots:
    void generatedShares_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("shareCount");
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<bool>("allFit");
        QTest::addColumn<bool>("noneLeftOver");
        QTest::addColumn<bool>("canUseThree");

        // With 32-byte keys a share has two parts, with 16-byte keys one.
        QTest::newRow("all fit, t3 of 5")
            << 3 << 5 << 32 << QStringList{} << "key"
            << QStringList{"1 fits", "2 fits", "3 fits", "4 fits", "5 fits"} << true << false << true;
        QTest::newRow("typo in the second, t3 of 5")
            << 3 << 5 << 32 << QStringList{"typo 2"} << "key"
            << QStringList{"1 fits", "2 doesNotFit", "3 fits", "4 fits", "5 fits"} << false << false << true;
        QTest::newRow("typo in the first, t3 of 5")
            << 3 << 5 << 16 << QStringList{"typo 1"} << "key"
            << QStringList{"1 doesNotFit", "2 fits", "3 fits", "4 fits", "5 fits"} << false << false << true;
        QTest::newRow("another secret's share last, t3 of 5")
            << 3 << 5 << 24 << QStringList{"other 5"} << "key"
            << QStringList{"1 fits", "2 fits", "3 fits", "4 fits", "5 doesNotFit"} << false << false << true;
        QTest::newRow("typo, t2 of 4")
            << 2 << 4 << 24 << QStringList{"typo 1"} << "key"
            << QStringList{"1 doesNotFit", "2 fits", "3 fits", "4 fits"} << false << false << true;
        QTest::newRow("two wrong, t4 of 7")
            << 4 << 7 << 32 << QStringList{"typo 2", "other 5"} << "key"
            << QStringList{"1 fits", "2 doesNotFit", "3 fits", "4 fits", "5 doesNotFit", "6 fits", "7 fits"}
            << false << false << false;
        QTest::newRow("two wrong at the ends, t5 of 10")
            << 5 << 10 << 32 << QStringList{"typo 1", "cut 10"} << "key"
            << QStringList{"1 doesNotFit", "2 fits", "3 fits", "4 fits", "5 fits",
                           "6 fits",       "7 fits", "8 fits", "9 fits", "10 doesNotFit"}
            << false << false << false;
        QTest::newRow("exactly three, t3")
            << 3 << 3 << 32 << QStringList{} << "key" << QStringList{"1 fits", "2 fits", "3 fits"} << true
            << true << true;
        QTest::newRow("exactly three, one wrong")
            << 3 << 3 << 32 << QStringList{"other 3"} << "noKey"
            << QStringList{"1 cannotBeChecked", "2 cannotBeChecked", "3 cannotBeChecked"} << false << false
            << false;
        QTest::newRow("all wrong") << 3 << 5 << 16
                                   << QStringList{"typo 1", "typo 2", "typo 3", "typo 4", "typo 5"} << "noKey"
                                   << QStringList{"1 cannotBeChecked", "2 cannotBeChecked",
                                                  "3 cannotBeChecked", "4 cannotBeChecked",
                                                  "5 cannotBeChecked"}
                                   << false << false << false;
        QTest::newRow("truncated share")
            << 3 << 5 << 32 << QStringList{"cut 2"} << "key"
            << QStringList{"1 fits", "2 doesNotFit", "3 fits", "4 fits", "5 fits"} << false << false << true;
        QTest::newRow("same text twice")
            << 3 << 4 << 32 << QStringList{"copy 4 2"} << "key"
            << QStringList{"1 fits", "2 fits", "3 fits", "4 sameAs 2"} << true << true << true;
        QTest::newRow("same share, other spelling")
            << 3 << 4 << 16 << QStringList{"respell 4 3"} << "key"
            << QStringList{"1 fits", "2 fits", "3 fits", "4 sameAs 3"} << true << true << true;
        QTest::newRow("same index, another value")
            << 3 << 5 << 32 << QStringList{"indexOf 5 1"} << "key"
            << QStringList{"1 fits", "2 fits", "3 fits", "4 fits", "5 sameIndex 1"} << false << false << true;
        QTest::newRow("same index, the earlier one wrong")
            << 3 << 5 << 32 << QStringList{"copy 5 1", "other 1"} << "key"
            << QStringList{"1 doesNotFit", "2 fits", "3 fits", "4 fits", "5 fits"} << false << false << true;
        QTest::newRow("a part missing")
            << 3 << 5 << 32 << QStringList{"dropLastPart 3"} << "key"
            << QStringList{"1 fits", "2 fits", "3 parts 1 2", "4 fits", "5 fits"} << false << false << true;
        QTest::newRow("not in the share format")
            << 3 << 5 << 32 << QStringList{"text 2 2:abc", "text 4 4-12g4"} << "key"
            << QStringList{"1 fits", "2 notValid 分片格式错误:缺少分隔符\"-\"", "3 fits",
                           "4 notValid 分片格式错误:无效的数值", "5 fits"}
            << false << true << true;
        QTest::newRow("empty fields are skipped")
            << 3 << 5 << 32 << QStringList{"empty 2", "empty 4"} << "key"
            << QStringList{"1 fits", "3 fits", "5 fits"} << true << true << true;
        QTest::newRow("too few usable")
            << 3 << 4 << 32 << QStringList{"empty 1", "text 3 3-1-2"} << "tooFew"
            << QStringList{"2 cannotBeChecked", "3 notValid 分片格式错误:格式应为\"序号-值\"",
                           "4 cannotBeChecked"}
            << false << false << false;
        QTest::newRow("two secrets at once")
            << 3 << 3 << 32 << QStringList{"add 1", "add 2", "add 3"} << "differentKeys"
            << QStringList{"1 cannotBeChecked", "2 cannotBeChecked", "3 cannotBeChecked",
                           "4 sameIndex 1",     "5 sameIndex 2",     "6 sameIndex 3"}
            << false << false << false;
        QTest::newRow("a share of another secret at a taken index")
            << 3 << 3 << 32 << QStringList{"add 1"} << "key"
            << QStringList{"1 fits", "2 fits", "3 fits", "4 sameIndex 1"} << false << true << true;
    }

    void generatedShares()
    {
        QFETCH(int, threshold);
        QFETCH(int, shareCount);
        QFETCH(int, keyLength);
        QFETCH(QStringList, changes);
        QFETCH(QString, outcome);
        QFETCH(QStringList, verdicts);
        QFETCH(bool, allFit);
        QFETCH(bool, noneLeftOver);
        QFETCH(bool, canUseThree);

        const QByteArray key = TestRandom::bytes(keyLength);
        QStringList shares = ShareGenerator::sharesOfKey(key, threshold, shareCount);
        const QStringList otherShares =
            ShareGenerator::sharesOfKey(TestRandom::bytes(keyLength), threshold, shareCount);
        for (const QString &change : changes)
            mutate(shares, change.split(u' '), otherShares);

        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(describe(report), verdicts);
        QCOMPARE(outcomeName(report.outcome), outcome);
        QCOMPARE(report.allFit(), allFit);
        QCOMPARE(report.noneLeftOver(), noneLeftOver);
        QCOMPARE(report.canUseThree(), canUseThree);
        if (report.outcome != ShareCheckReport::Outcome::KeyFound) {
            QVERIFY(report.fittingFields.isEmpty());
            return;
        }
        QCOMPARE(report.threshold, threshold);
        QCOMPARE(report.keyBits, keyLength * 8);
        QCOMPARE(report.fingerprint, ShareGenerator::fingerprintOf(key));
    }

    // The fields the summary and "use these shares" rely on, for a typical and an edge case.
    void fittingFieldsAndUse_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QList<int>>("fitting");
        QTest::addColumn<bool>("noneLeftOver");
        QTest::addColumn<bool>("canUseThree");

        QTest::newRow("one slip among five")
            << 3 << QStringList{"typo 2"} << QList<int>{0, 2, 3, 4} << false << true;
        QTest::newRow("three of three")
            << 3 << QStringList{"empty 4", "empty 5"} << QList<int>{0, 1, 2} << true << true;
        QTest::newRow("threshold four") << 4 << QStringList{} << QList<int>{0, 1, 2, 3, 4} << false << false;
        QTest::newRow("threshold two, two distinct")
            << 2 << QStringList{"empty 3", "empty 4", "copy 5 1"} << QList<int>{0, 1} << true << false;
    }

    void fittingFieldsAndUse()
    {
        QFETCH(int, threshold);
        QFETCH(QStringList, changes);
        QFETCH(QList<int>, fitting);
        QFETCH(bool, noneLeftOver);
        QFETCH(bool, canUseThree);

        QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), threshold, 5);
        for (const QString &change : changes)
            mutate(shares, change.split(u' '), {});
        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(report.fittingFields, fitting);
        QCOMPARE(report.noneLeftOver(), noneLeftOver);
        QCOMPARE(report.canUseThree(), canUseThree);
    }

    // Keys are judged by the rules of restoring one: secrets that are not Base64 of 16, 24 or 32
    // bytes are no key, however well the shares agree.
    void secretsThatAreNoKey_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("not Base64") << QByteArray("not a key at all");
        QTest::newRow("Base64 of 15 bytes") << QByteArray(15, 'x').toBase64();
        QTest::newRow("Base64 of 33 bytes") << QByteArray(33, 'x').toBase64();
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\xfd");
        QTest::newRow("unpadded Base64") << QByteArray(16, 'x').toBase64(QByteArray::OmitTrailingEquals);
    }

    void secretsThatAreNoKey()
    {
        QFETCH(QByteArray, secret);
        const ShareCheckReport report = checkShares(ShareGenerator::sharesOf(secret, 3, 5));
        QCOMPARE(outcomeName(report.outcome), u"noKey"_qs);
        QVERIFY(report.fingerprint.isEmpty());
    }

    // A slip that moves the secret by exactly one in a Base64 letter: the three shares at 1, 2 and 3
    // give it weight one, so they rebuild another valid key. Only more shares can tell which is true.
    void slipThatStillGivesAKey_data()
    {
        QTest::addColumn<int>("shareCount");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<bool>("trueKey");
        QTest::addColumn<bool>("noneLeftOver");

        QTest::newRow("five shares tell it")
            << 5 << "key" << QStringList{"1 fits", "2 fits", "3 doesNotFit", "4 fits", "5 fits"} << true
            << false;
        QTest::newRow("four shares, two keys alike")
            << 4 << "differentKeys"
            << QStringList{"1 cannotBeChecked", "2 cannotBeChecked", "3 cannotBeChecked", "4 cannotBeChecked"}
            << false << false;
        // Nothing can tell here; the summary says that no share was left over to cross-check.
        QTest::newRow("three shares, a wrong key")
            << 3 << "key" << QStringList{"1 fits", "2 fits", "3 fits"} << false << true;
    }

    void slipThatStillGivesAKey()
    {
        QFETCH(int, shareCount);
        QFETCH(QString, outcome);
        QFETCH(QStringList, verdicts);
        QFETCH(bool, trueKey);
        QFETCH(bool, noneLeftOver);

        // Bytes 21 to 23 of zero make the Base64 letters 28 to 31 "AAAA", inside the first chunk.
        QByteArray key = TestRandom::bytes(32);
        key.replace(21, 3, QByteArray(3, '\0'));
        QStringList shares = ShareGenerator::sharesOfKey(key, 3, shareCount);
        const qsizetype dash = shares[2].indexOf(u'-');
        const qsizetype bar = shares[2].indexOf(u'|');
        BigNum value = BigNum::fromDigits(QStringView(shares[2]).sliced(dash + 1, bar - dash - 1), 16);
        checkBn(BN_add_word(value.get(), 1));
        shares[2] = shares[2].left(dash + 1) + QString::fromLatin1(value.toHex()) + shares[2].mid(bar);

        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(describe(report), verdicts);
        QCOMPARE(outcomeName(report.outcome), outcome);
        if (report.outcome == ShareCheckReport::Outcome::KeyFound)
            QCOMPARE(report.fingerprint == ShareGenerator::fingerprintOf(key), trueKey);
        QCOMPARE(report.noneLeftOver(), noneLeftOver);
    }

    // Shares of two secrets whose thresholds differ: the key that more shares lie on wins, even when
    // the other one needs fewer shares and so turns up first.
    void mixedThresholds_data()
    {
        QTest::addColumn<int>("mainThreshold");
        QTest::addColumn<int>("mainCount");
        QTest::addColumn<int>("otherThreshold");
        QTest::addColumn<int>("otherCount");
        QTest::addColumn<bool>("otherFirst");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<bool>("canUseThree");

        // The other secret's shares sit at the same indices 1, 2, ... as the first ones.
        QTest::newRow("five of t3, then two of t2")
            << 3 << 5 << 2 << 2 << false
            << QStringList{"1 fits", "2 fits", "3 fits", "4 fits", "5 fits", "6 sameIndex 1", "7 sameIndex 2"}
            << true;
        QTest::newRow("two of t2, then five of t3")
            << 3 << 5 << 2 << 2 << true
            << QStringList{"1 doesNotFit", "2 doesNotFit", "3 fits", "4 fits", "5 fits", "6 fits", "7 fits"}
            << true;
        QTest::newRow("six of t4, then three of t3")
            << 4 << 6 << 3 << 3 << false
            << QStringList{"1 fits", "2 fits",        "3 fits",        "4 fits",       "5 fits",
                           "6 fits", "7 sameIndex 1", "8 sameIndex 2", "9 sameIndex 3"}
            << false;
    }

    void mixedThresholds()
    {
        QFETCH(int, mainThreshold);
        QFETCH(int, mainCount);
        QFETCH(int, otherThreshold);
        QFETCH(int, otherCount);
        QFETCH(bool, otherFirst);
        QFETCH(QStringList, verdicts);
        QFETCH(bool, canUseThree);

        const QByteArray key = TestRandom::bytes(32);
        const QStringList mainShares = ShareGenerator::sharesOfKey(key, mainThreshold, mainCount);
        const QStringList otherShares =
            ShareGenerator::sharesOfKey(TestRandom::bytes(32), otherThreshold, otherCount);
        const ShareCheckReport report =
            checkShares(otherFirst ? otherShares + mainShares : mainShares + otherShares);
        QCOMPARE(describe(report), verdicts);
        QCOMPARE(outcomeName(report.outcome), u"key"_qs);
        QCOMPARE(report.threshold, mainThreshold);
        QCOMPARE(report.fingerprint, ShareGenerator::fingerprintOf(key));
        QCOMPARE(report.canUseThree(), canUseThree);
    }

    // Texts far longer than a share are refused unread; a share padded with spaces up to the limit
    // is still read as the share it is.
    void tooLongToBeAShare_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("verdict");

        QTest::newRow("at the limit") << int(SecretSharingService::maximumKeyShareLength) << "4 fits";
        QTest::newRow("one beyond") << int(SecretSharingService::maximumKeyShareLength) + 1 << "4 tooLong";
        QTest::newRow("a megabyte") << (1 << 20) << "4 tooLong";
    }

    void tooLongToBeAShare()
    {
        QFETCH(int, length);
        QFETCH(QString, verdict);

        QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 4);
        shares[3] = QString(length - shares[3].size(), u' ') + shares[3];
        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(describe(report), (QStringList{"1 fits", "2 fits", "3 fits", verdict}));
        QCOMPARE(outcomeName(report.outcome), u"key"_qs);
    }

    void tooManyPartsToBeAShare_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("eight") << 8 << "4 parts 8 2";
        QTest::newRow("nine") << 9 << "4 tooLong";
    }

    void tooManyPartsToBeAShare()
    {
        QFETCH(int, parts);
        QFETCH(QString, verdict);

        QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 3);
        shares.append(QStringList(parts, u"4-41"_qs).join(u'|'));
        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(describe(report), (QStringList{"1 fits", "2 fits", "3 fits", verdict}));
    }

    void tenHugeTextsAreNotComputed()
    {
        // Well-formed, so that reading them would be all the work of a real check.
        const QString huge = QString(u"1-"_qs + QString(1 << 20, u'a'));
        const ShareCheckReport report = checkShares(QStringList(10, huge));
        QCOMPARE(outcomeName(report.outcome), u"tooFew"_qs);
        QCOMPARE(describe(report),
                 (QStringList{"1 tooLong", "2 tooLong", "3 tooLong", "4 tooLong", "5 tooLong", "6 tooLong",
                              "7 tooLong", "8 tooLong", "9 tooLong", "10 tooLong"}));
    }

    void stopsWhenAsked()
    {
        std::stop_source stop;
        stop.request_stop();
        const ShareCheckReport report =
            checkShares(ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 5), stop.get_token());
        QCOMPARE(outcomeName(report.outcome), u"stopped"_qs);
        QVERIFY(report.fittingFields.isEmpty());
        QVERIFY(report.fingerprint.isEmpty());
    }

    // Hexadecimal "0x" indices anywhere in the field, as some share makers write them.
    void randomIndices()
    {
        const QByteArray key = TestRandom::bytes(24);
        QStringList shares =
            ShareGenerator::sharesOf(key.toBase64(), 3, 6, 31, ShareGenerator::Indices::Random);
        shares[4] = ShareGenerator::withSlip(shares[4], 12);
        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(describe(report),
                 (QStringList{"1 fits", "2 fits", "3 fits", "4 fits", "5 doesNotFit", "6 fits"}));
        QCOMPARE(report.fingerprint, ShareGenerator::fingerprintOf(key));
    }
};

QTEST_GUILESS_MAIN(TestShareCheck)
#include "test_share_check.moc"
