/*
 * Checks modular arithmetic and Lagrange interpolation over the field of integers modulo
 * secp256k1's prime, using OpenSSL's BN functions as the independent reference. Helpers build
 * operands, some deliberately left unreduced by adding p, and compute expected values that the
 * tests compare with PrimeField's answers. The basic operations come first, then batch inversion
 * and interpolation, both also with input that must give no result, and last a small example with
 * fixed numbers. Apart from that example and the prime itself, operands are mostly drawn afresh
 * through TestRandom, so the checks rest on algebraic identities instead of stored answers.
 */
#include "services/big_num.h"
#include "services/prime_field.h"
#include "test_random.h"

#include <QTest>

#include <optional>
#include <vector>

namespace {

const BIGNUM *p()
{
    return PrimeField::prime().get();
}

// Compares integers, not residues: 1 and p + 1 count as different. A PrimeField result that
// matches a reduced expected value is therefore proved to be reduced as well.
bool same(const BigNum &a, const BigNum &b)
{
    return BN_cmp(a.get(), b.get()) == 0;
}

BigNum word(unsigned long w)
{
    BigNum n;
    checkBn(BN_set_word(n.get(), w));
    return n;
}

BigNum copyOf(const BigNum &a)
{
    BigNum n;
    // BN_copy returns a pointer instead of the usual 1 or 0, hence the comparison before checkBn.
    checkBn(BN_copy(n.get(), a.get()) != nullptr);
    return n;
}

// The largest reduced element, equal to -1 in the field, so it is its own inverse.
BigNum pMinusOne()
{
    BigNum n;
    checkBn(BN_sub(n.get(), p(), BN_value_one()));
    return n;
}

// Adds without reducing, so the result names the same field element by a larger integer. This is
// how the tests make operands outside 0 ... p - 1.
BigNum plusP(const BigNum &a)
{
    BigNum n;
    checkBn(BN_add(n.get(), a.get(), p()));
    return n;
}

// A number in 1 ... p - 1.
BigNum randomNonZero()
{
    // Draws again instead of reducing, which would map a few values onto small numbers twice. As p
    // lies just below 2^256, hardly any 32-byte draw is too large.
    for (;;) {
        BigNum n = BigNum::fromBytes(TestRandom::bytes(32));
        if (!n.isZero() && BN_cmp(n.get(), p()) < 0)
            return n;
    }
}

// The polynomial's value at x by Horner's rule, with OpenSSL alone, apart from PrimeField.
BigNum evaluate(const std::vector<BigNum> &coefficients, const BigNum &x)
{
    // Coefficients are stored lowest power first, so the loop runs from the back. For {5, 3, 2} at
    // x = 2, y goes 0, 2, 2 * 2 + 3 = 7, 7 * 2 + 5 = 19, which is 5 + 3 * 2 + 2 * 4.
    BigNumContext ctx;
    BigNum y;
    BN_zero(y.get());
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
        checkBn(BN_mod_mul(y.get(), y.get(), x.get(), p(), ctx.get()));
        checkBn(BN_mod_add(y.get(), y.get(), c->get(), p(), ctx.get()));
    }
    return y;
}

// Sum of ys[i] times coefficient i, with OpenSSL alone.
BigNum combine(const std::vector<BigNum> &ys, const std::vector<BigNum> &coefficients)
{
    // The length comes from ys and coefficients is indexed unchecked, so it must hold at least as
    // many entries.
    BigNumContext ctx;
    BigNum sum;
    BN_zero(sum.get());
    BigNum term;
    for (std::size_t i = 0; i < ys.size(); ++i) {
        checkBn(BN_mod_mul(term.get(), ys[i].get(), coefficients[i].get(), p(), ctx.get()));
        checkBn(BN_mod_add(sum.get(), sum.get(), term.get(), p(), ctx.get()));
    }
    return sum;
}

// The pointers borrow the vector's elements: values must outlive them and must not grow or be
// reassigned meanwhile.
std::vector<const BigNum *> pointersTo(const std::vector<BigNum> &values)
{
    std::vector<const BigNum *> pointers;
    for (const BigNum &v : values)
        pointers.push_back(&v);
    return pointers;
}

