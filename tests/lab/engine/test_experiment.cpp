#include "lab/engine/experiment.h"
#include "sim/run.h"
#include "support/parameters.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace altavan;

namespace {

// The bits of a double, so that comparisons are bit for bit (and NaN equals NaN).
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The whole paths of an experiment, joined from the pieces it hands over; throws unless they come
// in order (particle, then frame) and complete.
std::vector<ParticlePath> Collect(const ExperimentSettings& settings)
{
    std::vector<ParticlePath> paths;
    Experiment experiment(settings);
    const bool complete = experiment.Run([&](const ParticlePath& piece) {
        if (piece.FirstFrame == 0) {
            if (piece.Particle != int64_t(paths.size()))
                throw std::logic_error("a path out of order");
            paths.push_back(piece);
            return;
        }
        ParticlePath& path = paths.back();
        if (piece.Particle != path.Particle || piece.FirstFrame != int64_t(path.Step.size()) ||
            int64_t(piece.Step.size()) > Experiment::PieceMoves || piece.X.size() != piece.Step.size() + 1 ||
            std::memcmp(&piece.X[0], &path.X.back(), sizeof(double)) != 0)
            throw std::logic_error("a piece out of order");
        path.X.insert(path.X.end(), piece.X.begin() + 1, piece.X.end());
        path.Y.insert(path.Y.end(), piece.Y.begin() + 1, piece.Y.end());
        path.Step.insert(path.Step.end(), piece.Step.begin(), piece.Step.end());
    });
    if (!complete || int64_t(paths.size()) != settings.Particles || experiment.MovesDone() != experiment.MovesTotal())
        throw std::logic_error("an incomplete run");
    for (const ParticlePath& path : paths) {
        if (int64_t(path.Step.size()) != settings.Moves)
            throw std::logic_error("a path cut short");
    }
    return paths;
}

// Every byte of the paths, in order.
std::vector<double> Bytes(const std::vector<ParticlePath>& paths)
{
    std::vector<double> bytes;
    for (const ParticlePath& path : paths) {
        bytes.push_back(double(path.Particle));
        bytes.insert(bytes.end(), path.X.begin(), path.X.end());
        bytes.insert(bytes.end(), path.Y.begin(), path.Y.end());
        bytes.insert(bytes.end(), path.Step.begin(), path.Step.end());
    }
    return bytes;
}

// The Brownian walk at the default parameters without walls.
ExperimentSettings FreeBrownian(int64_t particles, int64_t moves, uint64_t seed)
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Model = WalkModel::Brownian;
    settings.Walls = false;
    settings.Particles = particles;
    settings.Moves = moves;
    settings.Seed = seed;
    return settings;
}

// D = kT / (6πηa) at the default parameters (k = 1,38·10⁻²³, T = 500 K, η = 10⁻³ Pa·s,
// a = 0,35 µm) in px²/s, pixels of 0,07 µm.
double DefaultDiffusionPx()
{
    return double(1.38e-23L * 500 / (6 * 3.14159265358979323846L * 1e-3L * 0.35e-6L) / (0.07e-6L * 0.07e-6L));
}

} // namespace

class TestExperiment : public QObject {
    Q_OBJECT

private slots:
    void ParticleZeroIsTheMainProgramsWalk_data();
    void ParticleZeroIsTheMainProgramsWalk();
    void ResultsDoNotDependOnThreads();
    void CancelStopsBetweenWholePaths();
    void BrownianMovesHaveVariance2Dt();
    void MirrorBetweenWalls_data();
    void MirrorBetweenWalls();
    void BrownianWallsMirrorEachMove_data();
    void BrownianWallsMirrorEachMove();
    void CameraNoiseAndBlur_data();
    void CameraNoiseAndBlur();
    void CameraSettingsOutOfRange();
};

