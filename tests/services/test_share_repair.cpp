#include "encrypted_file_writer.h"
#include "services/encryption_service.h"
#include "services/file_probe.h"
#include "services/key_decoding.h"
#include "services/share_repair.h"
#include "share_generator.h"
#include "test_random.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

using Kind = ShareRepair::Change::Kind;
using Confirmation = ShareRepair::Confirmation;

enum class Indices { OneToThree, TwoFourFive, Random };

struct Deposit
{
    QByteArray key;
    QStringList shares; // the three the user holds
    QStringList spare;  // the other friends' shares
    QString filePath;
    QByteArray md5; // of the plaintext
};

// Five shares of a fresh key, three of which the user holds; its file encrypted under it in `dir`.
Deposit makeDeposit(const QTemporaryDir &dir, int keyBytes, Indices indices, qint64 plainSize = 300)
{
    Deposit deposit;
    deposit.key = TestRandom::bytes(keyBytes);
    const QStringList all = ShareGenerator::sharesOf(
        deposit.key.toBase64(), 3, 5, 31,
        indices == Indices::Random ? ShareGenerator::Indices::Random : ShareGenerator::Indices::Sequential);
    const QList<int> held = indices == Indices::TwoFourFive ? QList<int>{1, 3, 4} : QList<int>{0, 1, 2};
    for (int i = 0; i < all.size(); ++i)
        (held.contains(i) ? deposit.shares : deposit.spare).append(all[i]);
    const QByteArray plain = TestRandom::bytes(plainSize);
    deposit.md5 = QCryptographicHash::hash(plain, QCryptographicHash::Md5);
    deposit.filePath = dir.filePath(QStringLiteral("secret-%1.bin").arg(TestRandom::next()));
    if (!EncryptedFileWriter::writeFile(
            deposit.filePath, EncryptedFileWriter::fileContent(deposit.key, TestRandom::bytes(16), plain)))
        qFatal("cannot write the test file");
    return deposit;
}

// Where a part's value digits stand in a share text the generator made: "index-value|...".
struct ValueAt
{
    qsizetype start;
    qsizetype length;
};

ValueAt valueOf(const QString &share, int part)
{
    qsizetype start = 0;
    for (int k = 0; k < part; ++k)
        start = share.indexOf(u'|', start) + 1;
    qsizetype end = share.indexOf(u'|', start);
    if (end < 0)
        end = share.size();
    const qsizetype dash = share.indexOf(u'-', start);
    return {dash + 1, end - dash - 1};
}

QChar otherDigit(QChar c)
{
    return c == u'7' ? u'c' : u'7';
}

// The share as a slip of the hand would have it typed; "" when this share offers no place for it.
QString slipped(const QString &share, const QString &slip, int part)
{
    QString text = share;
    const ValueAt value = valueOf(share, part);
    const qsizetype first = value.start;
    const qsizetype last = value.start + value.length - 1;
    if (slip == u"replaceFirst")
        text[first] = otherDigit(text[first]);
    else if (slip == u"replaceLast")
        text[last] = otherDigit(text[last]);
    else if (slip == u"dropFirst")
        text.remove(first, 1);
    else if (slip == u"dropLast")
        text.remove(last, 1);
    else if (slip == u"addFirst")
        text.insert(first, u'5');
    else if (slip == u"addLast")
        text.insert(last + 1, u'5');
    else if (slip == u"swapFirst" || slip == u"swapLast") {
        qsizetype at = slip == u"swapFirst" ? first : last - 1;
        const int step = slip == u"swapFirst" ? 1 : -1;
        while (at >= first && at < last && text[at] == text[at + 1])
            at += step;
        if (at < first || at >= last)
            return {};
        std::swap(text[at], text[at + 1]);
    } else if (slip == u"index") {
        // The digit just before the "-": a share number 1-5, or the last of a random index's digits.
        const qsizetype at = value.start - 2;
        text[at] = text[at] == u'9'   ? u'8'
                   : text[at] == u'8' ? u'9'
                                      : QChar(u'6' + (text[at].unicode() - u'0') % 2);
    } else if (slip == u"lookAlike") {
        const qsizetype zero = text.indexOf(u'0', first);
        const qsizetype one = text.indexOf(u'1', first);
        if (zero >= 0 && zero <= last)
            text[zero] = u'o';
        else if (one >= 0 && one <= last)
            text[one] = u'l';
        else
            return {};
    } else if (slip == u"fullWidth") {
        for (QChar &c : text)
            c = QChar(c.unicode() + 0xFEE0);
    } else {
        qFatal("unknown slip");
    }
    return text;
}

