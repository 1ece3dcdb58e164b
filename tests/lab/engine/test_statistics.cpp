#include "support/parameters.h"
#include "support/thrown.h"
#include "lab/engine/histogram.h"
#include "lab/engine/statistics.h"

#include <QtTest>

#include <cmath>
#include <random>
#include <vector>

using namespace altavan;

namespace {

constexpr double Pi = 3.14159265358979323846;

ParticlePath MakePath(std::vector<double> x, std::vector<double> y, std::vector<double> steps)
{
    ParticlePath path;
    path.X = std::move(x);
    path.Y = std::move(y);
    path.Step = std::move(steps);
    return path;
}

// A path of `moves` moves in place whose new directions have the lengths `counts` give, from 76 px.
ParticlePath PathOfCounts(const std::vector<int>& counts)
{
    std::vector<double> steps;
    for (size_t i = 0; i < counts.size(); ++i)
        steps.insert(steps.end(), size_t(counts[i]), 76.0 + double(i));
    return MakePath(std::vector<double>(steps.size() + 1, 150), std::vector<double>(steps.size() + 1, 150), steps);
}

// Q(7/2, y) in closed form: erfc(√y) + e^(−y) (y^½ / Γ(3/2) + y^(3/2) / Γ(5/2) + y^(5/2) / Γ(7/2)).
double UpperGammaSevenHalves(double y)
{
    const double root = std::sqrt(Pi);
    return std::erfc(std::sqrt(y)) +
           std::exp(-y) * (std::pow(y, 0.5) / (root / 2) + std::pow(y, 1.5) / (3 * root / 4) +
                           std::pow(y, 2.5) / (15 * root / 8));
}

bool Near(double value, double expected, double relative = 1e-12)
{
    return std::fabs(value - expected) <= relative * std::fabs(expected);
}

// Planar Brownian paths from the field's centre, `moves` moves each: x and y displacements
// normal with variance 2Dt at the parameters, in pixels; each move's length as its step.
std::vector<ParticlePath> BrownianPaths(const Parameters& params, int particles, int moves, std::mt19937_64& generator)
{
    const double pixel = 0.35e-6 / params.Scale;
    std::normal_distribution<double> normal(0, std::sqrt(2 * ModelDiffusion(params) * params.Interval) / pixel);
    std::vector<ParticlePath> paths(static_cast<size_t>(particles));
    for (int p = 0; p < particles; ++p) {
        ParticlePath& path = paths[size_t(p)];
        path.Particle = p;
        path.X = {150};
        path.Y = {150};
        for (int n = 0; n < moves; ++n) {
            const double dx = normal(generator);
            const double dy = normal(generator);
            path.X.push_back(path.X.back() + dx);
            path.Y.push_back(path.Y.back() + dy);
            path.Step.push_back(std::hypot(dx, dy));
        }
    }
    return paths;
}

// Whether `covered` of `runs` 95 % intervals lie within three binomial standard deviations of 95 %.
bool CoveredAtTheRate(int covered, int runs)
{
    const double rate = double(covered) / runs;
    return std::fabs(rate - 0.95) <= 3 * std::sqrt(0.95 * 0.05 / runs);
}

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void FiguresOfKnownPaths();
    void ChiSquareOfCounts_data();
    void ChiSquareOfCounts();
    void TableGivesTheSameStepFigures();
    void StudentQuantiles_data();
    void StudentQuantiles();
    void SmallSampleIntervalCoversAtItsRate();
    void HugeMeanStepKeepsEightLengths();
    void MsdKeepsEveryLagThenLogarithmic();
    void PiecesGiveTheFiguresOfWholePaths();
    void MillionStepsAgreeWithTheModel();
    void WallsBendTheMsdToAPlateau();
    void SlopeIntervalCoversAtItsRate_data();
    void SlopeIntervalCoversAtItsRate();
    void BrownianIntervalsCoverAtTheirRate();
    void BrownianRunAgreesWithTheModel();
};

