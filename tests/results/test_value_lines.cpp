/*
 * Checks how a step length and a scale become value text, how ValueLines collects those texts as
 * lines while keeping each length in a numbered slot, and how TableText puts the heading in front
 * of the lines. Every ValueLines case calls Reset and then ResetIndex before its first Record,
 * because the two restarts are separate: Reset empties the lines and changes the generation, and
 * ResetIndex sends the slot index back to 1. The zero-scale cases show that a failed Record leaves
 * its length in the current slot but adds no line and does not advance the index.
 */
#include "platform/errors.h"
#include "results/table_text.h"
#include "results/value_lines.h"
#include "results/value_text.h"

#include "support/thrown.h"

#include <QtTest>

using namespace altavan;

namespace {

// The PlatformError messages for a nonzero length divided by zero and for 0/0, compared against
// the text ThrownText returns.
const QString ZeroDivideText = QStringLiteral("Floating point division by zero");
const QString InvalidText = QStringLiteral("Invalid floating point operation");

// The heading of the table for the interval text 5, as the results box shows it.
const std::string HeadingFor5 =
    "Таблица 1.\rЗначения перемещения частицы\rза интервал времени 5 с \r r, мкм\r";

} // namespace

class TestValueLines : public QObject {
    Q_OBJECT

private slots:
    void ValueTextCutsInExtendedPrecision_data();
    void ValueTextCutsInExtendedPrecision();
    void ZeroScaleRaisesBeforeTheLineIsAdded_data();
    void ZeroScaleRaisesBeforeTheLineIsAdded();
    void RecordsLinesAndSlotsInOrder();
    void KeepsEveryValueOfALongRun();
    void ResetEmptiesLinesAndIndexRestartsSeparately();
    void TableTextJoinsHeadingIntervalAndLines_data();
    void TableTextJoinsHeadingIntervalAndLines();
    void FirstTableOfARunHasOneValueLine();
};

void TestValueLines::ValueTextCutsInExtendedPrecision_data()
{
    QTest::addColumn<double>("stepLength");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");
    // Rows whose exact decimal result differs are the ones the 80-bit cut decides.
    QTest::newRow("80/5 = 5,6") << 80.0 << 5 << "5,6";
    QTest::newRow("76/5 = 5,32") << 76.0 << 5 << "5,32";
    QTest::newRow("71/5 cut to 4,96") << 71.0 << 5 << "4,96";
    QTest::newRow("84/5 cut to 5,87") << 84.0 << 5 << "5,87";
    QTest::newRow("3/1 cut to 1,04") << 3.0 << 1 << "1,04";
    QTest::newRow("6/1 cut to 2,09") << 6.0 << 1 << "2,09";
    QTest::newRow("7/1 = 2,45") << 7.0 << 1 << "2,45";
    // A result that cuts to a whole number is written with no separator at all.
    QTest::newRow("60/7 = 3, no separator") << 60.0 << 7 << "3";
    QTest::newRow("20/7 cut to 0,99") << 20.0 << 7 << "0,99";
    QTest::newRow("1/5 = 0,07, leading zero") << 1.0 << 5 << "0,07";
    QTest::newRow("0/5 = 0") << 0.0 << 5 << "0";
    // The sign is dropped from the text, so a negative length shows only its digits.
    QTest::newRow("-3/5 = 0,21, no sign") << -3.0 << 5 << "0,21";
}

// Each row is checked three ways: with a comma, with a point, and as the line ValueLine forms,
// which is the text with two leading spaces and a carriage return, so 5,6 becomes "  5,6\r".
void TestValueLines::ValueTextCutsInExtendedPrecision()
{
    QFETCH(double, stepLength);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(ValueText(stepLength, scale, ",")), expected);
    // The separator argument changes only the separator character, so the same expected text
    // serves once its commas are replaced by points.
    QString withPoint = expected;
    withPoint.replace(',', '.');
    QCOMPARE(QString::fromStdString(ValueText(stepLength, scale, ".")), withPoint);
    QCOMPARE(QString::fromStdString(ValueLine(stepLength, scale, ",")), "  " + expected + "\r");
}

void TestValueLines::ZeroScaleRaisesBeforeTheLineIsAdded_data()
{
    QTest::addColumn<double>("stepLength");
    QTest::addColumn<QString>("error");
    QTest::newRow("step 5 divides by zero") << 5.0 << ZeroDivideText;
    QTest::newRow("step -4 divides by zero") << -4.0 << ZeroDivideText;
    QTest::newRow("step 0 is 0/0") << 0.0 << InvalidText;
}

void TestValueLines::ZeroScaleRaisesBeforeTheLineIsAdded()
{
    QFETCH(double, stepLength);
    QFETCH(QString, error);
    QCOMPARE(ThrownText<PlatformError>([&] { ValueText(stepLength, 0, ","); }), error);

    // One good line is recorded first, so the checks after the failure can show that the failed
    // call added nothing to the text or the count.
    ValueLines values;
    values.Reset();
    values.ResetIndex();
    values.Record(80, 5, ",");
    QCOMPARE(ThrownText<PlatformError>([&] { values.Record(stepLength, 0, ","); }), error);
    // Slot 2 holds the failed call's length even though no text was formed and the index stayed at
    // 2.
    QCOMPARE(values.Displacement(2), stepLength);
    QCOMPARE(values.Text(), std::string("  5,6\r"));
    QCOMPARE(values.LineCount(), std::size_t(1));
    QCOMPARE(values.DisplacementIndex(), 2);
}