bool proposes(const RepairReport &report, int field, const QString &text)
{
    return std::any_of(report.repairs.begin(), report.repairs.end(),
                       [&](const ShareRepair &r) { return r.field == field && r.repairedText == text; });
}

bool ordered(const RepairReport &report)
{
    const auto rank = [](const ShareRepair &r) {
        const bool halfWidthOnly =
            std::all_of(r.changes.begin(), r.changes.end(),
                        [](const ShareRepair::Change &c) { return c.kind == Kind::HalfWidth; });
        return std::make_pair(halfWidthOnly ? 0 : 1, static_cast<int>(r.confirmedBy));
    };
    return std::is_sorted(report.repairs.begin(), report.repairs.end(),
                          [&](const ShareRepair &a, const ShareRepair &b) { return rank(a) < rank(b); });
}

RepairEvidence evidenceOf(const Deposit &deposit, bool md5, QStringList failedKeys = {})
{
    RepairEvidence evidence;
    evidence.file = FileProbe::open(deposit.filePath);
    if (!evidence.file)
        qFatal("the test file cannot be probed");
    if (md5)
        evidence.expectedMd5 = deposit.md5;
    evidence.failedKeys = std::move(failedKeys);
    return evidence;
}

std::optional<QByteArray> restoredKey(const QStringList &shares)
{
    EncryptionService service;
    if (!service.restoreKeyFromShares(shares))
        return std::nullopt;
    return keyFromSecret(*service.restoredSecret());
}

} // namespace

class TestShareRepair : public QObject
{
    Q_OBJECT

private slots:
    void singleSlipIsFound_data();
    void singleSlipIsFound();
    void validWrongKeyIsRepairedThroughTheFile();
    void paddingPicksOneOfSeveral();
    void moreSharesStateTheOneRightValue_data();
    void moreSharesStateTheOneRightValue();
    void tieOfTwoKeysIsBrokenBySlips();
    void twoSlipsInOneShareNeedTheMd5();
    void nothingFoundForAShareOfAnotherDeposit();
    void stopEndsTheSearch();
    void paddingCheckMatchesTheDecryption_data();
    void paddingCheckMatchesTheDecryption();
};

void TestShareRepair::singleSlipIsFound_data()
{
    QTest::addColumn<QString>("slip");
    QTest::addColumn<Indices>("indices");
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<int>("part");

    const QStringList slips{u"replaceFirst"_qs, u"replaceLast"_qs, u"dropFirst"_qs, u"dropLast"_qs,
                            u"addFirst"_qs,     u"addLast"_qs,     u"swapFirst"_qs, u"swapLast"_qs,
                            u"index"_qs,        u"lookAlike"_qs,   u"fullWidth"_qs};
    const QList<std::pair<Indices, const char *>> styles{
        {Indices::OneToThree, "1-3"}, {Indices::TwoFourFive, "2,4,5"}, {Indices::Random, "random"}};
    const int keySizes[] = {16, 24, 32};
    int row = 0;
    for (const QString &slip : slips) {
        for (const auto &[indices, name] : styles) {
            const int keyBytes = keySizes[row % 3];
            // A 16-byte key's text fits one part; the others have two, and every third slip is in the last.
            const int part = keyBytes != 16 && row % 3 == 2 ? 1 : 0;
            QTest::addRow("%s, shares %s, AES-%d, part %d", qPrintable(slip), name, keyBytes * 8, part + 1)
                << slip << indices << keyBytes << part;
            ++row;
        }
    }
}