void TestExperiment::ParticleZeroIsTheMainProgramsWalk_data()
{
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("walls");
    QTest::addColumn<uint64_t>("seed");
    QTest::addColumn<int64_t>("moves");
    // Default boxes; a step wider than the field (wall to wall, replays in corners); a particle
    // so large that the walls nearly meet; a negative interval; free diffusion. Two rows go past
    // a piece's length, so that the walk carries on from one piece to the next.
    const int64_t beyondAPiece = Experiment::PieceMoves + 1000;
    QTest::newRow("default") << "0,35" << "5" << "5" << true << uint64_t(1) << beyondAPiece;
    QTest::newRow("step beyond the field") << "0,35" << "5" << "20" << true << uint64_t(2) << int64_t(3000);
    QTest::newRow("large particle") << "10" << "5" << "5" << true << uint64_t(3) << int64_t(3000);
    QTest::newRow("small step, many walls") << "0,35" << "1" << "12" << true << uint64_t(4) << int64_t(3000);
    QTest::newRow("no walls") << "0,35" << "5" << "5" << false << uint64_t(5) << beyondAPiece;
}

// The engine's particle 0 against the main program's run object fed the same re-seeds: the same
// positions after every move, bit for bit, and a recorded length exactly for the new directions.
void TestExperiment::ParticleZeroIsTheMainProgramsWalk()
{
    QFETCH(QString, radius);
    QFETCH(QString, interval);
    QFETCH(QString, scale);
    QFETCH(bool, walls);
    QFETCH(uint64_t, seed);
    QFETCH(int64_t, moves);

    Run run;
    const BoxTexts texts{"500", radius.toStdString(), "1e-3", interval.toStdString(), scale.toStdString()};
    auto stream = std::make_shared<SeedStream>(seed, 0);
    run.Generator() = RandomGenerator([stream] { return stream->Next(); });
    run.Start(texts, ",");
    run.BeginMoves();

    ExperimentSettings settings;
    settings.Params = run.Params();
    settings.Particles = 3;
    settings.Moves = moves;
    settings.Seed = seed;
    settings.Walls = walls;
    const std::vector<ParticlePath> paths = Collect(settings);
    QCOMPARE(paths.size(), size_t(3));
    const ParticlePath& path = paths[0];
    QCOMPARE(Bits(path.X[0]), Bits(150.0));
    QCOMPARE(Bits(path.Y[0]), Bits(150.0));

    // Without walls the reference is the walk's move alone: nothing mirrors, every move is new.
    Walk free = run.Particle();
    int replays = 0;
    for (int64_t n = 0; n < moves; ++n) {
        double x = 0;
        double y = 0;
        double step = 0;
        if (walls) {
            const bool replay = run.Particle().Bounced;
            run.Iterate(",");
            x = run.Particle().PositionX;
            y = run.Particle().PositionY;
            step = replay ? std::nan("") : run.Particle().StepLength;
            replays += replay;
        } else {
            free.Move(run.Generator(), [](double) {});
            x = free.PositionX;
            y = free.PositionY;
            step = free.StepLength;
        }
        if (Bits(path.X[size_t(n + 1)]) != Bits(x) || Bits(path.Y[size_t(n + 1)]) != Bits(y) ||
            std::isnan(path.Step[size_t(n)]) != std::isnan(step) ||
            (!std::isnan(step) && path.Step[size_t(n)] != step))
            QFAIL(qPrintable(QStringLiteral("move %1: (%2, %3) step %4, the walk (%5, %6) step %7")
                                 .arg(n)
                                 .arg(path.X[size_t(n + 1)], 0, 'g', 17)
                                 .arg(path.Y[size_t(n + 1)], 0, 'g', 17)
                                 .arg(path.Step[size_t(n)])
                                 .arg(x, 0, 'g', 17)
                                 .arg(y, 0, 'g', 17)
                                 .arg(step)));
    }
    // The rows with walls do meet them; the other particles take other streams.
    if (walls)
        QVERIFY(replays > 10);
    QVERIFY(paths[1].X != path.X && paths[2].X != paths[1].X);
}

