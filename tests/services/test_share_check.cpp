#include "encrypted_file_writer.h"
#include "services/big_num.h"
#include "services/secret_sharing_service.h"
#include "services/share_check.h"
#include "share_generator.h"
#include "test_random.h"

#include <QTemporaryDir>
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
        case ShareVerdict::Kind::TooManyParts:
            text += u"tooManyParts "_qs + QString::number(v.parts);
            break;
        }
        if (v.shortPart > 0)
            text += u" short "_qs + QString::number(v.shortPart);
        shown << text;
    }
    return shown;
}

QString faultName(SecretSharingService::ReadFault::Kind kind)
{
    using Kind = SecretSharingService::ReadFault::Kind;
    switch (kind) {
    case Kind::FullWidth:
        return u"fullWidth"_qs;
    case Kind::NotDigit:
        return u"notDigit"_qs;
    case Kind::WhiteSpaceInNumber:
        return u"whiteSpace"_qs;
    case Kind::MissingDash:
        return u"missingDash"_qs;
    case Kind::OtherDash:
        return u"otherDash"_qs;
    case Kind::DoubleDash:
        return u"doubleDash"_qs;
    case Kind::MissingBar:
        return u"missingBar"_qs;
    case Kind::EmptyNumber:
        return u"emptyNumber"_qs;
    case Kind::EmptyPart:
        return u"emptyPart"_qs;
    case Kind::Other:
        return u"other"_qs;
    }
    return {};
}

// The share with `count` digits cut off the end of the value of its `part` (from 1).
QString withPartCut(const QString &share, int part, int count)
{
    QStringList parts = share.split(u'|');
    parts[part - 1].chop(count);
    return parts.join(u'|');
}

// The share with `change` added to the value of its first part, written as the generator writes it.
QString withFirstValueMoved(const QString &share, qint64 change)
{
    const qsizetype dash = share.indexOf(u'-');
    const qsizetype bar = share.indexOf(u'|');
    BigNum value = BigNum::fromDigits(QStringView(share).sliced(dash + 1, bar - dash - 1), 16);
    const auto amount = static_cast<BN_ULONG>(change < 0 ? -change : change);
    checkBn(change < 0 ? BN_sub_word(value.get(), amount) : BN_add_word(value.get(), amount));
    return share.left(dash + 1) + QString::fromLatin1(value.toHex()).toLower() + share.mid(bar);
}