// Whatever the slip, the true repair is among the proposals; the file narrows them to a short,
// ordered list, and the MD5 value puts it first.
void TestShareRepair::singleSlipIsFound()
{
    QFETCH(QString, slip);
    QFETCH(Indices, indices);
    QFETCH(int, keyBytes);
    QFETCH(int, part);
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, keyBytes, indices);
    const int field = static_cast<int>(TestRandom::next() % 3);
    QStringList typed = deposit.shares;
    typed[field] = slipped(typed[field], slip, part);
    if (typed[field].isEmpty())
        QSKIP("this share has no place for the slip");
    const std::optional<QByteArray> typedKey = restoredKey(typed);
    if (typedKey == deposit.key)
        QSKIP("this slip leaves the share's value as it was");
    // A slip that still gives a key of the right form is searched once that key has failed on the
    // file, as the window remembers it.
    const QStringList failed = typedKey ? QStringList{keyFingerprint(*typedKey)} : QStringList();
    RepairEvidence noFile;
    noFile.failedKeys = failed;

    const RepairReport alone = repairShares(typed, noFile);
    QCOMPARE(alone.outcome, RepairReport::Outcome::Found);
    QVERIFY(proposes(alone, field, deposit.shares[field]));

    const RepairReport withFile = repairShares(typed, evidenceOf(deposit, false, failed));
    QVERIFY(proposes(withFile, field, deposit.shares[field]));
    QVERIFY(ordered(withFile));
    // A slip that breaks the key's form leaves few candidates to fix it; one that leaves a key of
    // the right form is searched in every part, and about one in 256 of a thousand or two passes
    // the padding check.
    const std::size_t most = typedKey ? 20 : 3;
    QVERIFY2(withFile.repairs.size() <= most, qPrintable(QString::number(withFile.repairs.size())));
    for (const ShareRepair &repair : withFile.repairs)
        QVERIFY(repair.confirmedBy == Confirmation::File);

    // The MD5 value confirms the key; with small share numbers a slip has twins in the other shares
    // that give the same key, which only the paper tells apart, so each of them is confirmed.
    const RepairReport withMd5 = repairShares(typed, evidenceOf(deposit, true, failed));
    QVERIFY(!withMd5.repairs.empty());
    QCOMPARE(withMd5.repairs.front().confirmedBy, Confirmation::Md5);
    const auto truth =
        std::find_if(withMd5.repairs.begin(), withMd5.repairs.end(), [&](const ShareRepair &r) {
            return r.field == field && r.repairedText == deposit.shares[field];
        });
    QVERIFY(truth != withMd5.repairs.end());
    for (const ShareRepair &repair : withMd5.repairs)
        QCOMPARE(repair.confirmedBy == Confirmation::Md5,
                 repair.fingerprint == ShareGenerator::fingerprintOf(deposit.key));
    const ShareRepair &best = *truth;
    QCOMPARE(best.confirmedBy, Confirmation::Md5);
    QCOMPARE(best.fields, (QList<int>{0, 1, 2}));
    // What the row tells the user: where, and what was typed against what the paper may show.
    const ShareRepair::Change &change = best.changes.back();
    if (slip == u"fullWidth" || slip == u"lookAlike") {
        QCOMPARE(best.changes.front().kind, Kind::HalfWidth);
    } else if (slip == u"index") {
        QCOMPARE(change.kind, Kind::Index);
        QCOMPARE(change.part, part + 1);
    } else {
        QCOMPARE(change.part, part + 1);
        QVERIFY(change.position >= 1);
        QVERIFY(slip.startsWith(u"replace") ? change.kind == Kind::Replaced
                : slip.startsWith(u"drop")  ? change.kind == Kind::Missing
                : slip.startsWith(u"add")   ? change.kind == Kind::Extra
                                            : change.kind == Kind::Swapped);
        const ValueAt value = valueOf(typed[field], part);
        const QString typedDigits = typed[field].sliced(value.start, value.length);
        QCOMPARE(typedDigits.sliced(change.position - 1, change.typed.size()), change.typed);
    }
    // The key opens the file: the repaired shares restore exactly it.
    QStringList repaired = typed;
    repaired[field] = best.repairedText;
    QCOMPARE(restoredKey(repaired), std::optional<QByteArray>(deposit.key));
}

// A slip that still gives a key of the right form: the key is restored and fails on the file, and
// the repair through the file finds the slip.
void TestShareRepair::validWrongKeyIsRepairedThroughTheFile()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree);
        for (int place = 0; place < 40; ++place) {
            QStringList typed = deposit.shares;
            const ValueAt value = valueOf(typed[1], 0);
            typed[1][value.start + value.length - 1 - place] =
                otherDigit(typed[1][value.start + value.length - 1 - place]);
            const std::optional<QByteArray> wrong = restoredKey(typed);
            if (!wrong || *wrong == deposit.key)
                continue;
            EncryptionService service;
            QVERIFY(service.restoreKeyFromShares(typed));
            const DecryptionOutcome outcome = service.decryptFile(deposit.filePath, {});
            if (outcome.failure != DecryptionFailure::WrongKeyOrDamaged)
                continue; // one wrong key in 256 gets through the padding
            const RepairReport report =
                repairShares(typed, evidenceOf(deposit, false, {keyFingerprint(*wrong)}));
            QVERIFY(proposes(report, 1, deposit.shares[1]));
            QVERIFY(std::none_of(report.repairs.begin(), report.repairs.end(), [&](const ShareRepair &r) {
                return r.fingerprint == keyFingerprint(*wrong);
            }));
            const RepairReport confirmed =
                repairShares(typed, evidenceOf(deposit, true, {keyFingerprint(*wrong)}));
            QCOMPARE(confirmed.repairs.front().fingerprint, ShareGenerator::fingerprintOf(deposit.key));
            QCOMPARE(confirmed.repairs.front().confirmedBy, Confirmation::Md5);
            return;
        }
    }
    QFAIL("no slip gave a key of the right form");
}

