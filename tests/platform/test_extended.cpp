/*
 * Tests an 80-bit extended floating type and its checked operations. These cover rounding and
 * truncation to 64-bit integers, arithmetic that raises named errors on zero division, invalid
 * operations and overflow, narrowing to double, and sine and cosine. The support helpers ErrorText
 * and ThrownText turn a call into the text of the error it throws, and an expected empty string
 * means nothing may be thrown. Bits turns a value into its raw fields so that results are compared
 * bit for bit. Some tables hold exact x87 results, so they assume Extended has the x87 layout.
 */
#include "platform/errors.h"
#include "platform/extended.h"

#include "support/thrown.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

using namespace altavan;

// Registers Extended so it can be used as a QTest column type.
Q_DECLARE_METATYPE(Extended)

namespace {

const QString ZeroDivideText = QStringLiteral("Floating point division by zero");
const QString InvalidText = QStringLiteral("Invalid floating point operation");
const QString OverflowText = QStringLiteral("Floating point overflow");

// The 80 bits of an extended value: sign and exponent, then the 64-bit significand, in hexadecimal.
QString Bits(Extended value)
{
    // The array is zero-filled and sized to Extended, so any padding past the ten data bytes is
    // read as zero and ignored.
    unsigned char bytes[sizeof(Extended)] = {};
    std::memcpy(bytes, &value, sizeof value);
    uint64_t significand = 0;
    // On a little-endian machine the first eight bytes are the significand, and bytes 8 and 9 form
    // the 16-bit sign and exponent. For example, 1.0 prints as 3fff:8000000000000000.
    std::memcpy(&significand, bytes, sizeof significand);
    return QStringLiteral("%1:%2")
        .arg(bytes[8] | (unsigned(bytes[9]) << 8), 4, 16, QLatin1Char('0'))
        .arg(significand, 16, 16, QLatin1Char('0'));
}

} // namespace

class TestExtended : public QObject {
    Q_OBJECT

private slots:
    void RoundsHalvesToEven_data();
    void RoundsHalvesToEven();
    void RoundAndTruncRejectValuesBeyond64Bits_data();
    void RoundAndTruncRejectValuesBeyond64Bits();
    void TruncAndIntCutTowardZero_data();
    void TruncAndIntCutTowardZero();
    void CheckedOperationsRaiseFaults_data();
    void CheckedOperationsRaiseFaults();
    void UnderflowAndInexactPass();
    void StoreDoubleRoundsAndDetectsOverflow();
    void ArithmeticIsExtendedPrecision_data();
    void ArithmeticIsExtendedPrecision();
    void PiAndTrigonometry();
    void SineAndCosineAreTheX87Instructions_data();
    void SineAndCosineAreTheX87Instructions();
    void TrigonometryReducesAnglesBeyond2To63();
};

void TestExtended::RoundsHalvesToEven_data()
{
    QTest::addColumn<Extended>("value");
    QTest::addColumn<qint64>("expected");
    // Ties go to the even integer: 2.5 gives 2 and 3.5 gives 4. -0.5 gives a zero that compares
    // equal to 0.
    QTest::newRow("2.5 to 2") << Extended(2.5L) << qint64(2);
    QTest::newRow("3.5 to 4") << Extended(3.5L) << qint64(4);
    QTest::newRow("-2.5 to -2") << Extended(-2.5L) << qint64(-2);
    QTest::newRow("-3.5 to -4") << Extended(-3.5L) << qint64(-4);
    QTest::newRow("0.5 to 0") << Extended(0.5L) << qint64(0);
    QTest::newRow("-0.5 to 0") << Extended(-0.5L) << qint64(0);
    QTest::newRow("1.5 to 2") << Extended(1.5L) << qint64(2);
    QTest::newRow("295.5 to 296") << Extended(295.5L) << qint64(296);
    QTest::newRow("295.4 to 295") << Extended(295.4L) << qint64(295);
    QTest::newRow("4.5 to 4") << Extended(4.5L) << qint64(4);
    // Near 2.5 one unit in the last place is 2 × LDBL_EPSILON, so this is the next value above the
    // tie and rounds up to 3.
    QTest::newRow("just above a half") << Extended(2.5L + LDBL_EPSILON * 2) << qint64(3);
    // -2^63 is exactly the int64 minimum. 2^63 − 1 needs all 64 significand bits, which extended
    // has and double does not.
    QTest::newRow("-2^63 fits") << Extended(-9223372036854775808.0L) << std::numeric_limits<qint64>::min();
    QTest::newRow("2^63 - 1") << Extended(9223372036854775807.0L) << qint64(9223372036854775807LL);
}

void TestExtended::RoundsHalvesToEven()
{
    QFETCH(Extended, value);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(Round(value)), expected);
}