// Indices for n points: "small" 1 ... n, "small plus p" the same plus p, "random" distinct ones
// drawn from the whole field.
std::vector<BigNum> indicesOf(const QString &style, int n)
{
    // Loops on the size reached, not on a counter, because a random draw that repeats an earlier
    // index is dropped and tried again. The results are distinct modulo p in each style, which
    // interpolation requires.
    std::vector<BigNum> xs;
    while (static_cast<int>(xs.size()) < n) {
        const auto next = static_cast<unsigned long>(xs.size() + 1);
        if (style == u"small") {
            xs.push_back(word(next));
        } else if (style == u"small plus p") {
            xs.push_back(plusP(word(next)));
        } else {
            BigNum x = randomNonZero();
            bool taken = false;
            for (const BigNum &other : xs)
                taken = taken || same(other, x);
            if (!taken)
                xs.push_back(std::move(x));
        }
    }
    return xs;
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so the
// two must be renamed together. QFETCH finds columns by name and type.
class TestPrimeField : public QObject
{
    Q_OBJECT

private slots:
    void primeIsSecp256k1s();
    void arithmetic_data();
    void arithmetic();
    void inverses_data();
    void inverses();
    void zeroHasNoInverse_data();
    void zeroHasNoInverse();
    void interpolates_data();
    void interpolates();
    void equalIndicesGiveNothing_data();
    void equalIndicesGiveNothing();
    void workedExample();
};

void TestPrimeField::primeIsSecp256k1s()
{
    BigNumContext ctx;
    BigNum expected;
    // Builds p from its published form, 2^256 - (2^32 + 977), so the subtrahend is 4294968273.
    checkBn(BN_set_bit(expected.get(), 256));
    BigNum low;
    checkBn(BN_set_bit(low.get(), 32));
    checkBn(BN_add_word(low.get(), 977));
    checkBn(BN_sub(expected.get(), expected.get(), low.get()));
    QVERIFY(same(PrimeField::prime(), expected));
    // Compared with exactly 1 because BN_check_prime returns -1 on error, which would pass as
    // true.
    QCOMPARE(BN_check_prime(p(), ctx.get(), nullptr), 1);
}

void TestPrimeField::arithmetic_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("below p") << u"below"_qs;
    QTest::newRow("above p") << u"above"_qs;
    QTest::newRow("zero and p - 1") << u"edges"_qs;
}

void TestPrimeField::arithmetic()
{
    QFETCH(QString, kind);
    BigNum a;
    BigNum b;
    if (kind == u"edges") {
        // a keeps its initial zero here, so a - b wraps round: 0 - (p - 1) is 1 in the field.
        b = pMinusOne();
    } else {
        a = randomNonZero();
        b = randomNonZero();
        // Puts a between p and 2p and b between 2p and 3p, so taking p away just once would not be
        // enough to reduce b.
        if (kind == u"above") {
            a = plusP(a);
            b = plusP(plusP(b));
        }
    }
    const unsigned long w = TestRandom::next();

    PrimeField field;
    BigNumContext ctx;
    BigNum expected;
    const BigNum reducedA = field.reduce(a);
    QVERIFY(!reducedA.isNegative() && BN_cmp(reducedA.get(), p()) < 0);
    checkBn(BN_nnmod(expected.get(), a.get(), p(), ctx.get()));
    QVERIFY(same(reducedA, expected));

    checkBn(BN_add(expected.get(), a.get(), b.get()));
    checkBn(BN_nnmod(expected.get(), expected.get(), p(), ctx.get()));
    QVERIFY(same(field.add(a, b), expected));

    // Checked without an OpenSSL subtraction: only one value in 0 ... p - 1 gives a's residue when
    // b is added back. This leans on add, which was compared with OpenSSL just above.
    const BigNum difference = field.sub(a, b);
    QVERIFY(!difference.isNegative() && BN_cmp(difference.get(), p()) < 0);
    QVERIFY(same(field.add(difference, b), reducedA));

    checkBn(BN_mul(expected.get(), a.get(), b.get(), ctx.get()));
    checkBn(BN_nnmod(expected.get(), expected.get(), p(), ctx.get()));
    QVERIFY(same(field.mul(a, b), expected));
    QVERIFY(same(field.mulWord(a, w), field.mul(a, word(w))));
}

void TestPrimeField::inverses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    // An empty batch must succeed with an empty vector; no result at all is kept for input that
    // holds a zero.
    QTest::newRow("none") << u"random"_qs << 0;
    QTest::newRow("one random") << u"random"_qs << 1;
    QTest::newRow("two random") << u"random"_qs << 2;
    QTest::newRow("ten random") << u"random"_qs << 10;
    QTest::newRow("a hundred random") << u"random"_qs << 100;
    QTest::newRow("small numbers") << u"small"_qs << 12;
    QTest::newRow("above p") << u"above"_qs << 5;
    QTest::newRow("p - 1 and 1") << u"edges"_qs << 2;
}