// Two hand-made paths: the step figures in SI units from their lengths in µm, the model's own
// ⟨L²⟩ of the eight lengths 76 … 83, and the ensemble MSD with D̂ from its slope.
void TestStatistics::FiguresOfKnownPaths()
{
    QCOMPARE(ErrorText([] { Parameters zero = DefaultParameters(); zero.Scale = 0; Statistics(zero, 4, WalkModel::Program, false); }),
             QStringLiteral("Floating point division by zero"));
    Statistics statistics(DefaultParameters(), 4, WalkModel::Program, false);
    statistics.Add(MakePath({150, 153, 150, 146, 150}, {150, 154, 150, 150, 150}, {80, 80, NAN, 76}));
    statistics.Add(MakePath({150, 150, 152, 150, 150}, {150, 147, 150, 150, 151}, {83, NAN, 83, 83}));
    const Summary summary = statistics.Result();

    const double um = 0.07;
    const std::vector<double> squares = {6400, 6400, 5776, 6889, 6889, 6889};
    double mean = 0;
    for (double s : squares)
        mean += s * um * um / 6;
    double variance = 0;
    for (double s : squares)
        variance += std::pow(s * um * um - mean, 2) / 5;
    const double factor = Pi * 1e-3 * 0.35e-6 * 1e-12 / (500 * 5);
    const double k = factor * mean;
    const double error = factor * std::sqrt(variance / 6);
    QCOMPARE(summary.Count, int64_t(6));
    QVERIFY(Near(summary.MeanSquareStepUm2, mean));
    QVERIFY(Near(summary.Diffusion, mean * 1e-12 / 30));
    QVERIFY(Near(summary.Boltzmann, k));
    QVERIFY(Near(summary.BoltzmannError, error));
    // Six lengths: Student's t with five degrees of freedom.
    QVERIFY(Near(summary.BoltzmannLow, k - 2.5705818356363155 * error));
    QVERIFY(Near(summary.BoltzmannHigh, k + 2.5705818356363155 * error));
    QVERIFY(Near(summary.Avogadro, 8.314 / k));
    QVERIFY(Near(summary.DeviationInErrors, (k - 1.38e-23) / error, 1e-9));
    // (76² + … + 83²) / 8 = 79.5² + (8² − 1) / 12 = 6325.5 px².
    QVERIFY(Near(summary.ModelMeanSquareStepUm2, 6325.5 * um * um));
    QVERIFY(Near(summary.ModelBoltzmann, factor * 6325.5 * um * um));
    QVERIFY(Near(summary.DeviationFromModelInErrors, (k - factor * 6325.5 * um * um) / error, 1e-9));
    const std::map<int64_t, int64_t> counts = {{76, 1}, {77, 0}, {78, 0}, {79, 0}, {80, 2}, {81, 0}, {82, 0}, {83, 3}};
    QVERIFY(summary.StepCounts == counts);

    // |r(n) − r(0)|² of the two particles: 0 25 0 16 0 and 0 9 4 0 1 px².
    const std::vector<double> msd = {0, 17, 2, 8, 0.5};
    QCOMPARE(summary.Msd.size(), size_t(5));
    double moment = 0;
    double norm = 0;
    for (size_t n = 0; n < msd.size(); ++n) {
        QCOMPARE(summary.Msd[n].LagSeconds, 5.0 * double(n));
        QVERIFY(Near(summary.Msd[n].MeanSquareUm2, msd[n] * um * um));
        QVERIFY(Near(summary.Msd[n].ModelUm2, 6325.5 * um * um * double(n)));
        QCOMPARE(summary.Msd[n].Particles, int64_t(2));
        moment += 5.0 * double(n) * msd[n] * um * um;
        norm += 25.0 * double(n * n);
    }
    QVERIFY(Near(summary.DiffusionFromSlope, moment / norm * 1e-12 / 6));
    // Without walls over every lag. The particles' own slopes, Σ τ·r² / Σ τ², are 365/750 and
    // 105/750 px²/s: the standard error of their mean is half their difference, and two
    // particles give Student's t with one degree of freedom.
    QCOMPARE(summary.SlopeLags, int64_t(4));
    QCOMPARE(summary.SlopeMaxLagSeconds, 20.0);
    QVERIFY(std::isnan(summary.PlateauUm2));
    const double slopeError = 130.0 / 750 * um * um * 1e-12 / 6;
    QVERIFY(Near(summary.DiffusionFromSlopeError, slopeError));
    QVERIFY(Near(summary.DiffusionFromSlopeLow, summary.DiffusionFromSlope - 12.706204736174705 * slopeError, 1e-9));
    QVERIFY(Near(summary.DiffusionFromSlopeHigh, summary.DiffusionFromSlope + 12.706204736174705 * slopeError, 1e-9));
}

