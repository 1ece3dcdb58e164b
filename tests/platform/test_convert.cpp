/*
 * Checks the text conversions: parsing integers and floating point numbers with a chosen decimal
 * separator, and formatting integers and extended-precision values back to text. Accepting tests
 * compare the parsed value, and for floats its sign bit too; rejecting tests require a
 * ConvertError whose message quotes the input, while values beyond double range require an
 * OverflowError instead. The formatting tests fix the 15-significant-digit output and the point
 * where it switches to exponent form, and the last test shows that none of this depends on the
 * process locale.
 */
#include "platform/convert.h"
#include "platform/errors.h"

#include "support/thrown.h"

#include <QtTest>

#include <cfloat>
#include <clocale>

using namespace altavan;

// Registers Extended with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Extended)

namespace {

// Separators passed to StrToFloat and FloatToStr as std::string.
const std::string Comma = ",";
const std::string Point = ".";
const std::string ArabicSeparator = "\u066B";

// The exact message expected from StrToInt, with the rejected text in single quotes.
QString IntegerError(const QString& text)
{
    return "'" + text + "' is not a valid integer value";
}

QString FloatError(const QString& text)
{
    return "'" + text + "' is not a valid floating point value";
}

} // namespace

class TestConvert : public QObject {
    Q_OBJECT

private slots:
    void StrToIntAccepts_data();
    void StrToIntAccepts();
    void StrToIntRejects_data();
    void StrToIntRejects();
    void StrToFloatAccepts_data();
    void StrToFloatAccepts();
    void StrToFloatRejects_data();
    void StrToFloatRejects();
    void StrToFloatOverflowsDouble_data();
    void StrToFloatOverflowsDouble();
    void IntToStr();
    void FloatToStr_data();
    void FloatToStr();
    void ConversionsIgnoreTheProcessLocale();
};

void TestConvert::StrToIntAccepts_data()
{
    QTest::addColumn<QString>("text");
    // Leading spaces and one sign are allowed, the full 32-bit int range is accepted, and leading
    // zeros do not count towards any length limit.
    QTest::addColumn<int>("expected");
    QTest::newRow("default temperature") << "500" << 500;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("plus sign") << "+12" << 12;
    QTest::newRow("leading spaces") << "   42" << 42;
    QTest::newRow("spaces before the sign") << "  -3" << -3;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("many leading zeros") << "000000000000000000000005" << 5;
}

void TestConvert::StrToIntAccepts()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToInt(text.toStdString()), expected);
}

void TestConvert::StrToIntRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    // One past INT_MAX must fail rather than wrap.
    QTest::newRow("2^31") << "2147483648";
    QTest::newRow("-2^31 - 1") << "-2147483649";
    QTest::newRow("twenty digits") << "99999999999999999999";
    QTest::newRow("decimal comma") << "0,35";
    QTest::newRow("exponent") << "1e3";
    // Trailing spaces are rejected although leading ones pass.
    QTest::newRow("trailing space") << "12 ";
    QTest::newRow("inner space") << "1 2";
    QTest::newRow("sign only") << "-";
    QTest::newRow("plus only") << "+";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("space after sign") << "- 1";
    QTest::newRow("hexadecimal") << "0x10";
    QTest::newRow("dollar hexadecimal") << "$10";
    QTest::newRow("letters") << "abc";
    QTest::newRow("Cyrillic") << "пять";
    // Only ASCII digits count, so a fullwidth five is rejected.
    QTest::newRow("fullwidth digit") << "\uFF15";
}

void TestConvert::StrToIntRejects()
{
    QFETCH(QString, text);
    // The call must throw a ConvertError whose text equals IntegerError(text).
    QCOMPARE(ThrownText<ConvertError>([&] { StrToInt(text.toStdString()); }), IntegerError(text));
}

