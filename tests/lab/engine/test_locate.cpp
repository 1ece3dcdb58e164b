// Beads found in frames of known spots: positions to sub-pixel precision against the bound of
// shot noise, the minimum mass and the separation, and frames located on many threads giving the
// same beads in the same order as on one.

#include "lab/engine/locate.h"
#include "lab/support/spots.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace altavan;

Q_DECLARE_METATYPE(std::vector<Spot>)

namespace {

// The feature nearest to (x, y), or none.
const Feature* Nearest(const std::vector<Feature>& features, double x, double y)
{
    const Feature* best = nullptr;
    for (const Feature& f : features)
        if (!best || std::hypot(f.X - x, f.Y - y) < std::hypot(best->X - x, best->Y - y))
            best = &f;
    return best;
}

// Spots on a grid 20 px apart, each at its own sub-pixel offset.
std::vector<Spot> GridSpots(int width, int height, std::mt19937_64& random, double photons)
{
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::vector<Spot> spots;
    for (int y = 12; y < height - 12; y += 20)
        for (int x = 12; x < width - 12; x += 20)
            spots.push_back({x + offset(random), y + offset(random), photons});
    return spots;
}

} // namespace

class TestLocate : public QObject {
    Q_OBJECT

private slots:
    // Without noise every spot is found, nothing else, within a few hundredths of a pixel, also
    // when it lies half-way between pixels or close to the frame's edge.
    void FindsSpotsWithoutNoise_data()
    {
        QTest::addColumn<std::vector<Spot>>("spots");
        QTest::addColumn<double>("sigma");
        QTest::newRow("on pixel centres") << std::vector<Spot>{{20, 20, 3000}, {45, 30, 3000}} << 1.5;
        QTest::newRow("between pixels") << std::vector<Spot>{{20.5, 20.5, 3000}, {44.25, 30.75, 3000}} << 1.5;
        QTest::newRow("narrow spots") << std::vector<Spot>{{20.3, 21.8, 3000}, {40.6, 33.1, 3000}} << 1.0;
        QTest::newRow("wide spots") << std::vector<Spot>{{20.3, 21.8, 3000}, {44.6, 33.1, 3000}} << 2.2;
        QTest::newRow("near the edges") << std::vector<Spot>{{5.2, 6.4, 3000}, {57.6, 41.8, 3000}} << 1.5;
    }
    void FindsSpotsWithoutNoise()
    {
        QFETCH(std::vector<Spot>, spots);
        QFETCH(double, sigma);
        const Frame frame = RenderSpots(64, 48, spots, sigma, 100, nullptr);
        const std::vector<Feature> features = Locate(frame, LocateSettings{});
        QCOMPARE(features.size(), spots.size());
        for (const Spot& spot : spots) {
            const Feature* found = Nearest(features, spot.X, spot.Y);
            QVERIFY2(std::hypot(found->X - spot.X, found->Y - spot.Y) < 0.03,
                     qPrintable(QString("(%1, %2) found at (%3, %4)").arg(spot.X).arg(spot.Y).arg(found->X).arg(found->Y)));
        }
    }

