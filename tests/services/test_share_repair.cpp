#include "encrypted_file_writer.h"
#include "services/content_evidence.h"
#include "services/encryption_service.h"
#include "services/file_probe.h"
#include "services/key_decoding.h"
#include "services/share_repair.h"
#include "share_generator.h"
#include "test_random.h"

#include <QCryptographicHash>
#include <QList>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

using Kind = ShareRepair::Change::Kind;
using Level = KeyEvidence::Level;

enum class Indices { OneToThree, TwoFourFive, Random };

// What the encrypted file holds: what people keep (a letter, a PDF), or bytes that look random,
// which leave the padding check as the only test of a key.
enum class Plain { Letter, Pdf, Random };

QByteArray plaintextOf(Plain kind, qint64 size)
{
    if (kind == Plain::Random)
        return TestRandom::bytes(static_cast<int>(size));
    QByteArray bytes = kind == Plain::Pdf ? QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") : QByteArray();
    const QByteArray line = QStringLiteral("见字如面。家里一切都好，勿念。\n").toUtf8();
    while (bytes.size() < size)
        bytes += line;
    bytes.truncate(static_cast<int>(size));
    // A letter cut inside a character is no longer text: cut at the last whole one.
    while (kind == Plain::Letter && !bytes.isEmpty() &&
           (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80)
        bytes.chop(1);
    if (kind == Plain::Letter && !bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) >= 0xC0)
        bytes.chop(1);
    return bytes;
}

struct Deposit
{
    QByteArray key;
    QStringList shares; // the three the user holds
    QStringList spare;  // the other friends' shares
    QString filePath;
    QByteArray md5; // of the plaintext
};

// Five shares of a fresh key, three of which the user holds; its file encrypted under it in `dir`.
Deposit makeDeposit(const QTemporaryDir &dir, int keyBytes, Indices indices, qint64 plainSize = 300,
                    Plain plainKind = Plain::Letter)
{
    Deposit deposit;
    deposit.key = TestRandom::bytes(keyBytes);
    const QStringList all = ShareGenerator::sharesOf(
        deposit.key.toBase64(), 3, 5, 31,
        indices == Indices::Random ? ShareGenerator::Indices::Random : ShareGenerator::Indices::Sequential);
    const QList<int> held = indices == Indices::TwoFourFive ? QList<int>{1, 3, 4} : QList<int>{0, 1, 2};
    for (int i = 0; i < all.size(); ++i)
        (held.contains(i) ? deposit.shares : deposit.spare).append(all[i]);
    const QByteArray plain = plaintextOf(plainKind, plainSize);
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

// A proposal holds this repair of this field, among the twins that give its key.
const KeyProposal *proposalWith(const RepairReport &report, int field, const QString &text)
{
    for (const KeyProposal &proposal : report.proposals) {
        for (const ShareRepair &r : proposal.repairs) {
            if (r.field == field && r.repairedText == text)
                return &proposal;
        }
    }
    return nullptr;
}

bool proposes(const RepairReport &report, int field, const QString &text)
{
    return proposalWith(report, field, text) != nullptr;
}

bool ordered(const RepairReport &report)
{
    return std::is_sorted(
        report.proposals.begin(), report.proposals.end(),
        [](const KeyProposal &a, const KeyProposal &b) { return a.confirmedBy < b.confirmedBy; });
}

RepairEvidence evidenceOf(const Deposit &deposit, bool md5, const QList<QByteArray> &failedKeys = {})
{
    RepairEvidence evidence;
    evidence.file = FileProbe::open(deposit.filePath);
    if (!evidence.file)
        qFatal("the test file cannot be probed");
    if (md5)
        evidence.expectedMd5 = deposit.md5;
    for (const QByteArray &key : failedKeys)
        evidence.failedKeys.append(FailedKey{keyFingerprint(key), evidence.file->identity()});
    return evidence;
}

std::optional<QByteArray> restoredKey(const QStringList &shares)
{
    EncryptionService service;
    if (!service.restoreKeyFromShares(shares))
        return std::nullopt;
    return keyFromSecret(*service.restoredSecret());
}

// Every repair of every proposal: its shares rebuild the proposal's key.
void checkProposalsRebuildTheirKeys(const RepairReport &report)
{
    for (const KeyProposal &proposal : report.proposals) {
        QVERIFY(!proposal.repairs.empty());
        for (const ShareRepair &repair : proposal.repairs) {
            QCOMPARE(repair.shares.size(), repair.fields.size());
            const std::optional<QByteArray> key = restoredKey(repair.shares);
            QVERIFY(key);
            QCOMPARE(keyFingerprint(*key), proposal.fingerprint);
        }
    }
}

} // namespace