void TestConvert::StrToFloatAccepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("expected");
    // The separator column is the decimal mark in use; a comma is accepted with any separator, but
    // a point only when it is the separator.
    QTest::newRow("default radius") << "0,35" << "," << 0.35;
    QTest::newRow("default viscosity") << "1e-3" << "," << 0.001;
    QTest::newRow("point separator") << "1.5" << "." << 1.5;
    QTest::newRow("comma with point separator") << "1,5" << "." << 1.5;
    QTest::newRow("non-ASCII separator") << "1\u066B5" << "\u066B" << 1.5;
    QTest::newRow("comma with non-ASCII separator") << "1,5" << "\u066B" << 1.5;
    QTest::newRow("integer") << "7" << "," << 7.0;
    QTest::newRow("mark first") << ",5" << "," << 0.5;
    QTest::newRow("mark last") << "5," << "," << 5.0;
    QTest::newRow("signed exponent") << "-2,5E+2" << "," << -250.0;
    QTest::newRow("plus sign") << "+1e0" << "," << 1.0;
    QTest::newRow("mark then exponent") << "5,e1" << "," << 50.0;
    // Unlike StrToInt, spaces after the number are allowed here.
    QTest::newRow("surrounding spaces") << "  3,25  " << "," << 3.25;
    QTest::newRow("minus zero") << "-0" << "," << -0.0;
    // A value too small for a double becomes zero rather than an error.
    QTest::newRow("underflow is zero") << "1e-5000" << "," << 0.0;
    QTest::newRow("subnormal") << "4,9406564584124654e-324" << "," << DBL_TRUE_MIN;
    QTest::newRow("largest double") << "1,7976931348623157e308" << "," << DBL_MAX;
    // Leading zeros in the exponent do not count towards overflow.
    QTest::newRow("long exponent") << "1e0000000000000000000002" << "," << 100.0;
    QTest::newRow("many digits") << "0,333333333333333333333333333333" << "," << 1.0 / 3.0;
}

void TestConvert::StrToFloatAccepts()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(double, expected);
    const double value = StrToFloat(text.toStdString(), separator.toStdString());
    QCOMPARE(value, expected);
    // -0.0 and 0.0 compare equal, so the sign bit is checked separately; this is what makes the
    // minus zero row keep its sign.
    QCOMPARE(std::signbit(value), std::signbit(expected));
}

void TestConvert::StrToFloatRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::newRow("empty") << "" << ",";
    QTest::newRow("spaces only") << "  " << ",";
    QTest::newRow("lone e") << "e" << ",";
    QTest::newRow("exponent without digits") << "1e" << ",";
    QTest::newRow("exponent sign without digits") << "1e+" << ",";
    QTest::newRow("exponent without mantissa") << "e5" << ",";
    QTest::newRow("mark only") << "," << ",";
    QTest::newRow("sign only") << "-" << ",";
    QTest::newRow("point with comma separator") << "1.5" << ",";
    QTest::newRow("two commas") << "1,2,3" << ",";
    QTest::newRow("comma and point") << "1,5.5" << ".";
    QTest::newRow("fraction in exponent") << "1e5,5" << ",";
    QTest::newRow("inner space") << "1 5" << ",";
    QTest::newRow("space after sign") << "- 1" << ",";
    QTest::newRow("two signs") << "+-1" << ",";
    QTest::newRow("trailing letters") << "1e5 x" << ",";
    QTest::newRow("infinity word") << "inf" << ",";
    QTest::newRow("NaN word") << "nan" << ",";
    QTest::newRow("hexadecimal") << "0x10" << ",";
    // 1e5000 lies beyond even the extended range and fails as bad input, whereas values that only
    // exceed double raise OverflowError in the test below.
    QTest::newRow("beyond the extended range") << "1e5000" << ",";
    QTest::newRow("Cyrillic") << "ноль" << ",";
}

void TestConvert::StrToFloatRejects()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QCOMPARE(ThrownText<ConvertError>([&] { StrToFloat(text.toStdString(), separator.toStdString()); }),
             FloatError(text));
}

void TestConvert::StrToFloatOverflowsDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("1e400") << "1e400";
    QTest::newRow("-1e309") << "-1e309";
    // This value lies above the midpoint between DBL_MAX and 2^1024, so it rounds up past DBL_MAX
    // and counts as overflow.
    QTest::newRow("just above the largest double") << "1,797693134862315808e308";
}

void TestConvert::StrToFloatOverflowsDouble()
{
    QFETCH(QString, text);
    QCOMPARE(ThrownText<OverflowError>([&] { StrToFloat(text.toStdString(), Comma); }),
             QStringLiteral("Floating point overflow"));
}

