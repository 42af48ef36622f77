/*
 * Checks that a secret is rebuilt from its text shares and that a bad set of shares is refused
 * with the right error. A share is a row of index-value parts joined by "|", one part for each
 * chunk; parts at the same place in the shares are points of one polynomial modulo p, whose value
 * at zero gives the chunk's bytes. Those bytes are joined and then decoded as UTF-8. Qt Test runs
 * a _data slot to fill a table, then the slot it is named after once for each row. Hand-written
 * shares pin down the grammar and the order of the checks, while ShareGenerator supplies the
 * shares for the decoder cases and the round trips.
 */
#include "services/big_num.h"
#include "services/secret_sharing_service.h"
#include "share_generator.h"
#include "test_random.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace {

// Three shares of "abc", cut into the chunks 0x6162 and 0x63. The first parts lie on x^2 + 3x +
// 0x6162, which adds 4, 10 and 18 at x = 1, 2 and 3 and so gives 0x6166, 0x616c and 0x6174. The
// second parts lie on 2x^2 + x + 0x63, which adds 3, 10 and 21. Both curves are quadratic, so all
// three shares are needed.
const QStringList workedExample = {u"1-6166|1-66"_qs, u"2-616c|2-6d"_qs, u"3-6174|3-78"_qs};

// The expected messages are compared in full, so they must match the text of the thrown exceptions
// character for character.
const QString emptyListMessage = QStringLiteral("分片列表不能为空");
const QString missingSeparatorMessage = QStringLiteral("分片格式错误:缺少分隔符\"-\"");
const QString partFormMessage = QStringLiteral("分片格式错误:格式应为\"序号-值\"");
const QString invalidNumberMessage = QStringLiteral("分片格式错误:无效的数值");
// Raised for two identical share texts; duplicateIndexMessage is for texts that differ but name
// the same index modulo p.
const QString duplicateShareMessage = QStringLiteral("存在重复的分片");
const QString tooFewPointsMessage = QStringLiteral("需要至少两个点来进行插值");
const QString duplicateIndexMessage = QStringLiteral("分片序号重复");
const QString invalidUtf8Message = QStringLiteral("无法重组密钥：分片数量可能不足或分片无效");

// The hexadecimal digits of p + offset, for values and indices that only agree with a small
// number modulo p.
QString hexAboveP(unsigned offset)
{
    BigNum n = BigNum::fromHex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F");
    // BN_add_word() changes n in place and returns 0 on failure. The digits come back without a
    // prefix, so a caller that uses them as an index must put "0x" in front, while a value takes
    // them as they are.
    checkBn(BN_add_word(n.get(), offset));
    return QString::fromLatin1(n.toHex());
}

// Which error the restoration raised, as the text a row expects: the message of an
// invalid_argument, "out_of_range" for that type, or the returned secret prefixed with "ok:".
QString outcome(const QStringList &shares)
{
    try {
        // The prefix keeps a restored text apart from an error, even if the secret happened to
        // read like one of the messages.
        return u"ok:"_qs + SecretSharingService().restoreSecretFromShares(shares);
    } catch (const std::invalid_argument &e) {
        // The messages are Chinese, so what() has to be read as UTF-8. An exception of a type not
        // caught here leaves the function and fails the test.
        return QString::fromUtf8(e.what());
    } catch (const std::out_of_range &) {
        return u"out_of_range"_qs;
    }
}

// One row of the decoder test: the tag it is reported under, the raw secret bytes, and whether
// they must decode.
struct Utf8Case
{
    QByteArray name;
    QByteArray bytes;
    bool valid = false;
};

