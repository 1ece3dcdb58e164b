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

// Every byte of the paths an experiment hands over, in the order it hands them.
std::vector<double> Collect(const ExperimentSettings& settings)
{
    std::vector<double> bytes;
    int64_t expected = 0;
    Experiment experiment(settings);
    const bool complete = experiment.Run([&](const ParticlePath& path) {
        if (path.Particle != expected++)
            throw std::logic_error("a path out of order");
        bytes.push_back(double(path.Particle));
        bytes.insert(bytes.end(), path.X.begin(), path.X.end());
        bytes.insert(bytes.end(), path.Y.begin(), path.Y.end());
        bytes.insert(bytes.end(), path.Step.begin(), path.Step.end());
    });
    if (!complete || expected != settings.Particles || experiment.MovesDone() != experiment.MovesTotal())
        throw std::logic_error("an incomplete run");
    return bytes;
}

} // namespace

class TestExperiment : public QObject {
    Q_OBJECT

private slots:
    void ParticleZeroIsTheMainProgramsWalk_data();
    void ParticleZeroIsTheMainProgramsWalk();
    void ResultsDoNotDependOnThreads();
    void CancelStopsBetweenWholePaths();
};

void TestExperiment::ParticleZeroIsTheMainProgramsWalk_data()
{
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("walls");
    QTest::addColumn<uint64_t>("seed");
    // Default boxes; a step wider than the field (wall to wall, replays in corners); a particle
    // so large that the walls nearly meet; a negative interval; free diffusion.
    QTest::newRow("default") << "0,35" << "5" << "5" << true << uint64_t(1);
    QTest::newRow("step beyond the field") << "0,35" << "5" << "20" << true << uint64_t(2);
    QTest::newRow("large particle") << "10" << "5" << "5" << true << uint64_t(3);
    QTest::newRow("small step, many walls") << "0,35" << "1" << "12" << true << uint64_t(4);
    QTest::newRow("no walls") << "0,35" << "5" << "5" << false << uint64_t(5);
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
    const int64_t moves = 3000;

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
    std::vector<ParticlePath> paths;
    QVERIFY(Experiment(settings).Run([&](const ParticlePath& path) { paths.push_back(path); }));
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

// The same seed gives byte-identical paths in the same order whatever the number of threads;
// another seed gives other paths.
void TestExperiment::ResultsDoNotDependOnThreads()
{
    for (bool walls : {true, false}) {
        ExperimentSettings settings;
        settings.Params = DefaultParameters();
        settings.Particles = 700;
        settings.Moves = 900;
        settings.Seed = 42;
        settings.Walls = walls;
        settings.Threads = 1;
        const std::vector<double> one = Collect(settings);
        settings.Threads = 2;
        const std::vector<double> two = Collect(settings);
        settings.Threads = 5;
        const std::vector<double> five = Collect(settings);
        QCOMPARE(two.size(), one.size());
        QVERIFY(std::memcmp(one.data(), two.data(), one.size() * sizeof(double)) == 0);
        QVERIFY(std::memcmp(one.data(), five.data(), one.size() * sizeof(double)) == 0);
        settings.Seed = 43;
        const std::vector<double> other = Collect(settings);
        QVERIFY(std::memcmp(one.data(), other.data(), one.size() * sizeof(double)) != 0);
    }
}

// A cancel from another thread ends a long run: Run returns false, and the paths handed over
// are whole and in order from particle 0.
void TestExperiment::CancelStopsBetweenWholePaths()
{
    for (int threads : {1, 2}) {
        ExperimentSettings settings;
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
        bool whole = true;
        const bool complete = experiment.Run([&](const ParticlePath& path) {
            whole = whole && path.Particle == handed && path.X.size() == size_t(settings.Moves + 1) &&
                    !std::isnan(path.X.back());
            ++handed;
        });
        canceller.join();
        QVERIFY(!complete);
        QVERIFY(whole);
        QVERIFY(experiment.MovesDone() >= 2000000);
        QVERIFY(experiment.MovesDone() < experiment.MovesTotal() / 100);
        QVERIFY(handed * settings.Moves <= experiment.MovesDone());
    }
}

QTEST_GUILESS_MAIN(TestExperiment)
#include "test_experiment.moc"