void TestValueLines::RecordsLinesAndSlotsInOrder()
{
    ValueLines values;
    values.Reset();
    values.ResetIndex();
    values.Record(80, 5, ",");
    values.Record(-3, 5, ",");
    values.Record(0, 5, ".");
    values.Record(76, 5, ".");
    // Each Record takes its own separator, so one Text can mix commas and points.
    QCOMPARE(values.Text(), std::string("  5,6\r  0,21\r  0\r  5.32\r"));
    QCOMPARE(values.LineCount(), std::size_t(4));
    // The index starts at 1 and advances by one per line, so it reads 5 after four records.
    QCOMPARE(values.DisplacementIndex(), 5);
    QCOMPARE(values.Displacement(1), 80.0);
    QCOMPARE(values.Displacement(2), -3.0);
    QCOMPARE(values.Displacement(4), 76.0);
}

void TestValueLines::KeepsEveryValueOfALongRun()
{
    ValueLines values;
    values.Reset();
    values.ResetIndex();
    for (int i = 0; i < 2500; ++i) {
        values.Record(i % 2 == 0 ? 80 : 76, 5, ",");
    }
    QCOMPARE(values.DisplacementIndex(), 2501);
    QCOMPARE(values.LineCount(), std::size_t(2500));
    // Slot 1001 holds the record made with i = 1000, which is even and therefore 80.
    QCOMPARE(values.Displacement(1001), 80.0);
    QCOMPARE(values.Displacement(2500), 76.0);
    const std::string pair = "  5,6\r  5,32\r";
    // Each 80-then-76 pair adds "  5,6\r  5,32\r", which is 13 characters, so 2500 records make
    // 1250 pairs.
    QCOMPARE(values.Text().size(), 1250 * pair.size());
    // An offset of 500 pairs is the start of the 1001st and 1002nd records.
    QCOMPARE(values.Text().substr(1000 / 2 * pair.size(), pair.size()), pair);
    QCOMPARE(values.Text().substr(values.Text().size() - pair.size()), pair);
}

void TestValueLines::ResetEmptiesLinesAndIndexRestartsSeparately()
{
    ValueLines values;
    values.Reset();
    values.ResetIndex();
    values.Record(80, 5, ",");
    values.Record(76, 5, ",");
    const uint64_t generation = values.Generation();

    values.Reset();
    QCOMPARE(values.Text(), std::string());
    QCOMPARE(values.LineCount(), std::size_t(0));
    QVERIFY(values.Generation() != generation);
    // The index restarts only with its own step, after the start pause.
    QCOMPARE(values.DisplacementIndex(), 3);

    values.ResetIndex();
    QCOMPARE(values.DisplacementIndex(), 1);
    values.Record(3, 1, ",");
    QCOMPARE(values.Displacement(1), 3.0);
    // ResetIndex does not clear the slots, so slot 2 still holds the 76 recorded before the
    // resets.
    QCOMPARE(values.Displacement(2), 76.0);
    QCOMPARE(values.Text(), std::string("  1,04\r"));
}

void TestValueLines::TableTextJoinsHeadingIntervalAndLines_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("interval 5, two lines")
        << "5" << "  5,6\r  5,32\r"
        << QString::fromUtf8("Таблица 1.\rЗначения перемещения частицы\rза интервал времени 5 с \r r, мкм\r"
                             "  5,6\r  5,32\r");
    QTest::newRow("interval text changed to 12")
        << "12" << "  5,6\r"
        << QString::fromUtf8("Таблица 1.\rЗначения перемещения частицы\rза интервал времени 12 с \r r, мкм\r"
                             "  5,6\r");
    // An empty interval text is inserted as nothing, so the spaces around it remain; with no
    // lines, the result is the heading alone.
    QTest::newRow("interval box emptied, no lines")
        << "" << ""
        << QString::fromUtf8("Таблица 1.\rЗначения перемещения частицы\rза интервал времени  с \r r, мкм\r");
}

void TestValueLines::TableTextJoinsHeadingIntervalAndLines()
{
    QFETCH(QString, interval);
    QFETCH(QString, lines);
    QFETCH(QString, expected);
    const std::string text = TableText(interval.toStdString(), lines.toStdString());
    QCOMPARE(QString::fromStdString(text), expected);
    // TableText is the same as TableHeading of the interval followed by the lines, unchanged.
    QCOMPARE(TableHeading(interval.toStdString()) + lines.toStdString(), text);
}

void TestValueLines::FirstTableOfARunHasOneValueLine()
{
    ValueLines values;
    values.Reset();
    values.ResetIndex();
    values.Record(80, 5, ",");
    values.Record(76, 5, ",");
    values.Reset();
    values.ResetIndex();
    values.Record(71, 5, ",");
    // The second Reset and ResetIndex drop the first run's two lines, so the table holds only the
    // line for 71, which is 4,96.
    QCOMPARE(TableText("5", values.Text()), HeadingFor5 + "  4,96\r");
}

QTEST_APPLESS_MAIN(TestValueLines)
#include "test_value_lines.moc"