// The decoder cases, one a line: "num:valid:ascii", "num:valid hex:..." or "num:invalid hex:...".
QList<Utf8Case> utf8Cases()
{
    QFile file(QStringLiteral(VELDRIN_TEST_DATA_DIR "/utf8/utf8tests.txt"));
    // Stops the whole run, because without the data no decoder case would be tested.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("UTF-8 test data missing");
    QList<Utf8Case> cases;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(':');
        // value() returns an empty array for a field the line lacks, where operator[] would read
        // past the end of the list.
        const QByteArray kind = fields.value(1).trimmed();
        Utf8Case c;
        c.name = fields.value(0) + ' ' + kind;
        // An exact match, so "valid hex" goes to the other branch. Only here is the third field
        // taken as the bytes themselves.
        if (kind == "valid") {
            c.bytes = fields.value(2);
            c.valid = true;
        } else {
            // Spaces between the digit pairs are removed first: "e4 b8 ad" becomes "e4b8ad", which
            // gives three bytes.
            c.bytes = QByteArray::fromHex(QByteArray(fields.value(2)).replace(' ', ""));
            // Any other kind counts as invalid, so a misspelt "valid hex" in the data shows up as
            // a failing row.
            c.valid = kind == "valid hex";
        }
        cases.append(c);
    }
    return cases;
}

} // namespace

// The column names and types added in a _data slot must match the QFETCH lines of the slot it
// belongs to; a mismatch is found only at run time.
class TestSecretSharingService : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleInAnyOrder_data();
    void workedExampleInAnyOrder();
    void readsShares_data();
    void readsShares();
    void readsPartsAsWritten_data();
    void readsPartsAsWritten();
    void reportsFirstFault_data();
    void reportsFirstFault();
    void acceptsEveryWhiteSpace_data();
    void acceptsEveryWhiteSpace();
    void rejectsOtherSpaces_data();
    void rejectsOtherSpaces();
    void decodesUtf8Strictly_data();
    void decodesUtf8Strictly();
    void roundTrips_data();
    void roundTrips();
    void tooFewSharesDoNotGiveTheSecret();
};

void TestSecretSharingService::workedExampleInAnyOrder_data()
{
    QTest::addColumn<QStringList>("shares");
    // Must start in ascending order: next_permutation() returns false once it wraps round to that
    // order, so the loop body runs for all six orders, from "012" to "210".
    QList<int> order = {0, 1, 2};
    do {
        QStringList shares;
        for (int i : order)
            shares.append(workedExample[i]);
        QTest::newRow(qPrintable(QStringLiteral("%1%2%3").arg(order[0]).arg(order[1]).arg(order[2])))
            << shares;
    } while (std::next_permutation(order.begin(), order.end()));
}

void TestSecretSharingService::workedExampleInAnyOrder()
{
    QFETCH(QStringList, shares);
    QCOMPARE(SecretSharingService().restoreSecretFromShares(shares), u"abc"_qs);
}