void TestExtended::RoundAndTruncRejectValuesBeyond64Bits_data()
{
    QTest::addColumn<Extended>("value");
    QTest::addColumn<bool>("truncFails");
    // 2^63 is one past the int64 maximum, so both Round and Trunc fail.
    QTest::newRow("2^63") << Extended(9223372036854775808.0L) << true;
    // With exponent 62 the spacing is 0.5, so 2^63 − 0.5 is exact. It is a tie between odd 2^63 −
    // 1 and even 2^63, so Round picks 2^63 and fails, while Trunc gives 2^63 − 1.
    QTest::newRow("2^63 - 0.5 rounds to even 2^63") << Extended(9223372036854775807.5L) << false;
    QTest::newRow("-2^63 - 1") << Extended(-9223372036854775809.0L) << true;
    // 1e19 is above 2^63 ≈ 9.22e18. Infinity and NaN fail as well.
    QTest::newRow("1e19") << Extended(1e19L) << true;
    QTest::newRow("-1e300") << Extended(-1e300L) << true;
    QTest::newRow("infinity") << Extended(HUGE_VALL) << true;
    QTest::newRow("NaN") << Extended(NAN) << true;
}

void TestExtended::RoundAndTruncRejectValuesBeyond64Bits()
{
    QFETCH(Extended, value);
    QFETCH(bool, truncFails);
    // Round is expected to fail on every row, and only the Trunc result depends on the column.
    QCOMPARE(ThrownText<InvalidOpError>([&] { Round(value); }), InvalidText);
    QCOMPARE(ThrownText<InvalidOpError>([&] { Trunc(value); }), truncFails ? InvalidText : QString());
}

void TestExtended::TruncAndIntCutTowardZero_data()
{
    QTest::addColumn<Extended>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.9") << Extended(2.9L) << qint64(2);
    QTest::newRow("-2.9") << Extended(-2.9L) << qint64(-2);
    QTest::newRow("-0.5") << Extended(-0.5L) << qint64(0);
    QTest::newRow("559.9999") << Extended(559.9999L) << qint64(559);
    QTest::newRow("2^63 - 0.5") << Extended(9223372036854775807.5L) << qint64(9223372036854775807LL);
    // At the top of the range truncation still keeps every bit: 2^63 − 1.5 cuts to 2^63 − 2.
    QTest::newRow("2^63 - 1.5") << Extended(9223372036854775806.5L) << qint64(9223372036854775806LL);
}

void TestExtended::TruncAndIntCutTowardZero()
{
    QFETCH(Extended, value);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(Trunc(value)), expected);
    // Int keeps the truncated value as an Extended, so it must equal the same integer converted
    // back.
    QCOMPARE(Int(value), Extended(expected));
}

void TestExtended::CheckedOperationsRaiseFaults_data()
{
    QTest::addColumn<std::function<void()>>("action");
    QTest::addColumn<QString>("expected");
    const Extended huge = LDBL_MAX;
    const Extended inf = HUGE_VALL;
    QTest::newRow("1 / 0") << std::function<void()>([] { Div(1, 0); }) << ZeroDivideText;
    // Dividing a nonzero value by negative zero still counts as zero division.
    QTest::newRow("-3 / -0") << std::function<void()>([] { Div(-3, -0.0L); }) << ZeroDivideText;
    // 0/0 and inf/inf are invalid operations, not zero division, so they report the other text.
    QTest::newRow("0 / 0") << std::function<void()>([] { Div(0, 0); }) << InvalidText;
    QTest::newRow("inf / inf") << std::function<void()>([=] { Div(inf, inf); }) << InvalidText;
    QTest::newRow("sqrt(-1)") << std::function<void()>([] { Sqrt(-1); }) << InvalidText;
    // Even the smallest negative denormal is invalid for Sqrt, while -0 passes in a later row.
    QTest::newRow("sqrt(-tiny)") << std::function<void()>([] { Sqrt(-LDBL_TRUE_MIN); }) << InvalidText;
    QTest::newRow("NaN operand") << std::function<void()>([] { Add(NAN, 1); }) << InvalidText;
    QTest::newRow("inf - inf") << std::function<void()>([=] { Sub(inf, inf); }) << InvalidText;
    QTest::newRow("0 * inf") << std::function<void()>([=] { Mul(0, inf); }) << InvalidText;
    QTest::newRow("sin(inf)") << std::function<void()>([=] { Sin(inf); }) << InvalidText;
    QTest::newRow("Mul overflow") << std::function<void()>([=] { Mul(huge, 2); }) << OverflowText;
    // 1e3000 is within extended range, but its square, 1e6000, is not.
    QTest::newRow("Mul 1e3000 squared") << std::function<void()>([] { Mul(1e3000L, 1e3000L); }) << OverflowText;
    QTest::newRow("Add overflow") << std::function<void()>([=] { Add(huge, huge); }) << OverflowText;
    QTest::newRow("Sub overflow") << std::function<void()>([=] { Sub(-huge, huge); }) << OverflowText;
    QTest::newRow("Div overflow") << std::function<void()>([=] { Div(huge, 0.5L); }) << OverflowText;
    // 1e400 fits in extended but is above the double maximum of about 1.8e308.
    QTest::newRow("StoreDouble 1e400") << std::function<void()>([] { StoreDouble(1e400L); }) << OverflowText;
    QTest::newRow("StoreDouble -1e400") << std::function<void()>([] { StoreDouble(-1e400L); }) << OverflowText;
    QTest::newRow("sqrt(0) passes") << std::function<void()>([] { QCOMPARE(Sqrt(0), 0.0L); }) << QString();
    QTest::newRow("sqrt(-0) passes") << std::function<void()>([] { QCOMPARE(Sqrt(-0.0L), 0.0L); }) << QString();
    QTest::newRow("0 / 5 passes") << std::function<void()>([] { QCOMPARE(Div(0, 5), 0.0L); }) << QString();
    // huge + 1 is inexact and rounds back to huge, and an inexact result is not reported.
    QTest::newRow("huge + 1 passes") << std::function<void()>([=] { QCOMPARE(Add(huge, 1), huge); }) << QString();
}