class TestShareRepair : public QObject
{
    Q_OBJECT

private slots:
    void singleSlipIsFound_data();
    void singleSlipIsFound();
    void contentTellsTheTrueKey_data();
    void contentTellsTheTrueKey();
    void randomContentGivesAnHonestTie();
    void twinsAreOneProposal();
    void lookAlikesInTwoShares();
    void moreSharesStateTheOneRightValue_data();
    void moreSharesStateTheOneRightValue();
    void valueWithAnOddNumberOfDigits();
    void tieOfTwoKeysIsBrokenBySlips();
    void twoSlipsInOneShare_data();
    void twoSlipsInOneShare();
    void nothingWrong_data();
    void nothingWrong();
    void md5RefutesEveryCandidate();
    void typedKeyFailsTheMd5();
    void sharesOfAnotherDeposit();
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

// Whatever the slip, the true repair is found; with a letter in the file its content puts the right
// key first and alone, and the MD5 value confirms it.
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
    const QString right = ShareGenerator::fingerprintOf(deposit.key);

    // Without the file, a slip that still gives a key of the right form cannot be told from none.
    const RepairReport alone = repairShares(typed, {});
    if (typedKey) {
        QCOMPARE(alone.outcome, RepairReport::Outcome::NothingWrong);
        QCOMPARE(alone.nothingWrongBy, Level::Format);
    } else {
        QCOMPARE(alone.outcome, RepairReport::Outcome::Found);
        QVERIFY(proposes(alone, field, deposit.shares[field]));
    }

    // A key of the right form is searched past once it has failed on the file, as the window
    // remembers it; the file's content then confirms the right key alone.
    const QList<QByteArray> failed = typedKey ? QList<QByteArray>{*typedKey} : QList<QByteArray>{};
    const RepairReport withFile = repairShares(typed, evidenceOf(deposit, false, failed));
    QCOMPARE(withFile.outcome, RepairReport::Outcome::Found);
    QCOMPARE(withFile.proposals.size(), std::size_t(1));
    QCOMPARE(withFile.proposals.front().fingerprint, right);
    QCOMPARE(withFile.proposals.front().confirmedBy, Level::Content);
    QCOMPARE(withFile.proposals.front().content.kind, ContentEvidence::Kind::Utf8Text);
    QVERIFY(proposes(withFile, field, deposit.shares[field]));
    QCOMPARE(withFile.tied, 0);
    QVERIFY(ordered(withFile));
    checkProposalsRebuildTheirKeys(withFile);

    const RepairReport withMd5 = repairShares(typed, evidenceOf(deposit, true, failed));
    QCOMPARE(withMd5.proposals.size(), std::size_t(1));
    const KeyProposal &best = withMd5.proposals.front();
    QCOMPARE(best.confirmedBy, Level::Md5);
    QCOMPARE(best.fingerprint, right);
    const auto truth = std::find_if(best.repairs.begin(), best.repairs.end(), [&](const ShareRepair &r) {
        return r.field == field && r.repairedText == deposit.shares[field];
    });
    QVERIFY(truth != best.repairs.end());
    QCOMPARE(truth->fields, (QList<int>{0, 1, 2}));
    // What the row tells the user: where, and what was typed against what the paper may show.
    const ShareRepair::Change &change = truth->changes.back();
    if (slip == u"fullWidth" || slip == u"lookAlike") {
        QCOMPARE(truth->changes.front().kind, Kind::HalfWidth);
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
    checkProposalsRebuildTheirKeys(withMd5);
}

void TestShareRepair::contentTellsTheTrueKey_data()
{
    QTest::addColumn<Plain>("plain");
    QTest::addColumn<ContentEvidence::Kind>("kind");
    QTest::newRow("a letter") << Plain::Letter << ContentEvidence::Kind::Utf8Text;
    QTest::newRow("a PDF document") << Plain::Pdf << ContentEvidence::Kind::Signature;
}

// A slip that still gives a key of the right form, which the file refused: among the keys one
// slip away that pass the padding, only the right one turns the file into what people keep.
void TestShareRepair::contentTellsTheTrueKey()
{
    QFETCH(Plain, plain);
    QFETCH(ContentEvidence::Kind, kind);
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree, 3000, plain);
        for (int place = 0; place < 40; ++place) {
            QStringList typed = deposit.shares;
            const ValueAt value = valueOf(typed[1], 0);
            QChar &digit = typed[1][value.start + value.length - 1 - place];
            digit = otherDigit(digit);
            const std::optional<QByteArray> wrong = restoredKey(typed);
            if (!wrong || *wrong == deposit.key)
                continue;
            const RepairReport report = repairShares(typed, evidenceOf(deposit, false, {*wrong}));
            QCOMPARE(report.outcome, RepairReport::Outcome::Found);
            QCOMPARE(report.proposals.size(), std::size_t(1));
            QCOMPARE(report.proposals.front().fingerprint, ShareGenerator::fingerprintOf(deposit.key));
            QCOMPARE(report.proposals.front().confirmedBy, Level::Content);
            QCOMPARE(report.proposals.front().content.kind, kind);
            QVERIFY(proposes(report, 1, deposit.shares[1]));
            QVERIFY(!report.otherDepositLikely);
            return;
        }
    }
    QFAIL("no slip gave a key of the right form");
}

