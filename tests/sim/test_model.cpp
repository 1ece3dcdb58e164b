/*
 * Checks the two quantities derived from Parameters, MeanStep and PixelRadius, against values
 * worked out beforehand, and checks the error texts MeanStep raises for zero or negative inputs.
 * Make fills the five fields, and each data row passes a whole Parameters value through QFETCH.
 */
#include "support/thrown.h"
#include "sim/model.h"

#include <QtTest>

#include <functional>

using namespace altavan;

namespace {

// Parameters from the five values in box order of reading.
Parameters Make(int32_t temperature, int32_t interval, double radius, double viscosity, int32_t scale)
{
    Parameters params;
    params.Temperature = temperature;
    params.Interval = interval;
    params.ParticleRadius = radius;
    params.Viscosity = viscosity;
    params.Scale = scale;
    return params;
}

} // namespace

// Registers Parameters as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Parameters)

class TestModel : public QObject {
    Q_OBJECT

private slots:
    void QuantitiesFollowStokesEinstein_data();
    void QuantitiesFollowStokesEinstein();
    void FaultsOfTheMeanStep_data();
    void FaultsOfTheMeanStep();
};

void TestModel::QuantitiesFollowStokesEinstein_data()
{
    QTest::addColumn<Parameters>("params");
    QTest::addColumn<double>("meanStep");
    QTest::addColumn<double>("pixelRadius");
    // Mean steps worked out with 40 decimal digits.
    QTest::newRow("default texts") << Make(500, 5, 0.35, 1e-3, 5) << 80.02073737545312644 << 5.0;
    QTest::newRow("thicker medium, scale 3") << Make(293, 2, 1.5, 0.002, 3) << 7.939734824530548801
                                             << 12.857142857142857;
    QTest::newRow("long interval, scale 1") << Make(1000, 60, 0.1, 1e-3, 1) << 146.6804344756783486
                                            << 0.2857142857142857;
    // A zero temperature, scale or interval gives a mean step of 0 with no error, and scale 0 also
    // makes the pixel radius 0.
    QTest::newRow("temperature 0") << Make(0, 5, 0.35, 1e-3, 5) << 0.0 << 5.0;
    QTest::newRow("scale 0") << Make(500, 5, 0.35, 1e-3, 0) << 0.0 << 0.0;
    QTest::newRow("interval 0") << Make(500, 0, 0.35, 1e-3, 5) << 0.0 << 5.0;
}

void TestModel::QuantitiesFollowStokesEinstein()
{
    QFETCH(Parameters, params);
    QFETCH(double, meanStep);
    QFETCH(double, pixelRadius);
    // The mean step must match to 1e-12, relative to its size when it is above 1 and absolute
    // otherwise.
    QVERIFY2(std::fabs(params.MeanStep() - meanStep) <= 1e-12 * std::max(1.0, meanStep),
             qPrintable(QString::number(params.MeanStep(), 'g', 17)));
    // Whole radii come out exact; the others to the last bit or two.
    const double tolerance = std::floor(pixelRadius) == pixelRadius ? 0.0 : 1e-15 * std::max(1.0, pixelRadius);
    QVERIFY2(std::fabs(params.PixelRadius() - pixelRadius) <= tolerance,
             qPrintable(QString::number(params.PixelRadius(), 'g', 17)));
}

void TestModel::FaultsOfTheMeanStep_data()
{
    QTest::addColumn<Parameters>("params");
    QTest::addColumn<QString>("error");
    // A zero radius or zero viscosity alone divides by zero; when the temperature is also 0 the
    // result is 0/0 and reads as an invalid operation, as negative inputs do.
    QTest::newRow("radius 0,0") << Make(500, 5, 0.0, 1e-3, 5) << "Floating point division by zero";
    QTest::newRow("viscosity 0,0") << Make(500, 5, 0.35, 0.0, 5) << "Floating point division by zero";
    QTest::newRow("radius and temperature 0") << Make(0, 5, 0.0, 1e-3, 5) << "Invalid floating point operation";
    QTest::newRow("negative viscosity") << Make(500, 5, 0.35, -1e-3, 5) << "Invalid floating point operation";
    QTest::newRow("negative temperature") << Make(-500, 5, 0.35, 1e-3, 5) << "Invalid floating point operation";
}

void TestModel::FaultsOfTheMeanStep()
{
    QFETCH(Parameters, params);
    QFETCH(QString, error);
    // The test compares only the message text, not the error type.
    QCOMPARE(ErrorText([&] { params.MeanStep(); }), error);
}

QTEST_APPLESS_MAIN(TestModel)
#include "test_model.moc"