void TestExtended::CheckedOperationsRaiseFaults()
{
    QFETCH(std::function<void()>, action);
    QFETCH(QString, expected);
    QCOMPARE(ErrorText(action), expected);
}

void TestExtended::UnderflowAndInexactPass()
{
    // 1e-8000 underflows to zero with no error.
    QCOMPARE(Mul(1e-4000L, 1e-4000L), 0.0L);
    // An inexact quotient passes and equals plain long double division, so Div adds no extra
    // rounding.
    QCOMPARE(Div(1, 3), 1.0L / 3.0L);
    // Underflow while narrowing keeps the sign of zero, and the smallest double denormal is stored
    // exactly.
    QCOMPARE(StoreDouble(1e-400L), 0.0);
    QCOMPARE(StoreDouble(-1e-400L), -0.0);
    QCOMPARE(StoreDouble(Extended(DBL_TRUE_MIN)), DBL_TRUE_MIN);
}

void TestExtended::StoreDoubleRoundsAndDetectsOverflow()
{
    QCOMPARE(StoreDouble(Extended(DBL_MAX)), DBL_MAX);
    QCOMPARE(StoreDouble(-Extended(DBL_MAX)), -DBL_MAX);
    // Half a last place above DBL_MAX rounds to even, which is infinity: that is the first overflow.
    const Extended halfUlp = ldexpl(1.0L, DBL_MAX_EXP - DBL_MANT_DIG - 1);
    // halfUlp is 2^970, half the double spacing of 2^971 at DBL_MAX. Subtracting 2^960, one
    // extended unit at that size, puts the value just below the tie, so it rounds down to DBL_MAX.
    QCOMPARE(StoreDouble(Extended(DBL_MAX) + halfUlp - ldexpl(1.0L, DBL_MAX_EXP - 64)), DBL_MAX);
    QCOMPARE(ThrownText<OverflowError>([&] { StoreDouble(Extended(DBL_MAX) + halfUlp); }), OverflowText);
    // Nearest with ties to even: 1 + 2^-53 lies halfway between 1 and the next double.
    QCOMPARE(StoreDouble(1.0L + ldexpl(1.0L, -53)), 1.0);
    // 1 + 3·2^-53 lies halfway between 1 + 2·2^-53 and 1 + 4·2^-53. The second has an even last
    // bit, so it is chosen.
    QCOMPARE(StoreDouble(1.0L + 3 * ldexpl(1.0L, -53)), 1.0 + 4 * ldexp(1.0, -53));
    // Infinity is not a fault of the store itself.
    QVERIFY(std::isinf(StoreDouble(HUGE_VALL)));
}

void TestExtended::ArithmeticIsExtendedPrecision_data()
{
    // Step length over scale times the extended 0.35, in hundredths cut toward zero: the last
    // digit differs from exact decimal arithmetic and from plain double arithmetic.
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("hundredths");
    // In decimal, 71 / 5 × 0.35 is exactly 4.97, yet 496 is expected: the extended product falls
    // just below 497 hundredths before the cut.
    QTest::newRow("71 at 5") << 71 << 5 << qint64(496);
    QTest::newRow("84 at 5") << 84 << 5 << qint64(587);
    QTest::newRow("3 at 1") << 3 << 1 << qint64(104);
    QTest::newRow("6 at 1") << 6 << 1 << qint64(209);
    QTest::newRow("20 at 7") << 20 << 7 << qint64(99);
    QTest::newRow("80 at 5") << 80 << 5 << qint64(560);
    QTest::newRow("7 at 1") << 7 << 1 << qint64(245);
    QTest::newRow("60 at 7") << 60 << 7 << qint64(300);
}

