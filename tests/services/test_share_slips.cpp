#include "services/big_num.h"
#include "services/prime_field.h"
#include "services/share_slips.h"
#include "test_random.h"

#include <QTest>

#include <map>
#include <utility>

namespace {

using ShareSlips::Slip;

QString randomDigits(int length, bool upper)
{
    const QString alphabet = upper ? QStringLiteral("0123456789ABCDEF") : QStringLiteral("0123456789abcdef");
    QString digits;
    for (int i = 0; i < length; ++i)
        digits.append(alphabet[static_cast<qsizetype>(TestRandom::next() % 16)]);
    return digits;
}

BigNum randomBelowPrime(PrimeField &field)
{
    return field.reduce(BigNum::fromBytes(TestRandom::bytes(32)));
}

// A slip as a key for comparing the two ways of listing them.
std::tuple<int, qsizetype, char16_t> keyOf(const Slip &slip)
{
    return {static_cast<int>(slip.kind), slip.at, slip.digit.unicode()};
}

} // namespace

class TestShareSlips : public QObject
{
    Q_OBJECT

private slots:
    void shiftedChunksAreThoseOfEachSlip_data();
    void shiftedChunksAreThoseOfEachSlip();
    void slipBetweenUndoesEachSlip_data();
    void slipBetweenUndoesEachSlip();
    void digitsOfWritesTheNumberAtAnyWidth_data();
    void digitsOfWritesTheNumberAtAnyWidth();
    void halfWidthReadsWhatWasMeant_data();
    void halfWidthReadsWhatWasMeant();
};

void TestShareSlips::shiftedChunksAreThoseOfEachSlip_data()
{
    QTest::addColumn<QString>("digits");
    QTest::newRow("one digit") << u"7"_qs;
    QTest::newRow("a leading zero") << u"0a3"_qs;
    QTest::newRow("repeated digits") << u"aaab"_qs;
    QTest::newRow("upper case") << randomDigits(12, true);
    QTest::newRow("a share's 64 digits") << randomDigits(64, false);
    QTest::newRow("zeros") << u"000"_qs;
}

// The arithmetic progression is a shortcut: for every slip it must give exactly the chunk that
// applying the slip and computing the chunk again gives, and it must leave out only the slips
// that do not change the number (a zero put in front of it or taken from its front).
void TestShareSlips::shiftedChunksAreThoseOfEachSlip()
{
    QFETCH(QString, digits);
    PrimeField field;
    const BigNum others = randomBelowPrime(field);
    const BigNum coefficient = randomBelowPrime(field);
    const BigNum typed = BigNum::fromDigits(digits, 16);

    std::map<std::tuple<int, qsizetype, char16_t>, QByteArray> expected;
    ShareSlips::forEachSlip(digits, false, [&](const Slip &slip) {
        const QString next = ShareSlips::applied(digits, slip);
        const BigNum value = BigNum::fromDigits(next, 16);
        if (BN_cmp(value.get(), typed.get()) == 0 && next.size() != digits.size())
            return; // the same number, one zero longer or shorter
        expected[keyOf(slip)] = field.add(others, field.mul(value, coefficient)).toBytes();
    });
    std::map<std::tuple<int, qsizetype, char16_t>, QByteArray> shifted;
    ShareSlips::forEachShiftedChunk(
        field, digits, others, coefficient, [&](const Slip &slip, const BigNum &chunk) {
            QVERIFY2(shifted.emplace(keyOf(slip), chunk.toBytes()).second, "a slip given twice");
        });
    QCOMPARE(shifted.size(), expected.size());
    QVERIFY(shifted == expected);
}

void TestShareSlips::slipBetweenUndoesEachSlip_data()
{
    QTest::addColumn<QString>("digits");
    QTest::newRow("short") << u"5c"_qs;
    QTest::newRow("repeated digits") << u"1112"_qs;
    QTest::newRow("random") << randomDigits(20, false);
}

// Told the typed digits and what the paper shows, the inverse names a slip that turns one into the
// other, for every single slip; and none for two slips apart.
void TestShareSlips::slipBetweenUndoesEachSlip()
{
    QFETCH(QString, digits);
    ShareSlips::forEachSlip(digits, false, [&](const Slip &slip) {
        const QString wanted = ShareSlips::applied(digits, slip);
        const std::optional<Slip> found = ShareSlips::slipBetween(digits, wanted);
        QVERIFY(found);
        QCOMPARE(ShareSlips::applied(digits, *found).toLower(), wanted.toLower());
    });
    QString twice = digits;
    twice[0] = twice[0] == u'0' ? u'1' : u'0';
    twice[digits.size() - 1] = twice[digits.size() - 1] == u'0' ? u'1' : u'0';
    QVERIFY(!ShareSlips::slipBetween(digits, twice));
}

void TestShareSlips::digitsOfWritesTheNumberAtAnyWidth_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("an odd number of digits") << u"abc"_qs << u"abd"_qs << 3 << u"abc"_qs;
    QTest::newRow("a leading zero kept") << u"abc"_qs << u"0abd"_qs << 4 << u"0abc"_qs;
    QTest::newRow("upper case as typed") << u"abc"_qs << u"ABD"_qs << 3 << u"ABC"_qs;
    QTest::newRow("zero") << u"0"_qs << u"1"_qs << 1 << u"0"_qs;
}

// A value on paper may have any number of digits; OpenSSL's hexadecimal form always has an even
// number, which must not add a zero the paper does not show.
void TestShareSlips::digitsOfWritesTheNumberAtAnyWidth()
{
    QFETCH(QString, value);
    QFETCH(QString, typed);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(ShareSlips::digitsOf(BigNum::fromDigits(value, 16), typed, width), expected);
}

void TestShareSlips::halfWidthReadsWhatWasMeant_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("meant");
    QTest::newRow("full-width") << u"１－ａ０｜２－Ｆ"_qs << u"1-a0|2-F"_qs;
    QTest::newRow("look-alike letters") << u"l-o5I|O"_qs << u"1-051|0"_qs;
    QTest::newRow("full-width space") << u"1-\u3000ab"_qs << u"1- ab"_qs;
    QTest::newRow("nothing to map") << u"3-abc"_qs << u"3-abc"_qs;
}

void TestShareSlips::halfWidthReadsWhatWasMeant()
{
    QFETCH(QString, typed);
    QFETCH(QString, meant);
    QCOMPARE(ShareSlips::halfWidthOf(typed), meant);
}

QTEST_GUILESS_MAIN(TestShareSlips)
#include "test_share_slips.moc"