// Bytes that look random leave only the padding check: the keys that pass it are shown as equals,
// with how many wrong ones it lets through by chance, never as "the likeliest first".
void TestShareRepair::randomContentGivesAnHonestTie()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 24, Indices::OneToThree, 300, Plain::Random);
        QStringList typed = deposit.shares;
        typed[0] = slipped(typed[0], u"replaceFirst"_qs, 0);
        if (restoredKey(typed))
            continue;
        const RepairReport alone = repairShares(typed, {});
        if (alone.proposals.size() < 2)
            continue;
        // Without the file, only the key's form speaks for each: all of them tie.
        QCOMPARE(alone.tied, static_cast<int>(alone.proposals.size()));
        QCOMPARE(alone.wrongKeysByChance, static_cast<double>(alone.keysTested));
        QVERIFY(proposes(alone, 0, deposit.shares[0]));
        const RepairReport withFile = repairShares(typed, evidenceOf(deposit, false));
        QVERIFY(proposes(withFile, 0, deposit.shares[0]));
        for (const KeyProposal &proposal : withFile.proposals)
            QCOMPARE(proposal.confirmedBy, Level::Padding);
        QVERIFY(ordered(alone));
        QCOMPARE(withFile.tied,
                 withFile.proposals.size() > 1 ? static_cast<int>(withFile.proposals.size()) : 0);
        QCOMPARE(withFile.wrongKeysByChance, withFile.keysTested * KeyEvidence::paddingChance);
        checkProposalsRebuildTheirKeys(withFile);
        return;
    }
    QFAIL("the key's form always left one candidate");
}

// With share numbers 1-3, a slip in one share has twins in the others that give the same key:
// one proposal, each twin a way to recover the file, the paper telling which digit was mistyped.
void TestShareRepair::twinsAreOneProposal()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 16, Indices::OneToThree);
        QStringList typed = deposit.shares;
        typed[2] = slipped(typed[2], u"replaceLast"_qs, 0);
        const RepairReport report = repairShares(typed, evidenceOf(deposit, true));
        QCOMPARE(report.proposals.size(), std::size_t(1));
        const KeyProposal &proposal = report.proposals.front();
        if (proposal.repairs.size() < 2)
            continue;
        QSet<int> fields;
        for (const ShareRepair &repair : proposal.repairs)
            fields.insert(repair.field);
        QCOMPARE(fields.size(), static_cast<qsizetype>(proposal.repairs.size()));
        QVERIFY(proposes(report, 2, deposit.shares[2]));
        checkProposalsRebuildTheirKeys(report);
        return;
    }
    QFAIL("no slip had a twin in another share");
}

// Look-alike letters in two shares are one mend: each row of the tool names its own, and the key
// they give together is checked like any other.
void TestShareRepair::lookAlikesInTwoShares()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree);
        QStringList typed = deposit.shares;
        typed[0] = slipped(typed[0], u"lookAlike"_qs, 0);
        typed[2] = slipped(typed[2], u"fullWidth"_qs, 0);
        if (typed[0].isEmpty())
            continue;
        const RepairReport report = repairShares(typed, evidenceOf(deposit, false));
        QCOMPARE(report.outcome, RepairReport::Outcome::Found);
        QCOMPARE(report.proposals.size(), std::size_t(1));
        const ShareRepair &repair = report.proposals.front().repairs.front();
        QCOMPARE(report.proposals.front().confirmedBy, Level::Content);
        QCOMPARE(repair.changes.front().kind, Kind::HalfWidth);
        QCOMPARE(repair.mappedFields.size(), 1);
        QCOMPARE(repair.shares, deposit.shares);
        return;
    }
    QFAIL("no share had a 0 or a 1 for a look-alike");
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
    QCOMPARE(report.proposals.size(), std::size_t(1));
    QCOMPARE(report.proposals.front().repairs.size(), std::size_t(1));
    const ShareRepair &repair = report.proposals.front().repairs.front();
    QCOMPARE(repair.field, 3);
    QCOMPARE(repair.number, std::optional<int>(4));
    QCOMPARE(repair.repairedText, deposit.spare[0]);
    QCOMPARE(report.proposals.front().confirmedBy, Level::Shares);
    QCOMPARE(static_cast<int>(repair.changes.size()), differences);
    checkProposalsRebuildTheirKeys(report);
}