void TestPrimeField::inverses()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    std::vector<BigNum> values;
    for (int i = 0; i < count; ++i) {
        if (kind == u"small")
            values.push_back(word(static_cast<unsigned long>(i + 1)));
        else if (kind == u"above")
            values.push_back(plusP(randomNonZero()));
        else if (kind == u"edges")
            values.push_back(i == 0 ? pMinusOne() : word(1));
        else
            values.push_back(randomNonZero());
    }

    PrimeField field;
    const std::optional<std::vector<BigNum>> batch = field.inverses(values);
    QVERIFY(batch);
    QCOMPARE(batch->size(), values.size());
    BigNumContext ctx;
    // Each entry is checked alone, so a batch with right inverses in the wrong order fails too.
    for (std::size_t i = 0; i < values.size(); ++i) {
        BigNum single;
        QVERIFY(BN_mod_inverse(single.get(), values[i].get(), p(), ctx.get()) != nullptr);
        QVERIFY(same((*batch)[i], single));
        BigNum product;
        checkBn(BN_mod_mul(product.get(), values[i].get(), (*batch)[i].get(), p(), ctx.get()));
        QVERIFY(BN_is_one(product.get()));
    }
}

void TestPrimeField::zeroHasNoInverse_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("zeroAt");
    QTest::addColumn<int>("multipleOfP"); // the zero written as this many times p
    QTest::newRow("alone") << 1 << 0 << 0;
    QTest::newRow("first of five") << 5 << 0 << 0;
    QTest::newRow("middle of five") << 5 << 2 << 0;
    QTest::newRow("last of five") << 5 << 4 << 0;
    // p is not zero as an integer but is zero in the field, so a zero test made before reduction
    // would miss it.
    QTest::newRow("p among five") << 5 << 3 << 1;
    QTest::newRow("2p among three") << 3 << 1 << 2;
}

void TestPrimeField::zeroHasNoInverse()
{
    QFETCH(int, count);
    QFETCH(int, zeroAt);
    QFETCH(int, multipleOfP);
    std::vector<BigNum> values;
    for (int i = 0; i < count; ++i)
        values.push_back(randomNonZero());
    // The reference stays valid because values no longer grows. With multipleOfP = 2 the entry
    // goes 0, p, 2p.
    BigNum &zero = values[static_cast<std::size_t>(zeroAt)];
    BN_zero(zero.get());
    for (int i = 0; i < multipleOfP; ++i)
        zero = plusP(zero);

    // One zero anywhere voids the whole batch, not just its own entry.
    QVERIFY(!PrimeField().inverses(values));
}

void TestPrimeField::interpolates_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("extraPoints"); // beyond the degree + 1 that the polynomial needs
    QTest::addColumn<QString>("indices");
    QTest::addColumn<QString>("at"); // "zero", "random" or "an index"
    for (int degree = 1; degree <= 9; ++degree) {
        for (const QString &style : {u"small"_qs, u"random"_qs}) {
            for (const QString &at : {u"zero"_qs, u"random"_qs}) {
                QTest::addRow("degree %d, %s indices, at %s", degree, qPrintable(style), qPrintable(at))
                    << degree << 0 << style << at;
            }
        }
    }
    QTest::newRow("indices above p, at zero") << 3 << 0 << u"small plus p"_qs << u"zero"_qs;
    QTest::newRow("indices above p, at random") << 3 << 0 << u"small plus p"_qs << u"random"_qs;
    // Six points for a degree 2 polynomial: the interpolant of degree at most 5 through them is
    // unique, so it is still the original polynomial.
    QTest::newRow("more points than needed, at zero") << 2 << 3 << u"random"_qs << u"zero"_qs;
    QTest::newRow("more points than needed, at random") << 4 << 1 << u"small"_qs << u"random"_qs;
    // Here x minus one index is zero, yet the answer must be that point's own y, not a failure.
    QTest::newRow("at one of the indices") << 5 << 0 << u"random"_qs << u"an index"_qs;
}