// The key's form alone leaves several candidates; the file's padding keeps the right one.
void TestShareRepair::paddingPicksOneOfSeveral()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 24, Indices::OneToThree);
        QStringList typed = deposit.shares;
        typed[0] = slipped(typed[0], u"replaceFirst"_qs, 0);
        if (restoredKey(typed))
            continue;
        const auto keysOf = [](const RepairReport &report) {
            QSet<QString> keys;
            for (const ShareRepair &repair : report.repairs)
                keys.insert(repair.fingerprint);
            return keys;
        };
        const RepairReport alone = repairShares(typed, {});
        if (keysOf(alone).size() < 2)
            continue;
        QVERIFY(proposes(alone, 0, deposit.shares[0]));
        const RepairReport withFile = repairShares(typed, evidenceOf(deposit, false));
        QVERIFY(proposes(withFile, 0, deposit.shares[0]));
        if (keysOf(withFile).size() > 1)
            continue; // a wrong key passed the padding check too: one in 256
        QCOMPARE(keysOf(withFile), QSet<QString>{ShareGenerator::fingerprintOf(deposit.key)});
        return;
    }
    QFAIL("the key's form always left one candidate");
}

void TestShareRepair::moreSharesStateTheOneRightValue_data()
{
    QTest::addColumn<QString>("slip");
    QTest::addColumn<int>("differences"); // how many changes the repair lists
    QTest::newRow("one digit") << u"replaceFirst"_qs << 1;
    QTest::newRow("a digit dropped") << u"dropLast"_qs << 1;
    QTest::newRow("the number before the dash") << u"index"_qs << 1;
    QTest::newRow("two digits") << u"two"_qs << 2;
}

// With five shares, four fix the key; the fifth is told the one value at its index.
void TestShareRepair::moreSharesStateTheOneRightValue()
{
    QFETCH(QString, slip);
    QFETCH(int, differences);
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 24, Indices::OneToThree);
    QStringList typed = deposit.shares + deposit.spare;
    if (slip == u"two") {
        typed[3] = slipped(typed[3], u"replaceFirst"_qs, 0);
        const ValueAt value = valueOf(typed[3], 0);
        typed[3][value.start + 5] = otherDigit(typed[3][value.start + 5]);
    } else {
        typed[3] = slipped(typed[3], slip, 0);
    }
    const RepairReport report = repairShares(typed, {});
    QCOMPARE(report.outcome, RepairReport::Outcome::Found);
    QCOMPARE(report.repairs.size(), std::size_t(1));
    const ShareRepair &repair = report.repairs.front();
    QCOMPARE(repair.field, 3);
    QCOMPARE(repair.number, std::optional<int>(4));
    QCOMPARE(repair.repairedText, deposit.spare[0]);
    QCOMPARE(repair.confirmedBy, Confirmation::Shares);
    QCOMPARE(static_cast<int>(repair.changes.size()), differences);
}

// Four shares, one slipped so that it gives a key of the right form with two of the others: two
// keys that as many shares confirm. The one the slipped share is one slip away from wins.
void TestShareRepair::tieOfTwoKeysIsBrokenBySlips()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree);
        QStringList typed = deposit.shares + deposit.spare.first(1);
        for (int place = 0; place < 40; ++place) {
            QStringList trial = typed;
            const ValueAt value = valueOf(trial[2], 0);
            trial[2][value.start + value.length - 1 - place] =
                otherDigit(trial[2][value.start + value.length - 1 - place]);
            const std::optional<QByteArray> wrong = restoredKey(trial.first(3));
            if (!wrong || *wrong == deposit.key)
                continue;
            // With indices 1-4 the right share is often one slip from the wrong key too, so the
            // shares alone may leave both; the file settles it.
            QVERIFY(oneSlipFromFitting({trial[0], trial[1], trial[3]}, trial[2]));
            QVERIFY(proposes(repairShares(trial, {}), 2, deposit.shares[2]));
            const RepairReport report = repairShares(trial, evidenceOf(deposit, false));
            if (!restoredKey(trial.first(3)) || report.repairs.size() != 1)
                continue; // the wrong key also passed the padding check: one in 256
            QCOMPARE(report.repairs.front().field, 2);
            QCOMPARE(report.repairs.front().repairedText, deposit.shares[2]);
            QCOMPARE(report.repairs.front().fingerprint, ShareGenerator::fingerprintOf(deposit.key));
            QCOMPARE(report.repairs.front().confirmedBy, Confirmation::Shares);
            return;
        }
    }
    QFAIL("no slip gave a second key of the right form");
}