    // With shot noise the error of the positions stays within twice the Cramér–Rao bound for the
    // photons, the spot's width and the background, and within it the beads are neither missed nor doubled.
    void PositionErrorNearTheBound_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("photons");
        QTest::addColumn<double>("background");
        QTest::newRow("bright") << 1.5 << 5000.0 << 10.0;
        QTest::newRow("dim") << 1.5 << 1000.0 << 10.0;
        QTest::newRow("dark background") << 1.2 << 2000.0 << 2.0;
        QTest::newRow("wide on a bright background") << 2.0 << 3000.0 << 50.0;
    }
    void PositionErrorNearTheBound()
    {
        QFETCH(double, sigma);
        QFETCH(double, photons);
        QFETCH(double, background);
        std::mt19937_64 random(7);
        double squares = 0;
        int count = 0;
        LocateSettings settings;
        settings.MinMass = 0.3 * photons;
        for (int i = 0; i < 10; ++i) {
            const std::vector<Spot> spots = GridSpots(200, 200, random, photons);
            const std::vector<Feature> features = Locate(RenderSpots(200, 200, spots, sigma, background, &random), settings);
            QCOMPARE(features.size(), spots.size());
            for (const Spot& spot : spots) {
                const Feature* found = Nearest(features, spot.X, spot.Y);
                squares += (found->X - spot.X) * (found->X - spot.X) + (found->Y - spot.Y) * (found->Y - spot.Y);
                count += 2;
            }
        }
        const double error = std::sqrt(squares / count);
        const double bound = PositionBound(sigma, photons, background);
        qInfo("σ %.1f px, %g photons, background %g: error %.4f px, bound %.4f px, ratio %.2f", sigma, photons,
              background, error, bound, error / bound);
        QVERIFY(error < 2 * bound);
    }

    // The minimum mass drops the dim spot; of two spots closer than the separation the brighter
    // stays, and a wider separation than the default reaches farther.
    void MassAndSeparation_data()
    {
        QTest::addColumn<std::vector<Spot>>("spots");
        QTest::addColumn<double>("minMass");
        QTest::addColumn<double>("separation");
        QTest::addColumn<std::vector<Spot>>("kept");
        const Spot bright{20, 24, 4000}, dim{44, 24, 800}, closeDim{28.5, 24, 1500}, apart{36, 24, 1500};
        QTest::newRow("all") << std::vector<Spot>{bright, dim} << 0.0 << 0.0 << std::vector<Spot>{bright, dim};
        QTest::newRow("minimum mass") << std::vector<Spot>{bright, dim} << 1500.0 << 0.0 << std::vector<Spot>{bright};
        QTest::newRow("too close") << std::vector<Spot>{bright, closeDim} << 0.0 << 0.0 << std::vector<Spot>{bright};
        QTest::newRow("default separation") << std::vector<Spot>{bright, apart} << 0.0 << 0.0
                                            << std::vector<Spot>{bright, apart};
        QTest::newRow("wider separation") << std::vector<Spot>{bright, apart} << 0.0 << 20.0 << std::vector<Spot>{bright};
    }
    void MassAndSeparation()
    {
        QFETCH(std::vector<Spot>, spots);
        QFETCH(double, minMass);
        QFETCH(double, separation);
        QFETCH(std::vector<Spot>, kept);
        LocateSettings settings;
        settings.MinMass = minMass;
        settings.Separation = separation;
        const std::vector<Feature> features = Locate(RenderSpots(64, 48, spots, 1.5, 20, nullptr), settings);
        QCOMPARE(features.size(), kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            QVERIFY(std::abs(features[i].X - kept[i].X) < 0.1);
            QVERIFY(std::abs(features[i].Y - kept[i].Y) < 0.1);
        }
    }

    // The mass grows with the photons; a blank frame and one smaller than the mask have no beads,
    // nor a floor to tell them from noise; an even or tiny diameter is refused.
    void EdgeCases()
    {
        const double dim = Locate(RenderSpots(40, 40, {{20, 20, 1000}}, 1.5, 10, nullptr), {})[0].Mass;
        const double bright = Locate(RenderSpots(40, 40, {{20, 20, 2000}}, 1.5, 10, nullptr), {})[0].Mass;
        QVERIFY(bright > 1.8 * dim && bright < 2.2 * dim);
        QVERIFY(Locate(RenderSpots(40, 40, {}, 1.5, 100, nullptr), {}).empty());
        QVERIFY(Locate(RenderSpots(9, 9, {{4, 4, 1000}}, 1.5, 10, nullptr), {}).empty());
        QCOMPARE(AutoMinMass({}, {}), 0.0);
        QCOMPARE(AutoMinMass({RenderSpots(40, 40, {}, 1.5, 100, nullptr), RenderSpots(9, 9, {{4, 4, 1000}}, 1.5, 10, nullptr)}, {}),
                 0.0);
        for (const int diameter : {0, 1, 10}) {
            LocateSettings settings;
            settings.Diameter = diameter;
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Locate(RenderSpots(40, 40, {}, 1.5, 10, nullptr), settings));
        }
    }

    // Many frames on one, two and five threads: the same features, handed over in frame order on
    // the calling thread, each equal to the frame located alone.
    void FramesInOrderWhateverTheThreads()
    {
        std::mt19937_64 random(11);
        std::vector<Frame> frames;
        for (int i = 0; i < 23; ++i)
            frames.push_back(RenderSpots(120, 100, GridSpots(120, 100, random, 1500), 1.5, 20, &random));
        LocateSettings settings;
        settings.MinMass = 400;
        std::vector<std::vector<Feature>> alone;
        for (const Frame& frame : frames)
            alone.push_back(Locate(frame, settings));
        const std::thread::id caller = std::this_thread::get_id();
        for (const int threads : {1, 2, 5, 0}) {
            std::size_t read = 0;
            int64_t expected = 0;
            std::atomic<bool> cancelled{false};
            const bool complete = LocateFrames(
                [&](Frame& frame) {
                    if (read == frames.size())
                        return false;
                    frame = frames[read++];
                    return true;
                },
                settings, threads,
                [&](int64_t index, std::vector<Feature>&& features) {
                    QCOMPARE(std::this_thread::get_id(), caller);
                    QCOMPARE(index, expected);
                    QCOMPARE(features.size(), alone[std::size_t(index)].size());
                    for (std::size_t i = 0; i < features.size(); ++i) {
                        QCOMPARE(features[i].X, alone[std::size_t(index)][i].X);
                        QCOMPARE(features[i].Y, alone[std::size_t(index)][i].Y);
                        QCOMPARE(features[i].Mass, alone[std::size_t(index)][i].Mass);
                    }
                    ++expected;
                },
                cancelled);
            QVERIFY(complete);
            QCOMPARE(expected, int64_t(frames.size()));
        }
    }

    // A cancel from the sink stops the run early and it says so; one that comes while a frame is
    // handed over cuts off that frame's locating, which is never delivered, and the automatic
    // floor's too; a failure to read or to locate reaches the caller, on one thread and on
    // several.
    void CancelAndFailure()
    {
        const Frame frame = RenderSpots(60, 60, {{30, 30, 2000}}, 1.5, 10, nullptr);
        for (const int threads : {1, 3}) {
            std::atomic<bool> cancelled{false};
            int64_t handed = 0, read = 0;
            const bool complete = LocateFrames(
                [&](Frame& out) {
                    out = frame;
                    return ++read <= 1000;
                },
                {}, threads,
                [&](int64_t, std::vector<Feature>&&) {
                    if (++handed == 5)
                        cancelled = true;
                },
                cancelled);
            QVERIFY(!complete);
            QCOMPARE(handed, int64_t(5));
            QVERIFY(read < 20);

            std::atomic<bool> late{false};
            handed = 0;
            QVERIFY(!LocateFrames(
                [&](Frame& out) {
                    out = frame;
                    late = true;
                    return true;
                },
                {}, threads, [&](int64_t, std::vector<Feature>&&) { ++handed; }, late));
            QCOMPARE(handed, int64_t(0));

            std::atomic<bool> never{false};
            read = 0;
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     LocateFrames(
                                         [&](Frame& out) {
                                             if (++read == 4)
                                                 throw std::runtime_error("unreadable");
                                             out = frame;
                                             return true;
                                         },
                                         {}, threads, [](int64_t, std::vector<Feature>&&) {}, never));
            // A frame whose pixels do not match its size fails where it is located.
            read = 0;
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     LocateFrames(
                                         [&](Frame& out) {
                                             out = frame;
                                             if (++read == 3)
                                                 out.Pixels.pop_back();
                                             return read < 10;
                                         },
                                         {}, threads, [](int64_t, std::vector<Feature>&&) {}, never));
        }
        std::mt19937_64 random(7);
        const Frame noisy = RenderSpots(200, 200, {{100, 100, 2000}}, 1.5, 10, &random);
        const std::atomic<bool> set{true};
        QVERIFY(AutoMinMass({noisy}, {}) > 0);
        QCOMPARE(AutoMinMass({noisy}, {}, &set), 0.0);
    }

    // The threads the memory budget holds beside the reading: all asked for small frames, fewer
    // for large ones (the 8 bytes a pixel each thread holds, and the band of rows a wide diameter
    // adds), none when one does not fit.
    void ThreadsWithinTheBudget_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("reading");
        QTest::addColumn<int>("diameter");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("threads");
        QTest::newRow("512², 4 asked") << 512 << 1e6 << 11 << 4 << 4;
        QTest::newRow("6000²: 3 of 4") << 6000 << 7.2e7 << 11 << 4 << 3;
        QTest::newRow("6000², diameter 1001: 2 of 4") << 6000 << 7.2e7 << 1001 << 4 << 2;
        QTest::newRow("10000²: 1 of 2") << 10000 << 2e8 << 11 << 2 << 1;
        QTest::newRow("11000²: none") << 11000 << 2.42e8 << 11 << 1 << 0;
        QTest::newRow("reading alone over the budget") << 256 << 2e9 << 11 << 1 << 0;
    }
    void ThreadsWithinTheBudget()
    {
        QFETCH(int, side);
        QFETCH(double, reading);
        QFETCH(int, diameter);
        QFETCH(int, asked);
        QFETCH(int, threads);
        LocateSettings settings;
        settings.Diameter = diameter;
        QCOMPARE(ThreadsWithinBudget(side, side, reading, settings, asked), threads);
    }
};

QTEST_APPLESS_MAIN(TestLocate)
#include "test_locate.moc"