// The same seed gives byte-identical paths in the same order whatever the number of threads, in
// either walk, for
// short paths many to a block and for long ones in many pieces; another seed gives other paths.
void TestExperiment::ResultsDoNotDependOnThreads()
{
    const std::pair<int64_t, int64_t> sizes[] = {{700, 900}, {7, 3 * Experiment::PieceMoves + 17}};
    for (WalkModel model : {WalkModel::Program, WalkModel::Brownian})
    for (const auto& [particles, moves] : sizes)
    for (bool walls : {true, false}) {
        ExperimentSettings settings;
        settings.Model = model;
        settings.Params = DefaultParameters();
        settings.Particles = particles;
        settings.Moves = moves;
        settings.Seed = 42;
        settings.Walls = walls;
        settings.Threads = 1;
        const std::vector<double> one = Bytes(Collect(settings));
        settings.Threads = 2;
        const std::vector<double> two = Bytes(Collect(settings));
        settings.Threads = 5;
        const std::vector<double> five = Bytes(Collect(settings));
        QCOMPARE(two.size(), one.size());
        QVERIFY(std::memcmp(one.data(), two.data(), one.size() * sizeof(double)) == 0);
        QVERIFY(std::memcmp(one.data(), five.data(), one.size() * sizeof(double)) == 0);
        settings.Seed = 43;
        const std::vector<double> other = Bytes(Collect(settings));
        QVERIFY(std::memcmp(one.data(), other.data(), one.size() * sizeof(double)) != 0);
    }
}

// A cancel from another thread ends a long run of either walk: Run returns false, and the pieces handed over
// are whole and in order from particle 0.
void TestExperiment::CancelStopsBetweenWholePaths()
{
    for (WalkModel model : {WalkModel::Program, WalkModel::Brownian})
    for (int threads : {1, 2}) {
        ExperimentSettings settings;
        settings.Model = model;
        settings.Params = DefaultParameters();
        settings.Particles = 100000;
        settings.Moves = 100000;
        settings.Threads = threads;
        Experiment experiment(settings);
        std::thread canceller([&] {
            while (experiment.MovesDone() < 2000000)
                std::this_thread::yield();
            experiment.Cancel();
        });
        int64_t handed = 0;
        int64_t particle = 0;
        int64_t frame = 0;
        bool whole = true;
        const bool complete = experiment.Run([&](const ParticlePath& piece) {
            if (frame == settings.Moves) {
                ++particle;
                frame = 0;
            }
            whole = whole && piece.Particle == particle && piece.FirstFrame == frame &&
                    piece.X.size() == piece.Step.size() + 1 && !std::isnan(piece.X.back());
            frame += int64_t(piece.Step.size());
            handed += int64_t(piece.Step.size());
        });
        canceller.join();
        QVERIFY(!complete);
        QVERIFY(whole);
        QVERIFY(experiment.MovesDone() >= 2000000);
        QVERIFY(experiment.MovesDone() < experiment.MovesTotal() / 100);
        QVERIFY(handed <= experiment.MovesDone());
    }
}

// Without walls, a million Brownian moves at the default parameters: each axis's displacement has
// mean 0 and variance 2Dt (D = kT / (6πηa), in pixels of 0,07 µm) within four standard errors, the
// axes and successive moves are uncorrelated, and each step is the distance between positions.
void TestExperiment::BrownianMovesHaveVariance2Dt()
{
    const ExperimentSettings settings = FreeBrownian(200, 5000, 7);
    // 2Dt in px² at t = 5 s.
    const double expected = 2 * DefaultDiffusionPx() * 5;
    double sumX = 0;
    double sumY = 0;
    double squaresX = 0;
    double squaresY = 0;
    double cross = 0;
    double lagged = 0;
    double worstStep = 0;
    for (const ParticlePath& path : Collect(settings)) {
        QCOMPARE(path.X[0], 150.0);
        QCOMPARE(path.Y[0], 150.0);
        double previousX = 0;
        for (size_t i = 0; i < path.Step.size(); ++i) {
            const double dx = path.X[i + 1] - path.X[i];
            const double dy = path.Y[i + 1] - path.Y[i];
            sumX += dx;
            sumY += dy;
            squaresX += dx * dx;
            squaresY += dy * dy;
            cross += dx * dy;
            lagged += dx * previousX;
            previousX = dx;
            worstStep = std::max(worstStep, std::fabs(path.Step[i] - std::hypot(dx, dy)) / std::hypot(dx, dy));
        }
    }
    const double n = double(settings.Particles * settings.Moves);
    const double spread = std::sqrt(expected);
    for (const double sum : {sumX, sumY})
        QVERIFY2(std::fabs(sum / n) < 4 * spread / std::sqrt(n), qPrintable(QString::number(sum / n)));
    // The variance of an estimated variance of normal values is 2σ⁴ / n.
    for (const double squares : {squaresX, squaresY})
        QVERIFY2(std::fabs(squares / n - expected) < 4 * expected * std::sqrt(2 / n),
                 qPrintable(QStringLiteral("%1 px², 2Dt = %2 px²").arg(squares / n).arg(expected)));
    for (const double product : {cross, lagged})
        QVERIFY2(std::fabs(product / n) < 4 * expected / std::sqrt(n), qPrintable(QString::number(product / n)));
    QVERIFY2(worstStep < 1e-14, qPrintable(QString::number(worstStep)));
}