void TestConvert::IntToStr()
{
    QCOMPARE(altavan::IntToStr(0), std::string("0"));
    QCOMPARE(altavan::IntToStr(81), std::string("81"));
    QCOMPARE(altavan::IntToStr(-4), std::string("-4"));
    // The int64 minimum, whose magnitude has no positive int64, must still print in full.
    QCOMPARE(altavan::IntToStr(std::numeric_limits<int64_t>::min()), std::string("-9223372036854775808"));
}

void TestConvert::FloatToStr_data()
{
    QTest::addColumn<Extended>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << Extended(0) << "," << "0";
    // Minus zero prints without a sign.
    QTest::newRow("minus zero") << Extended(-0.0L) << "," << "0";
    QTest::newRow("5.6") << Extended(560) / 100 << "," << "5,6";
    QTest::newRow("5.6 with point") << Extended(560) / 100 << "." << "5.6";
    QTest::newRow("0.07") << Extended(7) / 100 << "," << "0,07";
    QTest::newRow("12.5") << Extended(12.5L) << "," << "12,5";
    QTest::newRow("whole number") << Extended(3) << "," << "3";
    QTest::newRow("negative") << Extended(-532) / 100 << "," << "-5,32";
    QTest::newRow("0.0001 positional") << Extended(1) / 10000 << "," << "0,0001";
    // Positional form holds down to 0.0001; from 1E-5 down, and from 16 integer digits up,
    // exponent form is used, written without a plus sign or leading zeros.
    QTest::newRow("0.00001 in exponent form") << Extended(1) / 100000 << "," << "1E-5";
    QTest::newRow("1.5e-7") << Extended(15) / 100000000 << "," << "1,5E-7";
    QTest::newRow("15 integer digits") << Extended(123456789012345.0L) << "," << "123456789012345";
    QTest::newRow("1e15 has 16 integer digits") << Extended(1e15L) << "," << "1E15";
    QTest::newRow("1e20") << Extended(1e20L) << "." << "1E20";
    // Rounding to 15 significant digits carries into a 16th integer digit, so the result switches
    // to exponent form.
    QTest::newRow("rounding up to 16 digits") << Extended(999999999999999.9L) << "," << "1E15";
    QTest::newRow("rounding up to 0.0001") << Extended(0.000099999999999999999L) << "," << "0,0001";
    QTest::newRow("one third") << Extended(1) / 3 << "," << "0,333333333333333";
    QTest::newRow("two thirds") << Extended(2) / 3 << "." << "0.666666666666667";
    // The nearest double to 0.1 differs from 0.1 only beyond 15 significant digits, so it prints
    // as 0,1.
    QTest::newRow("the double 0.1") << Extended(0.1) << "," << "0,1";
    QTest::newRow("hundred") << Extended(100) << "," << "100";
    QTest::newRow("long mantissa in exponent form") << Extended(1.23456789012345678e-10L) << ","
                                                    << "1,23456789012346E-10";
    QTest::newRow("largest double") << Extended(DBL_MAX) << "," << "1,79769313486232E308";
    // Values outside double range still format, since Extended holds them.
    QTest::newRow("beyond double") << Extended(-1e4000L) << "," << "-1E4000";
    QTest::newRow("non-ASCII separator") << Extended(2.5L) << "\u066B" << "2\u066B5";
}

void TestConvert::FloatToStr()
{
    QFETCH(Extended, value);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(altavan::FloatToStr(value, separator.toStdString())), expected);
}

void TestConvert::ConversionsIgnoreTheProcessLocale()
{
    const char* found = nullptr;
    // The first of these locales that can be set is made current; names differ between systems.
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.utf8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found)
        QSKIP("no locale with a decimal comma is installed");
    // Both conversions run while that locale is active.
    const double read = StrToFloat("1.25", Point);
    const std::string written = altavan::FloatToStr(2.5L, Point);
    // The locale is restored before the comparisons, since a failing QCOMPARE returns from the
    // test and would leave it set for later tests.
    std::setlocale(LC_ALL, "C");
    QCOMPARE(read, 1.25);
    QCOMPARE(written, std::string("2.5"));
}

// Runs without a GUI; the moc include supplies the meta-object code for the Q_OBJECT class defined
// in this file.
QTEST_GUILESS_MAIN(TestConvert)
#include "test_convert.moc"