void TestPrimeField::interpolates()
{
    QFETCH(int, degree);
    QFETCH(int, extraPoints);
    QFETCH(QString, indices);
    QFETCH(QString, at);
    std::vector<BigNum> polynomial;
    // Every coefficient is non-zero, the leading one included, so the polynomial has exactly the
    // stated degree.
    for (int i = 0; i <= degree; ++i)
        polynomial.push_back(randomNonZero());
    const std::vector<BigNum> xs = indicesOf(indices, degree + 1 + extraPoints);
    std::vector<BigNum> ys;
    for (const BigNum &x : xs)
        ys.push_back(evaluate(polynomial, x));

    // Left untouched for "zero", where the expected value is then the polynomial's constant term.
    BigNum x;
    if (at == u"random")
        x = randomNonZero();
    else if (at == u"an index")
        x = copyOf(xs[xs.size() / 2]);
    const BigNum expected = evaluate(polynomial, x);

    PrimeField field;
    // The coefficients depend only on the indices and x. The ys come in afterwards through
    // combine, and valueAt must reach the same number in one call.
    const std::optional<std::vector<BigNum>> coefficients =
        at == u"zero" ? field.coefficientsAtZero(pointersTo(xs)) : field.coefficientsAt(pointersTo(xs), x);
    QVERIFY(coefficients);
    QCOMPARE(coefficients->size(), xs.size());
    QVERIFY(same(combine(ys, *coefficients), expected));

    const std::optional<BigNum> value = field.valueAt(pointersTo(xs), pointersTo(ys), x);
    QVERIFY(value);
    QVERIFY(same(*value, expected));
}

void TestPrimeField::equalIndicesGiveNothing_data()
{
    QTest::addColumn<QString>("indices");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("aboveP"); // the second written as the first plus p
    // The indices become 1 and p + 1: different integers, but one field element, so their
    // difference has no inverse.
    QTest::newRow("x and x + p of two") << u"small"_qs << 2 << 0 << 1 << true;
    QTest::newRow("x and x + p of five, random") << u"random"_qs << 5 << 1 << 3 << true;
    QTest::newRow("the same, first and last") << u"small"_qs << 4 << 0 << 3 << false;
    QTest::newRow("the same, random, next to each other") << u"random"_qs << 6 << 4 << 5 << false;
}

void TestPrimeField::equalIndicesGiveNothing()
{
    QFETCH(QString, indices);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, aboveP);
    std::vector<BigNum> xs = indicesOf(indices, count);
    // Overwriting another element does not move this one, so the reference holds. The rows must
    // keep first and second different for a duplicate to arise.
    const BigNum &from = xs[static_cast<std::size_t>(first)];
    xs[static_cast<std::size_t>(second)] = aboveP ? plusP(from) : copyOf(from);
    std::vector<BigNum> ys;
    for (int i = 0; i < count; ++i)
        ys.push_back(randomNonZero());
    const BigNum x = randomNonZero();
    BigNum zero;
    BN_zero(zero.get());

    PrimeField field;
    QVERIFY(!field.coefficientsAtZero(pointersTo(xs)));
    QVERIFY(!field.coefficientsAt(pointersTo(xs), x));
    QVERIFY(!field.valueAt(pointersTo(xs), pointersTo(ys), x));
    QVERIFY(!field.valueAt(pointersTo(xs), pointersTo(ys), zero));
}

void TestPrimeField::workedExample()
{
    // Each share holds two points parted by "|", each a decimal index, "-" and a hexadecimal
    // value. The loop bound of 2 below must match the number of points per share.
    const QStringList shares = {u"1-6166|1-66"_qs, u"2-616c|2-6d"_qs, u"3-6174|3-78"_qs};
    PrimeField field;
    QByteArray secret;
    for (qsizetype chunk = 0; chunk < 2; ++chunk) {
        std::vector<BigNum> xs;
        std::vector<BigNum> ys;
        for (const QString &share : shares) {
            const QStringList point = share.split(u'|').at(chunk).split(u'-');
            xs.push_back(BigNum::fromDigits(point.at(0), 10));
            ys.push_back(BigNum::fromDigits(point.at(1), 16));
        }
        // For indices 1, 2, 3 the coefficients at zero are 3, -3, 1 modulo p. The first chunk
        // gives 3 * 0x6166 - 3 * 0x616c + 0x6174 = 0x6162, "ab"; the second gives 3 * 0x66 - 3 *
        // 0x6d + 0x78 = 0x63, "c".
        const std::optional<std::vector<BigNum>> coefficients = field.coefficientsAtZero(pointersTo(xs));
        QVERIFY(coefficients);
        const std::optional<BigNum> value = field.valueAt(pointersTo(xs), pointersTo(ys), BigNum());
        QVERIFY(value);
        QVERIFY(same(*value, combine(ys, *coefficients)));
        secret += value->toBytes();
    }
    QCOMPARE(secret, QByteArray("abc"));
}

QTEST_GUILESS_MAIN(TestPrimeField)
#include "test_prime_field.moc"