// Two digits wrong in one share: searched only with the file and an MD5 value, which then tell
// the one right candidate among the many of the right form.
void TestShareRepair::twoSlipsInOneShareNeedTheMd5()
{
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 16, Indices::TwoFourFive, 2 << 20);
    QStringList typed = deposit.shares;
    typed[1] = slipped(typed[1], u"replaceFirst"_qs, 0);
    typed[1] = slipped(typed[1], u"dropLast"_qs, 0);

    const RepairReport withoutMd5 = repairShares(typed, evidenceOf(deposit, false));
    QVERIFY(!withoutMd5.twoSlipsSearched);
    QVERIFY(!proposes(withoutMd5, 1, deposit.shares[1]));

    const RepairReport report = repairShares(typed, evidenceOf(deposit, true));
    QVERIFY(report.twoSlipsSearched);
    QVERIFY(!report.repairs.empty());
    QCOMPARE(report.repairs.front().repairedText, deposit.shares[1]);
    QCOMPARE(report.repairs.front().confirmedBy, Confirmation::Md5);
    QCOMPARE(report.repairs.front().changes.size(), std::size_t(2));
}

// A share of another deposit is no slip away from anything: nothing is proposed.
void TestShareRepair::nothingFoundForAShareOfAnotherDeposit()
{
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree);
    const Deposit other = makeDeposit(dir, 32, Indices::OneToThree);
    QStringList typed = deposit.shares;
    typed[2] = other.shares[2];
    const RepairReport report = repairShares(typed, evidenceOf(deposit, false));
    QCOMPARE(report.outcome, RepairReport::Outcome::NothingFound);
    QVERIFY(report.repairs.empty());
}

void TestShareRepair::stopEndsTheSearch()
{
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 32, Indices::Random);
    QStringList typed = deposit.shares;
    typed[0] = slipped(typed[0], u"replaceFirst"_qs, 0);
    typed[0] = slipped(typed[0], u"replaceLast"_qs, 0);
    std::stop_source stop;
    stop.request_stop();
    const RepairReport report = repairShares(typed, evidenceOf(deposit, true), stop.get_token());
    QCOMPARE(report.outcome, RepairReport::Outcome::Stopped);
    QVERIFY(report.repairs.empty());
}

void TestShareRepair::paddingCheckMatchesTheDecryption_data()
{
    QTest::addColumn<int>("plainSize");
    QTest::newRow("one block: the IV is the block before") << 5;
    QTest::newRow("a full block of padding") << 32;
    QTest::newRow("many blocks") << 1000;
}

// The probe's verdict on a key is the decryption's own, for the right key and for many wrong ones.
void TestShareRepair::paddingCheckMatchesTheDecryption()
{
    QFETCH(int, plainSize);
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 16, Indices::OneToThree, plainSize);
    const std::optional<FileProbe> probe = FileProbe::open(deposit.filePath);
    QVERIFY(probe);
    QVERIFY(probe->paddingFits(deposit.key));
    QCOMPARE(probe->decryptedMd5(deposit.key), std::optional<QByteArray>(deposit.md5));
    int fitting = 0;
    for (int i = 0; i < 300; ++i) {
        const QByteArray wrong = TestRandom::bytes(16);
        const bool fits = probe->paddingFits(wrong);
        fitting += fits;
        EncryptionService service;
        QVERIFY(service.restoreKeyFromShares(ShareGenerator::sharesOfKey(wrong, 3, 3)));
        const DecryptionOutcome outcome = service.decryptFile(deposit.filePath, {});
        QCOMPARE(fits, outcome.failure != DecryptionFailure::WrongKeyOrDamaged);
        QCOMPARE(probe->decryptedMd5(wrong).has_value(), fits);
        if (outcome.outputPath)
            QVERIFY(QFile::remove(*outcome.outputPath));
    }
    // About one in 256 wrong keys passes; far more would mean the check does not look.
    QVERIFY(fitting < 12);
}

QTEST_GUILESS_MAIN(TestShareRepair)
#include "test_share_repair.moc"