void TestStatistics::ChiSquareOfCounts_data()
{
    QTest::addColumn<std::vector<int>>("counts");
    QTest::addColumn<double>("chiSquare");
    QTest::newRow("equal shares") << std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100} << 0.0;
    QTest::newRow("moderate") << std::vector<int>{110, 90, 110, 90, 115, 85, 100, 100} << 8.5;
    QTest::newRow("off") << std::vector<int>{120, 80, 120, 80, 110, 90, 100, 100} << 18.0;
    QTest::newRow("far off") << std::vector<int>{200, 0, 100, 100, 100, 100, 100, 100} << 200.0;
    QTest::newRow("a length the model cannot give") << std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 1}
                                                    << std::numeric_limits<double>::infinity();
}

// χ² of the eight length counts against equal shares, 7 degrees of freedom, and its p-value
// against the closed form of Q(7/2, χ²/2).
void TestStatistics::ChiSquareOfCounts()
{
    QFETCH(std::vector<int>, counts);
    QFETCH(double, chiSquare);
    Statistics statistics(DefaultParameters(), 801, WalkModel::Program, false);
    ParticlePath path = PathOfCounts(counts);
    statistics.Add(path);
    const Summary summary = statistics.Result();
    QCOMPARE(summary.ChiSquareDegrees, 7);
    if (std::isinf(chiSquare)) {
        QVERIFY(std::isinf(summary.ChiSquare));
        QCOMPARE(summary.ChiSquareP, 0.0);
        return;
    }
    QVERIFY(std::fabs(summary.ChiSquare - chiSquare) < 1e-9);
    const double expected = UpperGammaSevenHalves(chiSquare / 2);
    QVERIFY2(std::fabs(summary.ChiSquareP - expected) <= 1e-10 * std::max(expected, 1e-300) + 1e-300,
             qPrintable(QStringLiteral("p %1, closed form %2").arg(summary.ChiSquareP, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

// The lengths of a saved table in µm give the step figures of the same lengths in pixels; a
// table has no χ² and no MSD.
void TestStatistics::TableGivesTheSameStepFigures()
{
    Statistics statistics(DefaultParameters(), 4, WalkModel::Program, false);
    statistics.Add(MakePath({150, 150, 150, 150, 150}, {150, 150, 150, 150, 150}, {80, 76, NAN, 83}));
    const Summary paths = statistics.Result();
    const Summary table = Statistics::OfTable(DefaultParameters(), {5.6, 5.32, 5.81});
    QCOMPARE(table.Count, int64_t(3));
    QVERIFY(Near(table.MeanSquareStepUm2, paths.MeanSquareStepUm2, 1e-14));
    QVERIFY(Near(table.Boltzmann, paths.Boltzmann, 1e-14));
    QVERIFY(Near(table.BoltzmannError, paths.BoltzmannError, 1e-12));
    QCOMPARE(table.ModelBoltzmann, paths.ModelBoltzmann);
    QVERIFY(std::isnan(table.ChiSquare) && std::isnan(table.ChiSquareP) && std::isnan(table.DiffusionFromSlope));
    QVERIFY(std::isnan(table.PlateauUm2) && table.Model == WalkModel::Program);
    QVERIFY(table.Msd.empty());
}

// t(0,975; ν) against values computed to 17 digits with mpmath: the exact ones of one and two
// degrees, the bisection's range, both sides of the switch to the series, and far beyond.
void TestStatistics::StudentQuantiles_data()
{
    QTest::addColumn<qint64>("degrees");
    QTest::addColumn<double>("quantile");
    QTest::newRow("1: tan(0,475π)") << qint64(1) << 12.706204736174705;
    QTest::newRow("2: exact") << qint64(2) << 4.3026527297494639;
    QTest::newRow("5") << qint64(5) << 2.5705818356363155;
    QTest::newRow("9") << qint64(9) << 2.2621571627982055;
    QTest::newRow("30") << qint64(30) << 2.0422724563012383;
    QTest::newRow("999") << qint64(999) << 1.96234146113345;
    QTest::newRow("1000") << qint64(1000) << 1.9623390808264085;
    QTest::newRow("1001: series") << qint64(1001) << 1.9623367052808799;
    QTest::newRow("100000") << qint64(100000) << 1.9599877075346096;
}

void TestStatistics::StudentQuantiles()
{
    QFETCH(qint64, degrees);
    QFETCH(double, quantile);
    QVERIFY2(Near(StudentQuantile95(degrees), quantile, 1e-12), qPrintable(QString::number(StudentQuantile95(degrees), 'g', 17)));
    QVERIFY(std::isnan(StudentQuantile95(0)));
}

// Ten lengths drawn from the model's eight, 4000 seeded times: the 95 % interval covers the
// model's k at its rate (about 94,6 % for this law; the normal quantile gave 91,6 %).
void TestStatistics::SmallSampleIntervalCoversAtItsRate()
{
    std::mt19937_64 generator(20261214);
    constexpr int Runs = 4000;
    int covered = 0;
    double truth = 0;
    for (int run = 0; run < Runs; ++run) {
        std::vector<double> steps;
        for (int i = 0; i < 10; ++i) {
            steps.push_back(0.07 * double(76 + generator() % 8));
        }
        const Summary summary = Statistics::OfTable(DefaultParameters(), steps);
        truth = summary.ModelBoltzmann;
        covered += summary.BoltzmannLow <= truth && truth <= summary.BoltzmannHigh ? 1 : 0;
    }
    const double rate = double(covered) / Runs;
    QVERIFY2(rate > 0.93 && rate < 0.965, qPrintable(QString::number(rate)));
}

// 1000 particles × 1000 moves without walls: 10⁶ new directions. The 95 % interval of k̂ covers
// the k of the model's eight lengths, while the program's own k lies far outside (the model's
// bias is much larger than the statistical error); the lengths pass the χ² test; the MSD grows by
// ⟨L²⟩ per move. Its slope over every lag is the mean of the particles' own slopes, whose spread
// gives its standard error, and lies within three of those of ⟨L²⟩ per move.
void TestStatistics::MillionStepsAgreeWithTheModel()
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = 1000;
    settings.Moves = 1000;
    settings.Seed = 2026;
    settings.Walls = false;
    Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
    std::vector<double> slopes;
    QVERIFY(Experiment(settings).Run([&](const ParticlePath& path) {
        statistics.Add(path);
        double moment = 0;
        double norm = 0;
        for (int n = 1; n <= 1000; ++n) {
            const double dx = path.X[size_t(n)] - path.X[0];
            const double dy = path.Y[size_t(n)] - path.Y[0];
            moment += n * 5.0 * (dx * dx + dy * dy) * 0.07 * 0.07;
            norm += n * n * 25.0;
        }
        slopes.push_back(moment / norm);
    }));
    const Summary summary = statistics.Result();
    QCOMPARE(summary.Count, int64_t(1000000));
    QVERIFY2(summary.BoltzmannLow <= summary.ModelBoltzmann && summary.ModelBoltzmann <= summary.BoltzmannHigh,
             qPrintable(QStringLiteral("%1 .. %2, model %3").arg(summary.BoltzmannLow).arg(summary.BoltzmannHigh).arg(summary.ModelBoltzmann)));
    QVERIFY(summary.DeviationInErrors < -50);
    QVERIFY(std::fabs(summary.DeviationFromModelInErrors) < 1.96);
    QVERIFY(summary.ChiSquareP > 0.001);

    double mean = 0;
    for (double s : slopes)
        mean += s / double(slopes.size());
    double variance = 0;
    for (double s : slopes)
        variance += (s - mean) * (s - mean) / double(slopes.size() - 1);
    // In µm²/s; D = slope / 6.
    QCOMPARE(summary.SlopeLags, int64_t(1000));
    QVERIFY(Near(summary.DiffusionFromSlope, mean * 1e-12 / 6, 1e-9));
    QVERIFY(Near(summary.DiffusionFromSlopeError, std::sqrt(variance / double(slopes.size())) * 1e-12 / 6, 1e-6));
    const double modelDiffusion = summary.ModelMeanSquareStepUm2 * 1e-12 / (6 * 5);
    QVERIFY2(std::fabs(summary.DiffusionFromSlope - modelDiffusion) < 3 * summary.DiffusionFromSlopeError,
             qPrintable(QStringLiteral("slope's D %1, model's %2, error %3").arg(summary.DiffusionFromSlope).arg(modelDiffusion).arg(summary.DiffusionFromSlopeError)));
    QVERIFY(Near(summary.Msd[1000].ModelUm2, 1000 * summary.ModelMeanSquareStepUm2));
    QVERIFY(std::fabs(summary.Msd[1000].MeanSquareUm2 / summary.Msd[1000].ModelUm2 - 1) < 0.1);
}

// With walls the particles stay in the 300 × 300 field: the MSD levels off far below the model's
// line, at the level of positions spread evenly over the 290 px square the centre can reach
// (s²/6), while its first lag still follows the line. The line is above a tenth of that level
// from the first lag on: no lag is left for a slope.
void TestStatistics::WallsBendTheMsdToAPlateau()
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = 300;
    settings.Moves = 500;
    settings.Seed = 8;
    Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
    QVERIFY(Experiment(settings).Run([&](const ParticlePath& path) { statistics.Add(path); }));
    const Summary summary = statistics.Result();
    QVERIFY(summary.Count < 300 * 500);
    QVERIFY(std::fabs(summary.Msd[1].MeanSquareUm2 / summary.Msd[1].ModelUm2 - 1) < 0.05);
    QVERIFY(Near(summary.PlateauUm2, 290.0 * 290.0 / 6 * 0.07 * 0.07));
    const double last = summary.Msd[500].MeanSquareUm2;
    QVERIFY2(std::fabs(last / summary.PlateauUm2 - 1) < 0.1, qPrintable(QString::number(last)));
    QVERIFY(std::fabs(summary.Msd[250].MeanSquareUm2 / last - 1) < 0.15);
    QVERIFY(last < summary.Msd[500].ModelUm2 / 100);
    QCOMPARE(summary.SlopeLags, int64_t(0));
    QVERIFY(std::isnan(summary.DiffusionFromSlope) && std::isnan(summary.DiffusionFromSlopeError) &&
            std::isnan(summary.DiffusionFromSlopeLow) && std::isnan(summary.DiffusionFromSlopeHigh));
}

void TestStatistics::SlopeIntervalCoversAtItsRate_data()
{
    QTest::addColumn<double>("viscosity");
    QTest::addColumn<bool>("walls");
    QTest::newRow("no walls: every lag") << 1e-3 << false;
    // A step of about 8 px: the model's line stays below a tenth of the plateau for some twenty lags.
    QTest::newRow("walls: the lags below the plateau") << 0.1 << true;
}

// 1000 seeded experiments of 100 particles × 50 moves of the program's walk: the 95 % interval of
// D̂ from the MSD's slope covers the model's D, ⟨L²⟩ / (6t) of its eight lengths, at its rate
// (with 20 particles the skewed slopes of single particles bring it down to some 92 %, which the
// band of 1000 runs tells apart). With walls the slope takes only the lags whose model line is
// below a tenth of the plateau.
void TestStatistics::SlopeIntervalCoversAtItsRate()
{
    QFETCH(double, viscosity);
    QFETCH(bool, walls);
    constexpr int Runs = 1000;
    int covered = 0;
    for (int run = 0; run < Runs; ++run) {
        ExperimentSettings settings;
        settings.Params = DefaultParameters();
        settings.Params.Viscosity = viscosity;
        settings.Particles = 100;
        settings.Moves = 50;
        settings.Seed = uint64_t(run);
        settings.Walls = walls;
        settings.Threads = 1;
        Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
        QVERIFY(Experiment(settings).Run([&](const ParticlePath& path) { statistics.Add(path); }));
        const Summary summary = statistics.Result();
        const double truth = summary.ModelMeanSquareStepUm2 * 1e-12 / (6 * 5);
        covered += summary.DiffusionFromSlopeLow <= truth && truth <= summary.DiffusionFromSlopeHigh ? 1 : 0;
        if (run == 0 && walls) {
            const int64_t lags = summary.SlopeLags;
            QVERIFY2(lags > 2 && lags < 50, qPrintable(QString::number(lags)));
            QVERIFY(summary.Msd[size_t(lags)].ModelUm2 < summary.PlateauUm2 / 10);
            QVERIFY(summary.Msd[size_t(lags) + 1].ModelUm2 >= summary.PlateauUm2 / 10);
            QCOMPARE(summary.SlopeMaxLagSeconds, summary.Msd[size_t(lags)].LagSeconds);
        }
    }
    QVERIFY2(CoveredAtTheRate(covered, Runs), qPrintable(QString::number(covered)));
}

// 1000 seeded samples of 100 Brownian particles × 50 moves without walls: the 95 % intervals of
// k̂ (the model's k is the program's: no systematic error) and of D̂ from the MSD's slope (4Dτ)
// cover the truth at their rate.
void TestStatistics::BrownianIntervalsCoverAtTheirRate()
{
    const Parameters params = DefaultParameters();
    std::mt19937_64 generator(20261214);
    constexpr int Runs = 1000;
    int coveredK = 0;
    int coveredD = 0;
    for (int run = 0; run < Runs; ++run) {
        Statistics statistics(params, 50, WalkModel::Brownian, false);
        for (const ParticlePath& path : BrownianPaths(params, 100, 50, generator))
            statistics.Add(path);
        const Summary summary = statistics.Result();
        QCOMPARE(summary.ModelBoltzmann, 1.38e-23);
        QCOMPARE(summary.DeviationFromModelInErrors, summary.DeviationInErrors);
        coveredK += summary.BoltzmannLow <= 1.38e-23 && 1.38e-23 <= summary.BoltzmannHigh ? 1 : 0;
        const double truth = ModelDiffusion(params);
        coveredD += summary.DiffusionFromSlopeLow <= truth && truth <= summary.DiffusionFromSlopeHigh ? 1 : 0;
    }
    QVERIFY2(CoveredAtTheRate(coveredK, Runs), qPrintable(QString::number(coveredK)));
    QVERIFY2(CoveredAtTheRate(coveredD, Runs), qPrintable(QString::number(coveredD)));
}

// 400 Brownian particles × 500 moves: D = kT / (6πηa); D̂ from ⟨Δr²⟩ / (4t) and from the slope of
// the MSD (4Dτ, within three standard errors) agree with it; the move lengths fall evenly in the
// ten bins of the Rayleigh distribution F(r) = 1 − exp(−r² / (4Dt)), and the histogram draws
// them against equal shares. Moves all of one length fail that χ².
void TestStatistics::BrownianRunAgreesWithTheModel()
{
    const Parameters params = DefaultParameters();
    const double diffusion = 1.38e-23 * 500 / (6 * Pi * 1e-3 * 0.35e-6);
    QVERIFY(Near(ModelDiffusion(params), diffusion, 1e-14));
    std::mt19937_64 generator(7);
    Statistics statistics(params, 500, WalkModel::Brownian, false);
    for (const ParticlePath& path : BrownianPaths(params, 400, 500, generator))
        statistics.Add(path);
    const Summary summary = statistics.Result();
    QCOMPARE(summary.Model, WalkModel::Brownian);
    QCOMPARE(summary.Count, int64_t(200000));
    const double fourDt = 4 * diffusion * 5 * 1e12;
    QVERIFY(Near(summary.ModelMeanSquareStepUm2, fourDt, 1e-12));
    QVERIFY(Near(summary.Msd[500].ModelUm2, 500 * fourDt, 1e-12));
    QVERIFY2(summary.BoltzmannLow <= 1.38e-23 && 1.38e-23 <= summary.BoltzmannHigh,
             qPrintable(QStringLiteral("%1 .. %2").arg(summary.BoltzmannLow).arg(summary.BoltzmannHigh)));
    QVERIFY(Near(summary.Boltzmann, 6 * Pi * 1e-3 * 0.35e-6 * summary.Diffusion / 500, 1e-12));
    QVERIFY(Near(summary.Avogadro, 8.314 / summary.Boltzmann, 1e-12));
    QVERIFY2(std::fabs(summary.DiffusionFromSlope - diffusion) < 3 * summary.DiffusionFromSlopeError,
             qPrintable(QStringLiteral("%1 ± %2").arg(summary.DiffusionFromSlope).arg(summary.DiffusionFromSlopeError)));
    QVERIFY(summary.StepCounts.empty());

    QCOMPARE(summary.LengthBins.size(), size_t(10));
    QCOMPARE(summary.ChiSquareDegrees, 9);
    QVERIFY2(summary.ChiSquareP > 0.001, qPrintable(QString::number(summary.ChiSquareP)));
    const std::vector<HistogramBar> bars = ExperimentHistogram(summary, params);
    QCOMPARE(bars.size(), size_t(10));
    int64_t observed = 0;
    for (size_t j = 0; j < bars.size(); ++j) {
        const LengthBin& bin = summary.LengthBins[j];
        QCOMPARE(bars[j].LowUm, bin.LowUm);
        QCOMPARE(bars[j].Observed, bin.Observed);
        QCOMPARE(bars[j].Expected, 20000.0);
        QVERIFY(bars[j].LowUm < bars[j].HighUm && std::isfinite(bars[j].HighUm));
        QCOMPARE(bars[j].LengthUm, (bars[j].LowUm + bars[j].HighUm) / 2);
        QVERIFY(std::fabs(1 - std::exp(-bin.LowUm * bin.LowUm / fourDt) - 0.1 * double(j)) < 1e-12);
        if (j + 1 < bars.size())
            QCOMPARE(bars[j].HighUm, summary.LengthBins[j + 1].LowUm);
        observed += bin.Observed;
    }
    QCOMPARE(observed, summary.Count);
    QVERIFY(std::isinf(summary.LengthBins.back().HighUm));

    Statistics constant(params, 1000, WalkModel::Brownian, false);
    const double length = std::sqrt(fourDt) / 0.07;
    constant.Add(MakePath(std::vector<double>(1001, 150), std::vector<double>(1001, 150), std::vector<double>(1000, length)));
    QVERIFY(constant.Result().ChiSquareP < 1e-9);
}

// At a mean step just past 2³¹ px the walk's 32-bit bounds would wrap round; the statistics' range
// (and so the histogram's bars) stays the model's eight lengths.
void TestStatistics::HugeMeanStepKeepsEightLengths()
{
    Parameters params = DefaultParameters();
    params.Viscosity = 1.388498346e-18;
    const StepRange range = StepLengthRange(params);
    QCOMPARE(range.Span, int64_t(8));
    QCOMPARE(range.Low, int64_t(2147483644));
    QCOMPARE(ExperimentHistogram(Statistics(params, 1, WalkModel::Program, true).Result(), params).size(), size_t(8));
}

// Every lag up to 10 000, then some hundred a decade up to the last, whatever the moves: the
// table stays small at the most moves a run takes.
void TestStatistics::MsdKeepsEveryLagThenLogarithmic()
{
    QCOMPARE(MsdLags(0), std::vector<int64_t>{0});
    QCOMPARE(MsdLags(3), (std::vector<int64_t>{0, 1, 2, 3}));
    QCOMPARE(MsdLags(EveryMsdLag).size(), size_t(EveryMsdLag + 1));
    const std::vector<int64_t> lags = MsdLags(100000000);
    QCOMPARE(lags.back(), int64_t(100000000));
    QVERIFY2(lags.size() < size_t(EveryMsdLag + 500), qPrintable(QString::number(lags.size())));
    for (size_t i = 1; i < lags.size(); ++i) {
        QVERIFY(lags[i] > lags[i - 1]);
        QVERIFY(lags[i] <= EveryMsdLag || lags[i] <= lags[i - 1] * 1.03);
    }
}

// A path handed over in pieces gives the same figures, bit for bit, as the whole path; a piece
// beyond the moves is refused.
void TestStatistics::PiecesGiveTheFiguresOfWholePaths()
{
    const ParticlePath whole = MakePath({150, 153, 150, 146, 150, 151}, {150, 154, 150, 150, 150, 149},
                                        {80, 80, NAN, 76, 79});
    Statistics once(DefaultParameters(), 5, WalkModel::Program, false);
    once.Add(whole);
    once.Add(whole);
    Statistics pieces(DefaultParameters(), 5, WalkModel::Program, false);
    for (int i = 0; i < 2; ++i) {
        ParticlePath head = MakePath({150, 153, 150}, {150, 154, 150}, {80, 80});
        ParticlePath tail = MakePath({150, 146, 150, 151}, {150, 150, 150, 149}, {NAN, 76, 79});
        tail.FirstFrame = 2;
        pieces.Add(head);
        pieces.Add(tail);
    }
    const Summary a = once.Result();
    const Summary b = pieces.Result();
    QCOMPARE(b.Msd.size(), a.Msd.size());
    for (size_t n = 0; n < a.Msd.size(); ++n) {
        QCOMPARE(b.Msd[n].MeanSquareUm2, a.Msd[n].MeanSquareUm2);
        QCOMPARE(b.Msd[n].Particles, int64_t(2));
    }
    QCOMPARE(b.StepCounts, a.StepCounts);
    QCOMPARE(b.Boltzmann, a.Boltzmann);
    QCOMPARE(b.DiffusionFromSlope, a.DiffusionFromSlope);
    QCOMPARE(b.DiffusionFromSlopeError, a.DiffusionFromSlopeError);
    ParticlePath beyond = MakePath({150, 151}, {150, 150}, {76});
    beyond.FirstFrame = 5;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, pieces.Add(beyond));
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "test_statistics.moc"