void TestSecretSharingService::readsShares_data()
{
    QTest::addColumn<QStringList>("shares");
    QTest::addColumn<QString>("secret");

    const QString second = workedExample[1];
    const QString third = workedExample[2];
    // An index is decimal unless it starts with 0x or 0X. The rows down to the one for p + 1 spell
    // index 1 in different ways and must all give the same point.
    QTest::newRow("index 0x1") << QStringList{u"0x1-6166|0x1-66"_qs, second, third} << u"abc"_qs;
    QTest::newRow("index 0X1") << QStringList{u"0X1-6166|0X1-66"_qs, second, third} << u"abc"_qs;
    QTest::newRow("index 01") << QStringList{u"01-6166|0000001-66"_qs, second, third} << u"abc"_qs;
    QTest::newRow("index +1") << QStringList{u"+1-6166|+0x1-66"_qs, second, third} << u"abc"_qs;
    // The index is reduced modulo p, so p + 1 is the same point as 1. The second part keeps the
    // plain spelling: the parts of one share need not be written alike.
    QTest::newRow("index p + 1") << QStringList{u"0x"_qs + hexAboveP(1) + u"-6166|1-66"_qs, second, third}
                                 << u"abc"_qs;
    QTest::newRow("value +6166") << QStringList{u"1-+6166|1-+66"_qs, second, third} << u"abc"_qs;
    QTest::newRow("value with leading zeros")
        << QStringList{u"1-0006166|1-0066"_qs, second, third} << u"abc"_qs;
    QTest::newRow("value p + 0x6166")
        << QStringList{u"1-"_qs + hexAboveP(0x6166) + u"|1-66"_qs, second, third} << u"abc"_qs;
    QTest::newRow("upper-case digits")
        << QStringList{workedExample[0], u"2-616C|2-6D"_qs, third} << u"abc"_qs;
    QTest::newRow("spaces around every field")
        << QStringList{u" 1 - 6166 | 1 - 66 "_qs, u"2 -616c| 2-6d"_qs, third} << u"abc"_qs;
    // The line through (1, 0x6166) and (2, 0x616C) meets zero at 2 * 0x6166 - 0x616C = 0x6160, the
    // one through (1, 0x66) and (2, 0x6D) at 0x5F: a wrong text, and no error.
    QTest::newRow("two shares of three") << workedExample.mid(0, 2) << u"a`_"_qs;
    // The first share decides how many chunks are restored. The second parts of the other two are
    // left out, so "c" is missing and no error is raised. A later share that is shorter than the
    // first is an error instead.
    QTest::newRow("first share has fewer parts") << QStringList{u"1-6166"_qs, second, third} << u"ab"_qs;
    // A chunk value of zero still gives one byte, so the result is a text of length one and not an
    // empty one.
    QTest::newRow("zero chunk") << QStringList{u"1-0"_qs, u"2-0"_qs} << QString(QChar(0));
    // At index 0 the value is the chunk itself. 0x123 is padded to the bytes 01 23, which are
    // U+0001 and "#".
    QTest::newRow("odd number of digits") << QStringList{u"0-123"_qs, u"1-1"_qs} << u"\u0001#"_qs;
    // The second point has no influence: the polynomial's value at zero is already given as 0x61.
    QTest::newRow("index 0 carries the value") << QStringList{u"0-61"_qs, u"5-99999"_qs} << u"a"_qs;
    // Equal values at indices 1 and 2 make a constant line, so the chunk is efbbbf itself: 2 * v -
    // v = v. The mark is dropped and nothing remains.
    QTest::newRow("byte-order mark alone") << QStringList{u"1-efbbbf"_qs, u"2-efbbbf"_qs} << QString();
    QTest::newRow("byte-order mark dropped") << QStringList{u"1-efbbbf61"_qs, u"2-efbbbf61"_qs} << u"a"_qs;
    // Passes only if the bytes of all chunks are joined before decoding; a decoder run on each
    // chunk would fail on the lone ef.
    QTest::newRow("byte-order mark split over chunks")
        << QStringList{u"1-ef|1-bbbf61"_qs, u"2-ef|2-bbbf61"_qs} << u"a"_qs;
    QTest::newRow("later byte-order mark kept")
        << QStringList{u"1-61efbbbf"_qs, u"2-61efbbbf"_qs} << u"a\uFEFF"_qs;
    QTest::newRow("second byte-order mark kept")
        << QStringList{u"1-efbbbfefbbbf"_qs, u"2-efbbbfefbbbf"_qs} << u"\uFEFF"_qs;
    QTest::newRow("multi-byte text") << QStringList{u"0-e4b8ad|0-e69687"_qs, u"7-1|7-2"_qs} << u"中文"_qs;
}

void TestSecretSharingService::readsShares()
{
    QFETCH(QStringList, shares);
    QFETCH(QString, secret);
    const QString restored = SecretSharingService().restoreSecretFromShares(shares);
    QCOMPARE(restored, secret);
}

// The digits of each part as written, without what the grammar takes around them; a text it
// refuses is refused here alike.
void TestSecretSharingService::readsPartsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts"); // "index base value"; none when refused

    QTest::newRow("plain") << u"1-6166|1-66"_qs << QStringList{u"1 10 6166"_qs, u"1 10 66"_qs};
    // The plus sign and the prefix are dropped, and the prefix is kept only as base 16. Leading
    // zeros and letter case stay as written.
    QTest::newRow("prefix, plus and leading zeros")
        << u"+0x1A-+00ab|0X0-0"_qs << QStringList{u"1A 16 00ab"_qs, u"0 16 0"_qs};
    QTest::newRow("white space the grammar takes")
        << u"\uFEFF 12\u3000-\u00A0cd\u2028"_qs << QStringList{u"12 10 cd"_qs};
    QTest::newRow("white space it does not take") << u"12-cd\u0085"_qs << QStringList{};
    QTest::newRow("no dash") << u"12cd"_qs << QStringList{};
}