void TestExtended::ArithmeticIsExtendedPrecision()
{
    QFETCH(int, steps);
    QFETCH(int, scale);
    QFETCH(qint64, hundredths);
    const Extended micrometres = Mul(Div(steps, scale), 0.35L);
    // The product with 100 is itself rounded in extended before Int cuts it. A result a hair below
    // a whole hundredth drops to the lower one.
    QCOMPARE(Trunc(Int(Mul(micrometres, 100))), hundredths);
}

void TestExtended::PiAndTrigonometry()
{
    // Pi is the extended value nearest pi, and it narrows to M_PI.
    QCOMPARE(Pi(), acosl(-1.0L));
    QCOMPARE(StoreDouble(Pi()), M_PI);
    QCOMPARE(Cos(0), 1.0L);
    QCOMPARE(Sin(0), 0.0L);
    // Extended pi/2 gives a sine of exactly 1 at this precision. Its cosine is only near zero,
    // because pi/2 is not exact.
    QCOMPARE(Sin(Div(Mul(90, Pi()), 180)), 1.0L);
    QVERIFY(fabsl(Cos(Div(Mul(90, Pi()), 180))) < 1e-18L);
    QCOMPARE(Cos(Div(Mul(180, Pi()), 180)), -1.0L);
}

void TestExtended::SineAndCosineAreTheX87Instructions_data()
{
    // A run turns the direction d into the double nearest d * pi / 180. The expected bits are what
    // the x87 fsin and fcos instructions give for it: near the zeros of the functions only the
    // first bits are right, since the instructions reduce by a 66-bit pi.
    QTest::addColumn<int>("degrees");
    QTest::addColumn<bool>("cosine");
    QTest::addColumn<QString>("x87");
    QTest::newRow("cos 90 is 6.12303e-17, not 6.12323e-17") << 90 << true << "3fc9:8d30000000000000";
    QTest::newRow("sin 180 is 1.22461e-16, not 1.22465e-16") << 180 << false << "3fca:8d30000000000000";
    QTest::newRow("cos 270 is -1.83691e-16, not -1.83697e-16") << 270 << true << "bfca:d3c8000000000000";
    QTest::newRow("sin 351, one unit in the last place") << 351 << false << "bffc:a0305b3d429bebff";
}

void TestExtended::SineAndCosineAreTheX87Instructions()
{
    QFETCH(int, degrees);
    QFETCH(bool, cosine);
    QFETCH(QString, x87);
    // The angle is narrowed to double before the sine or cosine, as described for a run.
    const double angle = StoreDouble(Div(Mul(degrees, Pi()), 180));
    const Extended value = cosine ? Cos(angle) : Sin(angle);
    // Compared as raw fields, so any difference in the low bits fails.
    QCOMPARE(Bits(value), x87);
#ifdef __GLIBC__
    // glibc computes them in software, correctly rounded: where that differs, Sin and Cos are not it.
    const Extended software = cosine ? cosl(angle) : sinl(angle);
    QVERIFY2(software != value, qPrintable(Bits(software)));
#endif
}

void TestExtended::TrigonometryReducesAnglesBeyond2To63()
{
    // The instructions leave such an angle as it is; it is first cut to its exact remainder by 2 pi.
    const Extended angles[] = {9223372036854775808.0L, -ldexpl(1.0L, 70), 1e300L, LDBL_MAX};
    for (const Extended angle : angles) {
        // remainderl gives the exact remainder by the extended 2 × Pi, which lies within [-pi,
        // pi].
        const Extended reduced = remainderl(angle, 2 * Pi());
        QVERIFY(fabsl(reduced) <= Pi());
        // Equal bits show that Sin and Cos reduce such an angle by the same extended 2 × Pi as
        // remainderl.
        QCOMPARE(Bits(Sin(angle)), Bits(Sin(reduced)));
        QCOMPARE(Bits(Cos(angle)), Bits(Cos(reduced)));
        // The sum of squares near 1 shows that the results are a real sine and cosine, not values
        // of the unreduced angle.
        QVERIFY(fabsl(Sin(angle) * Sin(angle) + Cos(angle) * Cos(angle) - 1) < 1e-18L);
    }
}

QTEST_GUILESS_MAIN(TestExtended)
#include "test_extended.moc"