// A value written without its leading zero is the same number: it is no slip, and the slipped
// share beside it is told its value without a zero that is not on the paper.
void TestShareRepair::valueWithAnOddNumberOfDigits()
{
    QTemporaryDir dir;
    for (int attempt = 0; attempt < 400; ++attempt) {
        const Deposit deposit = makeDeposit(dir, 24, Indices::OneToThree);
        QStringList typed = deposit.shares + deposit.spare;
        const auto zeroLed = std::find_if(typed.begin(), typed.begin() + 3,
                                          [](const QString &t) { return t.at(valueOf(t, 0).start) == u'0'; });
        if (zeroLed == typed.begin() + 3)
            continue;
        zeroLed->remove(valueOf(*zeroLed, 0).start, 1);
        typed[4] = slipped(typed[4], u"replaceLast"_qs, 0);
        const RepairReport report = repairShares(typed, {});
        QCOMPARE(report.outcome, RepairReport::Outcome::Found);
        QCOMPARE(report.proposals.size(), std::size_t(1));
        QCOMPARE(report.proposals.front().repairs.size(), std::size_t(1));
        const ShareRepair &repair = report.proposals.front().repairs.front();
        QCOMPARE(repair.field, 4);
        QCOMPARE(repair.repairedText, deposit.spare[1]);
        QCOMPARE(repair.changes.size(), std::size_t(1));
        return;
    }
    QFAIL("no value began with a zero");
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
            if (report.proposals.size() != 1)
                continue; // the wrong key also passed the padding check: one in 256
            QCOMPARE(report.proposals.front().fingerprint, ShareGenerator::fingerprintOf(deposit.key));
            QCOMPARE(report.proposals.front().confirmedBy, Level::Shares);
            QVERIFY(proposes(report, 2, deposit.shares[2]));
            checkProposalsRebuildTheirKeys(report);
            return;
        }
    }
    QFAIL("no slip gave a second key of the right form");
}

void TestShareRepair::twoSlipsInOneShare_data()
{
    QTest::addColumn<Plain>("plain");
    QTest::addColumn<bool>("md5");
    QTest::addColumn<Level>("confirmedBy");
    QTest::newRow("a letter: its content confirms") << Plain::Letter << false << Level::Content;
    QTest::newRow("random bytes and the MD5 value") << Plain::Random << true << Level::Md5;
}

// Two digits wrong in one share: searched once one slip finds nothing the file confirms, and shown
// only when the content or the MD5 value tells the right candidate among the many of the right form.
void TestShareRepair::twoSlipsInOneShare()
{
    QFETCH(Plain, plain);
    QFETCH(bool, md5);
    QFETCH(Level, confirmedBy);
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 16, Indices::TwoFourFive, 2 << 20, plain);
    QStringList typed = deposit.shares;
    typed[1] = slipped(typed[1], u"replaceFirst"_qs, 0);
    typed[1] = slipped(typed[1], u"dropLast"_qs, 0);

    // The stages the window shows while the search runs, in the order they come.
    QList<RepairStage> stages;
    const RepairReport report = repairShares(typed, evidenceOf(deposit, md5), {}, [&](RepairStage stage) {
        if (stages.isEmpty() || stages.back() != stage)
            stages.append(stage);
    });
    QCOMPARE(stages.first(2), (QList<RepairStage>{RepairStage::OneSlip, RepairStage::Content}));
    QVERIFY(stages.indexOf(RepairStage::TwoSlips) > 1);
    QCOMPARE(stages.contains(RepairStage::Md5), md5);
    QVERIFY(report.twoSlipsSearched);
    QCOMPARE(report.proposals.size(), std::size_t(1));
    QCOMPARE(report.proposals.front().confirmedBy, confirmedBy);
    const ShareRepair &repair = report.proposals.front().repairs.front();
    QCOMPARE(repair.repairedText, deposit.shares[1]);
    QCOMPARE(repair.changes.size(), std::size_t(2));
}