void TestSecretSharingService::readsPartsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);

    // An empty list stands for a refusal, and then both readers must throw std::invalid_argument;
    // another exception type fails the row.
    if (parts.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SecretSharingService::readParts(text));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SecretSharingService::readShare(text));
        return;
    }
    QStringList read;
    for (const SecretSharingService::PartText &part : SecretSharingService::readParts(text))
        read << part.index.toString() + u' ' + QString::number(part.indexBase) + u' ' + part.value.toString();
    QCOMPARE(read, parts);
}

void TestSecretSharingService::reportsFirstFault_data()
{
    QTest::addColumn<QStringList>("shares");
    QTest::addColumn<QString>("fault");

    // Both are well formed, so in a row that pairs one of them with a broken share the fault comes
    // from the broken one.
    const QString good = u"1-61"_qs;
    const QString other = u"2-62"_qs;

    QTest::newRow("empty list") << QStringList{} << emptyListMessage;

    QTest::newRow("no separator") << QStringList{u"1:6166"_qs, other} << missingSeparatorMessage;
    QTest::newRow("empty share text") << QStringList{u""_qs, other} << missingSeparatorMessage;
    // The bar at the end opens one more part, which is empty and therefore has no separator. The
    // next two rows get an empty part in the same way.
    QTest::newRow("ends in |") << QStringList{u"1-61|"_qs, other} << missingSeparatorMessage;
    QTest::newRow("starts with |") << QStringList{u"|1-61"_qs, other} << missingSeparatorMessage;
    QTest::newRow("|| inside") << QStringList{u"1-61||1-62"_qs, other} << missingSeparatorMessage;
    QTest::newRow("full-width hyphen is no separator")
        << QStringList{u"1－61"_qs, other} << missingSeparatorMessage;

    QTest::newRow("1-2-3") << QStringList{u"1-2-3"_qs, other} << partFormMessage;
    QTest::newRow("1--2") << QStringList{u"1--2"_qs, other} << partFormMessage;
    // A minus sign always counts as a separator, so "1- -61" has three fields and fails on its
    // form before any number is read.
    QTest::newRow("minus sign on the value") << QStringList{u"1- -61"_qs, other} << partFormMessage;

    // One separator gives two fields, so the form is right even when a field is empty; the fault
    // is found only when the number is read.
    QTest::newRow("empty value") << QStringList{u"1-"_qs, other} << invalidNumberMessage;
    QTest::newRow("empty index") << QStringList{u"-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("white space value") << QStringList{u"1- "_qs, other} << invalidNumberMessage;
    // Values are always hexadecimal and take no prefix, so the "x" is a wrong digit.
    QTest::newRow("prefix on a value") << QStringList{u"1-0x1f"_qs, other} << invalidNumberMessage;
    QTest::newRow("not a hexadecimal digit") << QStringList{u"1-6g"_qs, other} << invalidNumberMessage;
    QTest::newRow("space inside a number") << QStringList{u"1 2-ab"_qs, other} << invalidNumberMessage;
    QTest::newRow("hexadecimal letter in decimal index")
        << QStringList{u"1a-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("prefix without digits") << QStringList{u"0x-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("prefix not at the start") << QStringList{u"00x1-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("plus alone") << QStringList{u"+-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("two plus signs") << QStringList{u"++1-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("space after plus") << QStringList{u"1-+ 61"_qs, other} << invalidNumberMessage;
    QTest::newRow("plus before prefix only") << QStringList{u"0x+1-61"_qs, other} << invalidNumberMessage;
    // Only ASCII digits count. A Unicode-aware test such as QChar::isDigit() would accept this row
    // and the next.
    QTest::newRow("full-width digits") << QStringList{u"１-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("Arabic-Indic digit") << QStringList{u"\u0661-61"_qs, other} << invalidNumberMessage;
    QTest::newRow("U+2212 minus") << QStringList{u"\u22121-61"_qs, other} << invalidNumberMessage;

    // Within the list, shares are checked in order; within a share, parts in order; within a part,
    // separator before form before numbers.
    QTest::newRow("first part's fault wins")
        << QStringList{u"1:2|1-2-3"_qs, other} << missingSeparatorMessage;
    QTest::newRow("form before numbers in one part") << QStringList{u"x-y-z"_qs, other} << partFormMessage;
    QTest::newRow("first share's fault wins") << QStringList{u"1-6g"_qs, u"1:2"_qs} << invalidNumberMessage;
    QTest::newRow("malformed share before duplicates")
        << QStringList{good, good, u"2-6g"_qs} << invalidNumberMessage;
    // The first share has one part, so the second parts are never used for restoring, yet they are
    // still checked: every share is parsed before any chunk is restored.
    QTest::newRow("malformed extra part of a later share")
        << QStringList{u"1-6166"_qs, u"2-616c|2-6g"_qs, u"3-6174|3-78"_qs} << invalidNumberMessage;

    QTest::newRow("duplicate shares") << QStringList{good, other, good} << duplicateShareMessage;
    // The second share is also too short for the first one's two chunks, but duplicates are looked
    // for before any chunk is restored.
    QTest::newRow("duplicates before too few parts")
        << QStringList{u"1-61|1-62"_qs, u"2-61"_qs, u"2-61"_qs} << duplicateShareMessage;

    QTest::newRow("one share") << QStringList{good} << tooFewPointsMessage;
    QTest::newRow("one share of two parts") << QStringList{u"1-61|1-62"_qs} << tooFewPointsMessage;

    // The first chunk has points at 1 and 2 and is restored; the second share then has no part for
    // the second chunk.
    QTest::newRow("later share with fewer parts")
        << QStringList{u"1-61|1-62"_qs, u"2-63"_qs} << u"out_of_range"_qs;
    QTest::newRow("fewer parts in the third share")
        << QStringList{u"1-61|1-62|1-63"_qs, u"2-61|2-62|2-63"_qs, u"3-61|3-62"_qs} << u"out_of_range"_qs;

    // Texts that differ only in letter case or white space are different shares, so what stops
    // them is the shared index, not the duplicate check.
    QTest::newRow("same index") << QStringList{good, u"1-62"_qs} << duplicateIndexMessage;
    QTest::newRow("differ in letter case only")
        << QStringList{u"1-6a"_qs, u"1-6A"_qs} << duplicateIndexMessage;
    QTest::newRow("differ in white space only") << QStringList{good, good + u' '} << duplicateIndexMessage;
    QTest::newRow("same index in other spelling")
        << QStringList{good, u"0x01-62"_qs} << duplicateIndexMessage;
    QTest::newRow("same index modulo p")
        << QStringList{good, u"0x"_qs + hexAboveP(1) + u"-62"_qs} << duplicateIndexMessage;
    // Indices belong to parts, not to shares. The first chunk has 1, 2 and 3, the second has 1, 1
    // and 3, so the check has to be made for each chunk.
    QTest::newRow("same index in a later chunk")
        << QStringList{u"1-61|1-61"_qs, u"2-62|1-63"_qs, u"3-63|3-64"_qs} << duplicateIndexMessage;
    // The first chunk already has index 1 twice, so restoring stops before it reaches the chunk
    // the second share lacks.
    QTest::newRow("same index before too few parts")
        << QStringList{u"1-61|1-62"_qs, u"1-63"_qs} << duplicateIndexMessage;
    // In the second chunk the first two shares both use index 1 and the third has no part. The
    // missing part wins, so a chunk's points are all collected before their indices are compared.
    QTest::newRow("too few parts before the same index in that chunk")
        << QStringList{u"1-61|1-62"_qs, u"2-61|1-63"_qs, u"3-61"_qs} << u"out_of_range"_qs;

    QTest::newRow("single byte 0xFF") << QStringList{u"1-ff"_qs, u"2-ff"_qs} << invalidUtf8Message;
    QTest::newRow("byte-order mark cut short")
        << QStringList{u"1-efbb"_qs, u"2-efbb"_qs} << invalidUtf8Message;
    // Index 0 makes the chunk eda080 itself, the three-byte form of U+D800, which strict UTF-8
    // forbids.
    QTest::newRow("encoded surrogate") << QStringList{u"0-eda080"_qs, u"1-1"_qs} << invalidUtf8Message;
}

void TestSecretSharingService::reportsFirstFault()
{
    QFETCH(QStringList, shares);
    QFETCH(QString, fault);
    QCOMPARE(outcome(shares), fault);
}

void TestSecretSharingService::acceptsEveryWhiteSpace_data()
{
    QTest::addColumn<QChar>("space");
    // Not the set QChar::isSpace() uses: that one leaves out U+FEFF and includes U+0085, which
    // rejectsOtherSpaces() wants refused. QString::trimmed() alone would therefore fail one row in
    // each test.
    const QList<char16_t> spaces = {u' ',   u'\t',  u'\n',  u'\r',  u'\v',  u'\f',  0x00A0, 0x1680, 0x2000,
                                    0x2005, 0x200A, 0x202F, 0x205F, 0x3000, 0x2028, 0x2029, 0xFEFF};
    // The cast to unsigned makes arg() format the code as a number, padded to four hexadecimal
    // digits, as in "U+0020".
    for (char16_t space : spaces)
        QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(unsigned(space), 4, 16, QChar(u'0'))))
            << QChar(space);
}

void TestSecretSharingService::acceptsEveryWhiteSpace()
{
    QFETCH(QChar, space);
    // Around every field of the first share, at both ends of the text and next to each separator.
    const QString s = QString(space) + space;
    // The white space stands before the plus signs and never after them, since a space between the
    // sign and the digits is an error.
    const QString first = s + u"1"_qs + s + u"-"_qs + s + u"6166"_qs + s + u"|"_qs + s + u"+0x1"_qs + s +
                          u"-"_qs + s + u"+66"_qs + s;
    QCOMPARE(outcome({first, workedExample[1], workedExample[2]}), u"ok:abc"_qs);
}

void TestSecretSharingService::rejectsOtherSpaces_data()
{
    QTest::addColumn<QChar>("character");
    // These characters resemble white space or separators but must stay part of the field, where
    // they are wrong digits.
    QTest::newRow("U+0085 next line") << QChar(0x0085);
    QTest::newRow("U+200B zero width space") << QChar(0x200B);
    QTest::newRow("U+180E Mongolian vowel separator") << QChar(0x180E);
    QTest::newRow("U+001C file separator") << QChar(0x001C);
    QTest::newRow("U+0000") << QChar(0x0000);
}

void TestSecretSharingService::rejectsOtherSpaces()
{
    QFETCH(QChar, character);
    // Tried at both ends of the text, once in the value and once in the index. A QString carries
    // its length, so U+0000 does not cut the text short.
    QCOMPARE(outcome({u"1-6166"_qs + character, workedExample[1]}), invalidNumberMessage);
    QCOMPARE(outcome({character + u"1-6166"_qs, workedExample[1]}), invalidNumberMessage);
}

void TestSecretSharingService::decodesUtf8Strictly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    // The list returned by utf8Cases() lives until the loop ends, so the name pointers stay valid
    // while the rows are added.
    for (const Utf8Case &c : utf8Cases())
        QTest::newRow(c.name.constData()) << c.bytes << c.valid;
}

void TestSecretSharingService::decodesUtf8Strictly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // Chunks of two bytes, so that multi-byte sequences are also split between chunks.
    const QStringList shares = ShareGenerator::sharesOf(bytes, 2, 3, 2);
    // QString::fromUtf8() puts replacement characters in place of bad bytes instead of failing, so
    // it can give the expected text only for valid input.
    if (valid)
        QCOMPARE(outcome(shares), u"ok:"_qs + QString::fromUtf8(bytes));
    else
        QCOMPARE(outcome(shares), invalidUtf8Message);
}

void TestSecretSharingService::roundTrips_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("shareCount");
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<bool>("randomIndices");

    const QStringList secrets = {
        u"q85x2aI3d7Y6s62h5bQ6y0O8a29i3tZ0w9Q4l28c7gU="_qs, // the Base64 form of a 32-byte key
        u"密钥恢复：朋友们的分片"_qs,
        u"emoji 🔑 and 𝒜 need four bytes"_qs,
        u"x"_qs,
        u"a U+FEFF after the start \uFEFF is text"_qs,
    };
    for (int threshold = 2; threshold <= 10; ++threshold) {
        // Threshold 2 starts at the third secret, and the remainder goes round the list, so nine
        // thresholds use all five secrets.
        const QString &secret = secrets[threshold % secrets.size()];
        const int shareCount = threshold + 3;
        // The first row for a threshold uses just enough shares, the second all of them and the
        // third one more than needed. Extra shares must not change the result. A chunk of 31 bytes
        // is always below the 32-byte p, so its value survives the reduction.
        QTest::newRow(qPrintable(QStringLiteral("threshold %1, exactly enough").arg(threshold)))
            << secret << threshold << shareCount << threshold << 31 << false;
        QTest::newRow(qPrintable(QStringLiteral("threshold %1, more than enough").arg(threshold)))
            << secret << threshold << shareCount << shareCount << 31 << false;
        QTest::newRow(qPrintable(QStringLiteral("threshold %1, random indices, small chunks").arg(threshold)))
            << secret << threshold << shareCount << threshold + 1 << 3 << true;
    }
    // Three characters of three bytes, repeated 200 times, make 1800 bytes: 1800 parts to a share
    // with one-byte chunks and 59 with 31-byte chunks. Neither size is a multiple of three, so
    // characters are split between chunks.
    const QString longSecret = QString(u"长文本"_qs).repeated(200);
    QTest::newRow("long text, one-byte chunks") << longSecret << 3 << 5 << 3 << 1 << false;
    QTest::newRow("long text, 31-byte chunks") << longSecret << 3 << 5 << 4 << 31 << true;
}