void TestExperiment::MirrorBetweenWalls_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("mirrored");
    // Walls at 10 and 20: inside or on a wall stays; one wall crossed; both; a long way out.
    QTest::newRow("inside") << 12.5 << 12.5;
    QTest::newRow("on a wall") << 20.0 << 20.0;
    QTest::newRow("past the far wall") << 22.0 << 18.0;
    QTest::newRow("past the near wall") << 7.0 << 13.0;
    QTest::newRow("back onto the other wall") << 30.0 << 10.0;
    QTest::newRow("across the square and back") << 35.0 << 15.0;
    QTest::newRow("three crossings") << -25.0 << 15.0;
    QTest::newRow("a hundred widths out") << 1010.0 + 3.0 << 13.0;
}

void TestExperiment::MirrorBetweenWalls()
{
    QFETCH(double, x);
    QFETCH(double, mirrored);
    QCOMPARE(MirrorBetween(x, 10, 20), mirrored);
}

void TestExperiment::BrownianWallsMirrorEachMove_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("twice");
    // Default boxes (a move of some 46 px per axis in a square of 290); a move of some 185 px,
    // often across the whole square; a particle wider than half the field, held at the centre.
    QTest::newRow("default") << 0.35 << 5 << false;
    QTest::newRow("moves across the square") << 0.35 << 20 << true;
    QTest::newRow("no room between the walls") << 11.0 << 5 << false;
}

// With walls every position of every particle is inside the square the centre can reach, and
// particle 0's moves are the free Gaussian displacements of its stream (σ√(2Dt) per axis, x drawn
// first) mirrored at each wall they cross: moves that cross one wall, and at a large step both.
void TestExperiment::BrownianWallsMirrorEachMove()
{
    QFETCH(double, radius);
    QFETCH(int, scale);
    QFETCH(bool, twice);
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Params.ParticleRadius = radius;
    settings.Params.Scale = scale;
    settings.Model = WalkModel::Brownian;
    settings.Particles = 20;
    settings.Moves = 2000;
    settings.Seed = 11;
    const std::vector<ParticlePath> paths = Collect(settings);
    double low = settings.Params.PixelRadius();
    double high = 300 - low;
    const bool room = low < high;
    if (!room)
        low = high = 150;
    for (const ParticlePath& path : paths)
        for (size_t i = 0; i < path.X.size(); ++i)
            QVERIFY2(path.X[i] >= low && path.X[i] <= high && path.Y[i] >= low && path.Y[i] <= high,
                     qPrintable(QStringLiteral("particle %1 frame %2: (%3, %4)").arg(path.Particle).arg(i)
                                    .arg(path.X[i], 0, 'g', 17).arg(path.Y[i], 0, 'g', 17)));
    if (!room)
        return;

    NormalDeviates normal(SeedStream(settings.Seed, 0));
    const double deviation = BrownianDeviationPx(settings.Params);
    const ParticlePath& path = paths[0];
    int once = 0;
    int more = 0;
    for (size_t i = 0; i < path.Step.size(); ++i) {
        const double free[] = {path.X[i] + deviation * normal.Next(), path.Y[i] + deviation * normal.Next()};
        const double walked[] = {path.X[i + 1], path.Y[i + 1]};
        for (int axis = 0; axis < 2; ++axis) {
            const double x = free[axis];
            QCOMPARE(walked[axis], MirrorBetween(x, low, high));
            once += (x < low || x > high);
            more += (x < 2 * low - high || x > 2 * high - low);
        }
    }
    QVERIFY(once > 10);
    QCOMPARE(more > 0, twice);
}

void TestExperiment::CameraNoiseAndBlur_data()
{
    QTest::addColumn<double>("noiseUm");
    QTest::addColumn<double>("exposure");
    QTest::newRow("noise") << 2.0 << 0.0;
    QTest::newRow("blur over the whole interval") << 0.0 << 5.0;
    QTest::newRow("noise and a shorter exposure") << 1.5 << 3.0;
}