void TestShareRepair::nothingWrong_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("md5");
    QTest::addColumn<int>("shares");
    QTest::addColumn<Plain>("plain");
    QTest::addColumn<Level>("level");
    QTest::newRow("no file: the key's form") << false << false << 3 << Plain::Letter << Level::Format;
    QTest::newRow("five shares agree") << false << false << 5 << Plain::Letter << Level::Shares;
    QTest::newRow("a letter") << true << false << 3 << Plain::Letter << Level::Content;
    QTest::newRow("random bytes: the padding") << true << false << 3 << Plain::Random << Level::Padding;
    QTest::newRow("the MD5 value") << true << true << 3 << Plain::Random << Level::Md5;
}

// Shares that are right are said to be so, with what says it, and nothing is proposed.
void TestShareRepair::nothingWrong()
{
    QFETCH(bool, file);
    QFETCH(bool, md5);
    QFETCH(int, shares);
    QFETCH(Plain, plain);
    QFETCH(Level, level);
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 32, Indices::Random, 500, plain);
    const QStringList typed = (deposit.shares + deposit.spare).first(shares);
    const RepairReport report = repairShares(typed, file ? evidenceOf(deposit, md5) : RepairEvidence{});
    QCOMPARE(report.outcome, RepairReport::Outcome::NothingWrong);
    QCOMPARE(report.nothingWrongBy, level);
    QVERIFY(report.proposals.empty());
    QVERIFY(!report.twoSlipsSearched);
}

// An MD5 value of another file: every candidate is decrypted and refuted, and none is shown.
void TestShareRepair::md5RefutesEveryCandidate()
{
    QTemporaryDir dir;
    Deposit deposit = makeDeposit(dir, 24, Indices::OneToThree);
    deposit.md5 = QCryptographicHash::hash("another file", QCryptographicHash::Md5);
    QStringList typed = deposit.shares;
    typed[0] = slipped(typed[0], u"replaceFirst"_qs, 0);
    const std::optional<QByteArray> typedKey = restoredKey(typed);
    const RepairReport report = repairShares(
        typed, evidenceOf(deposit, true, typedKey ? QList<QByteArray>{*typedKey} : QList<QByteArray>{}));
    QCOMPARE(report.outcome, RepairReport::Outcome::NothingFound);
    QVERIFY(report.md5Given);
    QVERIFY(report.md5NoneMatched);
    QVERIFY(report.proposals.empty());
}

// The key the typed shares rebuild is put to the MD5 value like any candidate: right shares with
// the MD5 value of another file are not "nothing wrong".
void TestShareRepair::typedKeyFailsTheMd5()
{
    QTemporaryDir dir;
    Deposit deposit = makeDeposit(dir, 16, Indices::OneToThree, 200, Plain::Random);
    deposit.md5 = QCryptographicHash::hash("another file", QCryptographicHash::Md5);
    const RepairReport report = repairShares(deposit.shares, evidenceOf(deposit, true));
    QCOMPARE(report.outcome, RepairReport::Outcome::NothingFound);
    QVERIFY(report.md5NoneMatched);
    QVERIFY(report.otherDepositLikely);
}

// Three right shares of another deposit: they read and rebuild a key of the right form, which the
// file refuses. Whatever passes the padding by chance is not proposed, and the user is told why.
void TestShareRepair::sharesOfAnotherDeposit()
{
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree, 3000);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Deposit other = makeDeposit(dir, 32, Indices::OneToThree);
        const RepairEvidence evidence = evidenceOf(deposit, false);
        if (evidence.file->paddingFits(other.key))
            continue; // one in 256
        const RepairReport report = repairShares(other.shares, evidence);
        QCOMPARE(report.outcome, RepairReport::Outcome::NothingFound);
        QVERIFY(report.otherDepositLikely);
        QVERIFY(report.proposals.empty());
        QVERIFY(report.keysTested > 0);
        return;
    }
    QFAIL("every other key passed the padding");
}

// A share of another deposit among right ones is no slip away from anything: nothing is proposed.
void TestShareRepair::nothingFoundForAShareOfAnotherDeposit()
{
    QTemporaryDir dir;
    const Deposit deposit = makeDeposit(dir, 32, Indices::OneToThree);
    const Deposit other = makeDeposit(dir, 32, Indices::OneToThree);
    QStringList typed = deposit.shares;
    typed[2] = other.shares[2];
    const RepairReport report = repairShares(typed, evidenceOf(deposit, false));
    QCOMPARE(report.outcome, RepairReport::Outcome::NothingFound);
    QVERIFY(report.proposals.empty());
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
    QVERIFY(report.proposals.empty());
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
