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

// The same seed gives byte-identical paths in the same order whatever the number of threads, for
// short paths many to a block and for long ones in many pieces; another seed gives other paths.
void TestExperiment::ResultsDoNotDependOnThreads()
{
    const std::pair<int64_t, int64_t> sizes[] = {{700, 900}, {7, 3 * Experiment::PieceMoves + 17}};
    for (const auto& [particles, moves] : sizes)
    for (bool walls : {true, false}) {
        ExperimentSettings settings;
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

// A cancel from another thread ends a long run: Run returns false, and the pieces handed over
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

QTEST_GUILESS_MAIN(TestExperiment)
#include "test_experiment.moc"