// Whether the value of the share's first part, moved by `change`, differs from it in one digit
// only: a change that a slip of the hand makes. A carry or a borrow changes two or more.
bool changesOneDigit(const QString &share, qint64 change)
{
    const QString moved = withFirstValueMoved(share, change);
    if (moved.size() != share.size())
        return false;
    qsizetype differ = 0;
    for (qsizetype i = 0; i < share.size(); ++i)
        differ += moved[i] != share[i] ? 1 : 0;
    return differ == 1;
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
                           "6 fits",       "7 fits", "8 fits", "9 fits", "10 doesNotFit short 2"}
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
            << QStringList{"1 fits", "2 doesNotFit short 2", "3 fits", "4 fits", "5 fits"} << false << false
            << true;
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
    // give it weight one, so they rebuild another valid key. Only more shares can tell which is true,
    // or, with four, the tie-break between keys that as many shares confirm: the key whose left-out
    // share is one slip from lying on it, when only one key's is. Four shares give three keys of
    // three shares: the true one of 1, 2 and 4, whose left-out share 3 holds the slip; that of 1, 2
    // and 3, on which share 4 would lie with 3 more (the weight of index 3 at index 4 through 1, 2
    // and 3); and that of 2, 3 and 4 (weight -8 at zero: the letter "A" becomes "9"), on which share 1
    // would lie with 3 less. Whether 3 more or 3 less changes one digit or carries into a second one
    // depends on the last digits the shares were drawn with, so each row fixes them: "oneNear" and
    // "fourNear" say whether shares 1 and 4 are one digit from the wrong keys; the slip always
    // changes one digit. (All four shares give a key of threshold four, with no share left out.)
    void slipThatStillGivesAKey_data()
    {
        QTest::addColumn<int>("shareCount");
        QTest::addColumn<bool>("oneNear");
        QTest::addColumn<bool>("fourNear");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<bool>("trueKey");
        QTest::addColumn<bool>("noneLeftOver");

        QTest::newRow("five shares tell it")
            << 5 << true << true << "key"
            << QStringList{"1 fits", "2 fits", "3 doesNotFit", "4 fits", "5 fits"} << true << false;
        QTest::newRow("four shares, two keys alike")
            << 4 << true << true << "differentKeys"
            << QStringList{"1 cannotBeChecked", "2 cannotBeChecked", "3 cannotBeChecked", "4 cannotBeChecked"}
            << false << false;
        // Share 4 one slip from the wrong key of 1, 2 and 3 as well: still two keys alike.
        QTest::newRow("four shares, two keys one slip away")
            << 4 << false << true << "differentKeys"
            << QStringList{"1 cannotBeChecked", "2 cannotBeChecked", "3 cannotBeChecked", "4 cannotBeChecked"}
            << false << false;
        // Shares 4 and 1 would need two digits changed to lie on the wrong keys, share 3 one: the
        // true key is told apart. No share beyond its three confirms it.
        QTest::newRow("four shares, only the true key one slip away")
            << 4 << false << false << "key" << QStringList{"1 fits", "2 fits", "3 doesNotFit", "4 fits"}
            << true << true;
        // Nothing can tell here; the summary says that no share was left over to cross-check. Shares 1
        // and 4 matter only with four shares or more.
        QTest::newRow("three shares, a wrong key")
            << 3 << true << true << "key" << QStringList{"1 fits", "2 fits", "3 fits"} << false << true;
    }

    void slipThatStillGivesAKey()
    {
        QFETCH(int, shareCount);
        QFETCH(bool, oneNear);
        QFETCH(bool, fourNear);
        QFETCH(QString, outcome);
        QFETCH(QStringList, verdicts);
        QFETCH(bool, trueKey);
        QFETCH(bool, noneLeftOver);

        // Bytes 21 to 23 of zero make the Base64 letters 28 to 31 "AAAA", inside the first chunk.
        QByteArray key = TestRandom::bytes(32);
        key.replace(21, 3, QByteArray(3, '\0'));
        const QStringList drawn = ShareGenerator::sharesOfKey(key, 3, shareCount);
        // Adding q(x) = u x + v x (x - 1) / 2 to the first values at each index x keeps them shares
        // of the same key, as q is zero at zero and of degree two; it sets the last digits. u sets
        // share 1's; v then share 3's (it moves by 3 u + 3 v); share 4 moves by 4 u + 6 v, which
        // reaches every last digit of its parity, each for two v apart by 8 that leave share 3 with
        // last digits 8 apart, one of them not "f". So some u and v give every row its last digits.
        QStringList shares;
        for (int u = 0; u < 16 && shares.isEmpty(); ++u) {
            for (int v = 0; v < 16 && shares.isEmpty(); ++v) {
                QStringList moved;
                for (int x = 1; x <= shareCount; ++x)
                    moved.append(
                        withFirstValueMoved(drawn[x - 1], qint64(u) * x + qint64(v) * x * (x - 1) / 2));
                const bool fits = changesOneDigit(moved[2], 1) &&
                                  (shareCount < 4 || (changesOneDigit(moved[0], -3) == oneNear &&
                                                      changesOneDigit(moved[3], 3) == fourNear));
                if (fits)
                    shares = moved;
            }
        }
        QVERIFY2(!shares.isEmpty(), "no shares of the key with the row's last digits");
        shares[2] = withFirstValueMoved(shares[2], 1);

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

    // A share of a key has at most eight parts; one with more is read, so that the tool can say how
    // many it has, but not tried with the others. A text the grammar refuses is told as such first.
    void tooManyPartsToBeAShare_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("eight") << 8 << "4-41"
                               << "4 parts 8 2";
        QTest::newRow("nine") << 9 << "4-41"
                              << "4 tooManyParts 9";
        QTest::newRow("forty") << 40 << "4-41"
                               << "4 tooManyParts 40";
        QTest::newRow("nine, not in the share format") << 9 << "4-4g"
                                                       << "4 notValid 分片格式错误:无效的数值";
    }

    void tooManyPartsToBeAShare()
    {
        QFETCH(int, parts);
        QFETCH(QString, part);
        QFETCH(QString, verdict);

        QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 3);
        shares.append(QStringList(parts, part).join(u'|'));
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
            checkShares(ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 5), {}, stop.get_token());
        QCOMPARE(outcomeName(report.outcome), u"stopped"_qs);
        QVERIFY(report.fittingFields.isEmpty());
        QVERIFY(report.fingerprint.isEmpty());
    }

    // What the tool tells about a text that cannot be read: the first fault, where it is, and the
    // character to blame as typed.
    void faultsOfUnreadableShares_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("inIndex");

        QTest::newRow("full-width dash") << u"1\uFF0Dab|1-cd"_qs << "fullWidth" << u"\uFF0D"_qs << 1 << false;
        QTest::newRow("full-width digit, the first one named")
            << u"1-ab|\uFF12-c\uFF44"_qs << "fullWidth" << u"\uFF12"_qs << 2 << false;
        QTest::newRow("full-width bar") << u"1-ab\uFF5C1-cd"_qs << "fullWidth" << u"\uFF5C"_qs << 1 << false;
        QTest::newRow("ideographic space inside a value")
            << u"1-ab\u3000cd"_qs << "fullWidth" << u"\u3000"_qs << 1 << false;
        QTest::newRow("letter o for 0 in a value") << "1-ab|1-1o2"
                                                   << "notDigit"
                                                   << "o" << 2 << false;
        QTest::newRow("capital O for 0 in an index") << "1O-ab"
                                                     << "notDigit"
                                                     << "O" << 1 << true;
        QTest::newRow("letter l for 1") << "1-ab|1-l2"
                                        << "notDigit"
                                        << "l" << 2 << false;
        QTest::newRow("capital I for 1 in an index") << "I-ab"
                                                     << "notDigit"
                                                     << "I" << 1 << true;
        QTest::newRow("g is no hexadecimal digit") << "1-12g4"
                                                   << "notDigit"
                                                   << "g" << 1 << false;
        QTest::newRow("hexadecimal letter in a decimal index") << "1a-12"
                                                               << "notDigit"
                                                               << "a" << 1 << true;
        QTest::newRow("a character beyond the BMP")
            << u"1-1\U0001F600"_qs << "notDigit" << u"\U0001F600"_qs << 1 << false;
        QTest::newRow("space inside a value") << "1-ab cd"
                                              << "whiteSpace"
                                              << " " << 1 << false;
        QTest::newRow("tab inside an index") << "1\t2-ab"
                                             << "whiteSpace"
                                             << "\t" << 1 << true;
        QTest::newRow("byte-order mark inside a value")
            << u"1-ab\uFEFFcd"_qs << "whiteSpace" << u"\uFEFF"_qs << 1 << false;
        QTest::newRow("zero-width space inside a value")
            << u"1-ab|1-c\u200Bd"_qs << "notDigit" << u"\u200B"_qs << 2 << false;
        QTest::newRow("word joiner before an index")
            << u"\u20601-ab"_qs << "notDigit" << u"\u2060"_qs << 1 << true;
        QTest::newRow("Cyrillic letter es for c")
            << u"1-ab\u0441d"_qs << "notDigit" << u"\u0441"_qs << 1 << false;
        QTest::newRow("minus sign inside a value, where \"-\" is no digit either")
            << u"1-ab\u2212cd"_qs << "notDigit" << u"\u2212"_qs << 1 << false;
        QTest::newRow("no dash") << "1-ab|2cd"
                                 << "missingDash"
                                 << "" << 2 << false;
        QTest::newRow("colon for a dash") << "1:ab"
                                          << "missingDash"
                                          << "" << 1 << false;
        QTest::newRow("minus sign for the dash")
            << u"1\u2212ab"_qs << "otherDash" << u"\u2212"_qs << 1 << false;
        QTest::newRow("en dash for the dash, second part")
            << u"1-ab|1\u2013cd"_qs << "otherDash" << u"\u2013"_qs << 2 << false;
        QTest::newRow("em dash for the dash") << u"1\u2014ab"_qs << "otherDash" << u"\u2014"_qs << 1 << false;
        QTest::newRow("small hyphen-minus for the dash")
            << u"1\uFE63ab"_qs << "otherDash" << u"\uFE63"_qs << 1 << false;
        QTest::newRow("two dashes in a row") << "1--9f"
                                             << "doubleDash"
                                             << "" << 1 << false;
        QTest::newRow("two dashes in a row, second part") << "1-ab|1-c--d"
                                                          << "doubleDash"
                                                          << "" << 2 << false;
        QTest::newRow("no bar between two parts") << "1-ab1-cd"
                                                  << "missingBar"
                                                  << "" << 1 << false;
        QTest::newRow("nothing after the dash") << "1-ab|1-"
                                                << "emptyNumber"
                                                << "" << 2 << false;
        QTest::newRow("nothing before the dash") << "-ab"
                                                 << "emptyNumber"
                                                 << "" << 1 << true;
        QTest::newRow("a bar too many at the end") << "1-ab|"
                                                   << "emptyPart"
                                                   << "" << 2 << false;
        QTest::newRow("two bars") << "1-ab|| 1-cd"
                                  << "emptyPart"
                                  << "" << 2 << false;
    }

    void faultsOfUnreadableShares()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, character);
        QFETCH(int, part);
        QFETCH(bool, inIndex);

        const ShareCheckReport report = checkShares({text});
        QCOMPARE(report.verdicts.size(), std::size_t(1));
        const ShareVerdict &verdict = report.verdicts.front();
        QCOMPARE(verdict.kind, ShareVerdict::Kind::NotValid);
        QVERIFY(!verdict.number);
        QCOMPARE(faultName(verdict.fault.kind), kind);
        QCOMPARE(verdict.fault.character, character);
        QCOMPARE(verdict.fault.part, part);
        if (kind != u"fullWidth")
            QCOMPARE(verdict.fault.inIndex, inIndex);
    }

    // One text read alone is judged as the check reads it among others, before any combination.
    void readAlone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verdict");

        QTest::newRow("a share") << "4-ab|4-cd"
                                 << "1 cannotBeChecked";
        QTest::newRow("full-width dash") << u"4\uFF0Dab"_qs << "1 notValid 分片格式错误:缺少分隔符\"-\"";
        QTest::newRow("letter for a digit") << "4-1o"
                                            << "1 notValid 分片格式错误:无效的数值";
        QTest::newRow("too long") << QString(SecretSharingService::maximumKeyShareLength + 1, u'1')
                                  << "1 tooLong";
        QTest::newRow("too many parts") << QStringList(9, u"4-ab"_qs).join(u'|') << "1 tooManyParts 9";
    }

    void readAlone()
    {
        QFETCH(QString, text);
        QFETCH(QString, verdict);

        ShareCheckReport alone;
        alone.verdicts.push_back(::readAlone(text));
        QCOMPARE(describe(alone), QStringList{verdict});
        // The same reading as the check's, down to the fault and the number.
        const ShareVerdict &read = alone.verdicts.front();
        const ShareCheckReport report = checkShares({text});
        const ShareVerdict &checked = report.verdicts.front();
        QCOMPARE(describe(alone), describe(checkShares({text})));
        QCOMPARE(read.number, checked.number);
        QCOMPARE(faultName(read.fault.kind), faultName(checked.fault.kind));
        QCOMPARE(read.fault.character, checked.fault.character);
        QCOMPARE(read.fault.part, checked.fault.part);
    }

    // Every text the grammar refuses has a fault the tool can name: none falls through to "other".
    void everyRefusedTextHasANamedFault()
    {
        const QString alphabet = u"0123456789abcdefgxoO-| \t+\u3000\uFF0D\u2212\u200B\uFEFF"_qs;
        for (int round = 0; round < 2000; ++round) {
            QString text;
            const int length = 1 + static_cast<int>(TestRandom::next() % 12);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(static_cast<qsizetype>(TestRandom::next() % alphabet.size()));
            try {
                SecretSharingService::readShare(text);
            } catch (const std::invalid_argument &) {
                if (SecretSharingService::faultIn(text).kind == SecretSharingService::ReadFault::Kind::Other)
                    QFAIL(qPrintable(u"no fault named for a refused text of length %1"_qs.arg(text.size())));
            }
        }
    }

    // The number its owner sees: the same index in every part, in decimal, below 10000; and for
    // every share that could be read, whatever its verdict.
    void shareNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number"); // -1: none

        QTest::newRow("one part") << "4-ab" << 4;
        QTest::newRow("same index in every part") << "7-ab|7-cd|7-ef" << 7;
        QTest::newRow("hexadecimal index shown in decimal") << "0x1A-ab|0x1a-cd" << 26;
        QTest::newRow("written two ways") << "12-ab| 0xc-cd" << 12;
        QTest::newRow("leading zeros and a plus") << "+0009-ab" << 9;
        QTest::newRow("largest") << "9999-ab|9999-cd" << 9999;
        QTest::newRow("too large") << "10000-ab" << -1;
        QTest::newRow("far too large") << "123456789012345678901234567890-ab" << -1;
        QTest::newRow("different indices") << "4-ab|5-cd" << -1;
        QTest::newRow("unreadable") << "4-ab|5cd" << -1;
    }

    void shareNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, number);

        const ShareCheckReport report = checkShares({text});
        QCOMPARE(report.verdicts.front().number, number < 0 ? std::nullopt : std::optional<int>(number));
    }

    void numbersForEveryReadableVerdict()
    {
        QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 5);
        shares[1] = ShareGenerator::withSlip(shares[1], 2); // does not fit
        shares.append(shares[2]);                           // same as
        const ShareCheckReport report = checkShares(shares);
        QCOMPARE(describe(report),
                 (QStringList{"1 fits", "2 doesNotFit", "3 fits", "4 fits", "5 fits", "6 sameAs 3"}));
        const QList<int> numbers{1, 2, 3, 4, 5, 3};
        for (std::size_t i = 0; i < report.verdicts.size(); ++i)
            QCOMPARE(report.verdicts[i].number, std::optional<int>(numbers[static_cast<qsizetype>(i)]));
    }

    // A part clearly shorter than the same part of the others: more than two digits shorter than
    // the length at least two other readable shares agree on.
    void cutShort_data()
    {
        QTest::addColumn<int>("others"); // how many other shares are typed before the cut one
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("verdict");

        QTest::newRow("three digits off the last part") << 4 << 2 << 3 << "5 doesNotFit short 2";
        QTest::newRow("ten digits off the first part") << 4 << 1 << 10 << "5 doesNotFit short 1";
        QTest::newRow("two digits off: a leading zero or two") << 4 << 2 << 2 << "5 doesNotFit";
        QTest::newRow("no key, two others agree") << 2 << 1 << 5 << "3 cannotBeChecked short 1";
        QTest::newRow("only one other to compare with") << 1 << 1 << 5 << "2 cannotBeChecked";
    }

    void cutShort()
    {
        QFETCH(int, others);
        QFETCH(int, part);
        QFETCH(int, digits);
        QFETCH(QString, verdict);

        const QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 5);
        QStringList typed = shares.first(others);
        typed.append(withPartCut(shares.last(), part, digits));
        const ShareCheckReport report = checkShares(typed);
        QCOMPARE(describe(report).last(), verdict);
        // The shares it is compared with are never said to be cut short themselves.
        for (std::size_t i = 0; i + 1 < report.verdicts.size(); ++i)
            QCOMPARE(report.verdicts[i].shortPart, 0);
    }

    // The digits of a value are counted as restoring the key reads them: white space it takes
    // around a number, whichever, is no digit.
    void cutShortWhateverTheWhiteSpace_data()
    {
        QTest::addColumn<QString>("padding");
        QTest::newRow("byte-order marks") << u"\uFEFF"_qs;
        QTest::newRow("no-break spaces") << u"\u00A0\u00A0"_qs;
        QTest::newRow("ideographic space and line separator") << u"\u3000\u2028"_qs;
    }

    void cutShortWhateverTheWhiteSpace()
    {
        QFETCH(QString, padding);

        const QStringList shares = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 5);
        QStringList typed = shares.first(4);
        QStringList parts = withPartCut(shares.last(), 2, 3).split(u'|');
        parts[1].insert(parts[1].indexOf(u'-') + 1, padding);
        parts[1].append(padding);
        typed.append(parts.join(u'|'));
        QCOMPARE(describe(checkShares(typed)).last(), u"5 doesNotFit short 2"_qs);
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

    // A key that already failed on the file is no key to the check, whatever the shares say.
    void keyThatFailedIsNoKey()
    {
        const QByteArray key = TestRandom::bytes(32);
        const QStringList shares = ShareGenerator::sharesOfKey(key, 3, 3);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.bin"));
        QVERIFY(EncryptedFileWriter::writeFile(
            path, EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), TestRandom::bytes(100))));
        RepairEvidence evidence;
        evidence.file = FileProbe::open(path);
        QVERIFY(evidence.file);
        QCOMPARE(checkShares(shares, evidence).outcome, ShareCheckReport::Outcome::KeyFound);
        // A failure on another file says nothing about this one.
        evidence.failedKeys = {FailedKey{ShareGenerator::fingerprintOf(key), FileIdentity{}}};
        QCOMPARE(checkShares(shares, evidence).outcome, ShareCheckReport::Outcome::KeyFound);
        evidence.failedKeys = {FailedKey{ShareGenerator::fingerprintOf(key), evidence.file->identity()}};
        const ShareCheckReport report = checkShares(shares, evidence);
        QCOMPARE(report.outcome, ShareCheckReport::Outcome::NoValidKey);
        QVERIFY(report.fingerprint.isEmpty());
    }

    // Four shares, one with a slip that still gives a key of the right form with two of the others:
    // two keys that as many shares confirm. The share one slip away from the other key is named.
    void tieOfTwoKeysNamesTheSlippedShare()
    {
        for (int attempt = 0; attempt < 300; ++attempt) {
            const QByteArray key = TestRandom::bytes(32);
            QStringList shares = ShareGenerator::sharesOfKey(key, 3, 4);
            const qsizetype start = shares[2].indexOf(u'-') + 1;
            for (int place = 0; place < 40; ++place) {
                QStringList typed = shares;
                QChar &digit = typed[2][start + place];
                digit = digit == u'7' ? u'c' : u'7';
                std::vector<const SecretSharingService::Share *> three;
                const SecretSharingService::Share a = SecretSharingService::readShare(typed[0]);
                const SecretSharingService::Share b = SecretSharingService::readShare(typed[1]);
                const SecretSharingService::Share c = SecretSharingService::readShare(typed[2]);
                QString secret;
                try {
                    secret = SecretSharingService::secretFromShares({&a, &b, &c});
                } catch (const std::exception &) {
                    continue;
                }
                if (QByteArray::fromBase64(secret.toLatin1()).size() != 32 || secret.size() != 44)
                    continue;
                // Shares 1, 2 and the slipped 3 give a second key of the right form.
                const ShareCheckReport report = checkShares(typed);
                if (report.outcome != ShareCheckReport::Outcome::KeyFound)
                    continue; // the right share 4 is one slip from the wrong key too: the file decides
                QCOMPARE(report.fingerprint, ShareGenerator::fingerprintOf(key));
                QCOMPARE(report.verdicts[2].kind, ShareVerdict::Kind::DoesNotFit);
                QCOMPARE(report.fittingFields, (QList<int>{0, 1, 3}));
                return;
            }
        }
        QFAIL("no slip gave a second key that the shares alone tell apart");
    }
};

QTEST_GUILESS_MAIN(TestShareCheck)
#include "test_share_check.moc"