void TestSecretSharingService::roundTrips()
{
    QFETCH(QString, secret);
    QFETCH(int, threshold);
    QFETCH(int, shareCount);
    QFETCH(int, used);
    QFETCH(int, chunkSize);
    QFETCH(bool, randomIndices);

    QStringList shares = ShareGenerator::sharesOf(secret.toUtf8(), threshold, shareCount, chunkSize,
                                                  randomIndices ? ShareGenerator::Indices::Random
                                                                : ShareGenerator::Indices::Sequential);
    QCOMPARE(shares.size(), shareCount);
    // Shuffled before the cut, so the shares used are not simply the first ones and do not arrive
    // in index order.
    std::shuffle(shares.begin(), shares.end(), TestRandom::Engine());
    QCOMPARE(SecretSharingService().restoreSecretFromShares(shares.mid(0, used)), secret);
}

void TestSecretSharingService::tooFewSharesDoNotGiveTheSecret()
{
    const QString secret = u"q85x2aI3d7Y6s62h5bQ6y0O8a29i3tZ0w9Q4l28c7gU="_qs;
    // Four shares are needed; mid(1, 3) below passes on the second to fourth, one too few.
    const QStringList shares = ShareGenerator::sharesOf(secret.toUtf8(), 4, 6);
    // The missing point leaves every chunk value unrelated to the secret: either the bytes are not
    // UTF-8 or they spell something else.
    const QString result = outcome(shares.mid(1, 3));
    // Both results are accepted because the service cannot tell that a share is missing. Any other
    // error, such as out_of_range, fails the test.
    QVERIFY(result == invalidUtf8Message || (result.startsWith(u"ok:"_qs) && result != u"ok:"_qs + secret));
}

// Starts a QCoreApplication, so the tests run without a display. The moc file has to be included
// after it because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSecretSharingService)
#include "test_secret_sharing_service.moc"