// Recorded positions with localisation noise σ and an exposure t_E (interval Δt, R = t_E/(6Δt)):
// per axis the displacements have mean 0, variance 2DΔt + 2σ² − 4RDΔt and a covariance of
// successive ones of −σ² + 2RDΔt, the values of a continuously lit camera, each within five
// standard errors over a million moves; nothing else is correlated further apart.
void TestExperiment::CameraNoiseAndBlur()
{
    QFETCH(double, noiseUm);
    QFETCH(double, exposure);
    ExperimentSettings settings = FreeBrownian(100, 5000, 13);
    settings.LocalisationErrorUm = noiseUm;
    settings.ExposureSeconds = exposure;
    // D in px²/s and σ in px.
    const double diffusion = DefaultDiffusionPx();
    const double interval = 5;
    const double noise = noiseUm / 0.07;
    const double blur = exposure / (6 * interval);
    const double variance = 2 * diffusion * interval + 2 * noise * noise - 4 * blur * diffusion * interval;
    const double covariance = -noise * noise + 2 * blur * diffusion * interval;

    double sum = 0;
    double squares = 0;
    double lagOne = 0;
    double lagTwo = 0;
    int64_t count = 0;
    int64_t pairs = 0;
    int64_t apart = 0;
    for (const ParticlePath& path : Collect(settings)) {
        for (const std::vector<double>* axis : {&path.X, &path.Y}) {
            const std::vector<double>& p = *axis;
            for (size_t i = 1; i < p.size(); ++i) {
                const double d = p[i] - p[i - 1];
                sum += d;
                squares += d * d;
                ++count;
                if (i >= 2) {
                    lagOne += d * (p[i - 1] - p[i - 2]);
                    ++pairs;
                }
                if (i >= 3) {
                    lagTwo += d * (p[i - 2] - p[i - 3]);
                    ++apart;
                }
            }
        }
    }
    // The displacements are correlated with their neighbours only; three variances' worth of
    // spread per product bounds the standard errors.
    const double error = variance * std::sqrt(3.0 / double(count));
    QVERIFY2(std::fabs(sum / double(count)) < 5 * std::sqrt(variance / double(count)), qPrintable(QString::number(sum)));
    QVERIFY2(std::fabs(squares / double(count) - variance) < 5 * error,
             qPrintable(QStringLiteral("variance %1 px², expected %2").arg(squares / double(count)).arg(variance)));
    QVERIFY2(std::fabs(lagOne / double(pairs) - covariance) < 5 * error,
             qPrintable(QStringLiteral("covariance %1 px², expected %2").arg(lagOne / double(pairs)).arg(covariance)));
    QVERIFY2(std::fabs(lagTwo / double(apart)) < 5 * error, qPrintable(QString::number(lagTwo / double(apart))));
}

// A camera's settings out of range, on the program's walk, or blur with walls are refused.
void TestExperiment::CameraSettingsOutOfRange()
{
    const auto refused = [](auto change) {
        ExperimentSettings settings = FreeBrownian(1, 1, 0);
        change(settings);
        try {
            Experiment experiment(settings);
        } catch (const std::invalid_argument&) {
            return true;
        }
        return false;
    };
    QVERIFY(!refused([](ExperimentSettings& s) { s.ExposureSeconds = 5; s.LocalisationErrorUm = 1; }));
    QVERIFY(!refused([](ExperimentSettings& s) { s.Walls = true; s.LocalisationErrorUm = 1; }));
    QVERIFY(refused([](ExperimentSettings& s) { s.ExposureSeconds = 5.5; }));
    QVERIFY(refused([](ExperimentSettings& s) { s.ExposureSeconds = -1; }));
    QVERIFY(refused([](ExperimentSettings& s) { s.LocalisationErrorUm = std::nan(""); }));
    QVERIFY(refused([](ExperimentSettings& s) { s.Walls = true; s.ExposureSeconds = 1; }));
    QVERIFY(refused([](ExperimentSettings& s) { s.Model = WalkModel::Program; s.LocalisationErrorUm = 1; }));
}

QTEST_GUILESS_MAIN(TestExperiment)
#include "test_experiment.moc"
