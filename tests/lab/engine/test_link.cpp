// Beads joined into tracks: competing beads resolved by the least total of squared moves,
// gaps within the memory bridged, short tracks dropped; seeded random walks rendered into
// frames, located and linked back into their true tracks; and the search range: what a cut
// takes from the steps, and the range found from the steps against a fixed one.

#include "lab/engine/link.h"
#include "lab/engine/tracks.h"
#include "lab/support/spots.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace altavan;

using Positions = std::vector<std::vector<std::pair<double, double>>>;
Q_DECLARE_METATYPE(Positions)

namespace {

// The tracks of beads given frame by frame, all kept.
std::vector<LinkedTrack> LinkAll(const Positions& frames, double range)
{
    Linker linker({range, 3, 1});
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::vector<Feature> features;
        for (const auto& [x, y] : frames[f])
            features.push_back({x, y, 1});
        linker.Add(int64_t(f), features);
    }
    return linker.Finish();
}

// Beads on a square grid `spacing` px apart, on planar random walks with steps of `deviation` px
// per axis, each position seen with Gaussian noise of `noise` px: the beads of every frame.
std::vector<FrameFeatures> FreeBeads(int side, double spacing, int frames, double deviation, double noise, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, 1);
    std::vector<std::pair<double, double>> beads;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            beads.emplace_back(spacing * x, spacing * y);
    std::vector<FrameFeatures> out(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        out[std::size_t(f)].Frame = f;
        for (auto& [x, y] : beads) {
            if (f > 0) {
                x += deviation * normal(random);
                y += deviation * normal(random);
            }
            out[std::size_t(f)].Features.push_back({x + noise * normal(random), y + noise * normal(random), 1});
        }
    }
    return out;
}

// D of linked tracks in px² per frame (Δt 1, pixels of 1 µm), and its interval.
Estimate DiffusionOf(const std::vector<LinkedTrack>& tracks)
{
    TrackSettings settings;
    settings.FrameIntervalS = 1;
    settings.ExposureS = 0;
    settings.Replicates = 400;
    return AnalyseTracks(ToTracks(tracks, 1), settings).Diffusion;
}

// A track's positions as pairs.
std::vector<std::pair<double, double>> PathOf(const LinkedTrack& track)
{
    std::vector<std::pair<double, double>> path;
    for (const LinkedPoint& p : track.Points)
        path.emplace_back(p.X, p.Y);
    return path;
}

} // namespace

class TestLink : public QObject {
    Q_OBJECT

private slots:
    // Two beads within reach of both: the links of least total squared move win, even where the
    // nearest pair alone would leave the other bead without a link; beads passing close to each
    // other keep their tracks.
    void CompetingBeads_data()
    {
        QTest::addColumn<Positions>("frames");
        QTest::addColumn<double>("range");
        QTest::addColumn<Positions>("tracks");
        QTest::newRow("nearest pair would strand the other")
            << Positions{{{10, 10}, {14, 10}}, {{13, 10}, {17, 10}}} << 5.0
            << Positions{{{10, 10}, {13, 10}}, {{14, 10}, {17, 10}}};
        Positions passing(11), apart(2);
        for (int t = 0; t <= 10; ++t) {
            passing[std::size_t(t)] = {{10 + 2 * t, 10}, {30 - 2 * t, 11.5}};
            apart[0].emplace_back(10 + 2 * t, 10);
            apart[1].emplace_back(30 - 2 * t, 11.5);
        }
        QTest::newRow("passing each other") << passing << 3.0 << apart;
        QTest::newRow("a bead out of reach starts a track")
            << Positions{{{10, 10}}, {{10, 16}}} << 5.0 << Positions{{{10, 10}}, {{10, 16}}};
    }
    void CompetingBeads()
    {
        QFETCH(Positions, frames);
        QFETCH(double, range);
        QFETCH(Positions, tracks);
        const std::vector<LinkedTrack> linked = LinkAll(frames, range);
        QCOMPARE(linked.size(), tracks.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            QCOMPARE(linked[i].Id, int64_t(i));
            QCOMPARE(PathOf(linked[i]), tracks[i]);
        }
    }

    // A bead unseen for up to the memory's frames continues its track; one frame longer and it
    // starts a new one.
    void Gaps_data()
    {
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("tracks");
        QTest::newRow("no gap") << 3 << 0 << 1;
        QTest::newRow("one frame") << 3 << 1 << 1;
        QTest::newRow("the memory") << 3 << 3 << 1;
        QTest::newRow("past the memory") << 3 << 4 << 2;
        QTest::newRow("no memory") << 0 << 1 << 2;
    }
    void Gaps()
    {
        QFETCH(int, memory);
        QFETCH(int, gap);
        QFETCH(int, tracks);
        Linker linker({5, memory, 1});
        int64_t frame = 0;
        for (int i = 0; i < 10; ++i, ++frame) {
            if (i == 5)
                frame += gap;
            linker.Add(frame, {{20.0 + i, 20.0, 1}});
        }
        const std::vector<LinkedTrack> linked = linker.Finish();
        QCOMPARE(int(linked.size()), tracks);
        QCOMPARE(linked.back().Points.back().Frame, int64_t(9 + gap));
        if (tracks == 1)
            QCOMPARE(linked[0].Points[5].Frame, int64_t(5 + gap));
    }

    // Tracks shorter than the minimum are dropped, the others numbered by their first frame; the
    // micrometres the estimators take.
    void MinimumLengthAndUnits()
    {
        Linker linker({5, 0, 4});
        for (int64_t f = 0; f < 8; ++f) {
            std::vector<Feature> features;
            if (f >= 2)
                features.push_back({10, 50.0 + double(f), 3});
            if (f < 3)
                features.push_back({50, 10.0 + double(f), 2});
            if (f < 6)
                features.push_back({90, 90.0 + double(f), 1});
            linker.Add(f, features);
        }
        const std::vector<LinkedTrack> linked = linker.Finish();
        QCOMPARE(linked.size(), std::size_t(2));
        QCOMPARE(linked[0].Points.front().X, 90.0);
        QCOMPARE(linked[0].Points.size(), std::size_t(6));
        QCOMPARE(linked[1].Points.front().Frame, int64_t(2));
        QCOMPARE(linked[1].Points.size(), std::size_t(6));
        QCOMPARE(linked[1].Points.back().Mass, 3.0);

        const std::vector<Track> tracks = ToTracks(linked, 0.2);
        QCOMPARE(tracks[1].Id, std::string("1"));
        QCOMPARE(tracks[1].Points[1].Frame, int64_t(3));
        QCOMPARE(tracks[1].Points[1].XUm, 2.0);
        QCOMPARE(tracks[1].Points[1].YUm, 10.6);
    }

    // Bad settings, frames out of order and a crowd too dense to link are refused.
    void RefusesWrongUse()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Linker({0, 3, 10}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Linker({5, -1, 10}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Linker({5, 3, 0}));
        Linker linker({5, 3, 1});
        linker.Add(4, {});
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, linker.Add(4, {}));

        // Beads 1 px apart under a search range of 3 px tie everything into one group.
        std::vector<Feature> crowd;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                crowd.push_back({double(x), double(y), 1});
        Linker crowded({3, 3, 1});
        crowded.Add(0, crowd);
        try {
            crowded.Add(1, crowd);
            QFAIL("a crowd linked");
        } catch (const LinkError& error) {
            QVERIFY(QString::fromUtf8(error.what()).startsWith(QString::fromUtf8("Кадр 1: 900 треков и 900 бусин")));
        }
    }

    // The mean square of steps of deviation s below the range R is 2s²·(1 − u·e^(−u)/(1 − e^(−u))),
    // u = R²/(2s²); solved back it gives s, the share cut e^(−u) and the bias. By hand: s 2,1 px,
    // R 5 px: u = 2,834467, e^(−u) = 0,05875, bias −0,17692; R = 3,7169·s cuts 1/1000 exactly.
    void CutStepsByHand_data()
    {
        QTest::addColumn<double>("deviation");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("meanSquare");
        QTest::addColumn<double>("share");
        QTest::addColumn<double>("bias");
        QTest::newRow("2,1 px steps, 5 px range") << 2.1 << 5.0 << 7.259579997081854 << 0.05874982408963055
                                                  << -0.17691836767779429;
        QTest::newRow("the automatic range") << 2.1 << RangePerDeviation * 2.1 << 8.759012611050428 << 0.001
                                             << -0.006914669948931069;
        QTest::newRow("range of one deviation") << 1.0 << 1.0 << 0.4585059174632018 << 0.6065306597126334
                                                << -0.7707470412683991;
    }
    void CutStepsByHand()
    {
        QFETCH(double, deviation);
        QFETCH(double, range);
        QFETCH(double, meanSquare);
        QFETCH(double, share);
        QFETCH(double, bias);
        QVERIFY(std::fabs(TruncatedMeanSquare(deviation, range) / meanSquare - 1) < 1e-12);
        const CutSteps cut = FitCutSteps(meanSquare, range);
        QVERIFY2(std::fabs(cut.DeviationPx / deviation - 1) < 1e-9, qPrintable(QString::number(cut.DeviationPx)));
        QVERIFY(std::fabs(cut.CutShare / share - 1) < 1e-8);
        QVERIFY(std::fabs(cut.Bias / bias - 1) < 1e-8);
    }

    // Steps spread evenly over the disc or wider have no deviation: all are taken for cut; no
    // motion cuts nothing.
    void CutStepsAtTheEnds()
    {
        const CutSteps flat = FitCutSteps(12.5, 5);
        QVERIFY(std::isinf(flat.DeviationPx));
        QCOMPARE(flat.CutShare, 1.0);
        QCOMPARE(flat.Bias, -1.0);
        const CutSteps still = FitCutSteps(0, 5);
        QCOMPARE(still.DeviationPx, 0.0);
        QCOMPARE(still.CutShare, 0.0);
    }

    // The median distance to a bead's nearest neighbour in its frame, against every pair
    // measured, on a grid, at random, and with beads in a row; none without two beads in a frame.
    void NeighbourDistancesMedian()
    {
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> where(0, 300);
        std::vector<std::vector<Feature>> frames(3);
        for (int i = 0; i < 200; ++i)
            frames[0].push_back({where(random), where(random), 1});
        for (int i = 0; i < 7; ++i)
            frames[1].push_back({3.0 * i * i, 10, 1});
        frames[2] = {{5, 5, 1}};
        NeighbourDistances distances;
        std::vector<double> brute;
        for (const std::vector<Feature>& frame : frames) {
            distances.Add(frame);
            for (std::size_t i = 0; i < frame.size() && frame.size() > 1; ++i) {
                double best = INFINITY;
                for (std::size_t j = 0; j < frame.size(); ++j)
                    if (j != i)
                        best = std::min(best, std::hypot(frame[j].X - frame[i].X, frame[j].Y - frame[i].Y));
                brute.push_back(best);
            }
        }
        std::sort(brute.begin(), brute.end());
        const std::size_t half = brute.size() / 2;
        const double median = brute.size() % 2 == 1 ? brute[half] : (brute[half - 1] + brute[half]) / 2;
        QVERIFY2(std::fabs(distances.Median() - median) < 1e-4, qPrintable(QString("%1 vs %2").arg(distances.Median()).arg(median)));

        NeighbourDistances grid;
        grid.Add(FreeBeads(6, 10, 1, 0, 0, 1)[0].Features);
        QCOMPARE(grid.Median(), 10.0);
        NeighbourDistances lone;
        lone.Add({{1, 1, 1}});
        QVERIFY(std::isnan(lone.Median()));
    }

    // Free beads stepping 2,1 px per axis a frame: the old fixed range of 5 px cuts about 6 % of
    // their steps and D comes out some 20 % low, its interval far from the truth; the range found
    // from the steps cuts under 0,5 % and D's interval holds the truth. Linked again on the same
    // beads, the result is the same.
    void AutoRangeKeepsTheSteps()
    {
        const double deviation = 2.1, noise = 0.05;
        const double truth = deviation * deviation / 2;
        const std::vector<FrameFeatures> frames = FreeBeads(7, 100, 200, deviation, noise, 11);
        NeighbourDistances neighbours;
        for (const FrameFeatures& frame : frames)
            neighbours.Add(frame.Features);

        const LinkSettings fixed{5, 3, 10};
        const std::vector<LinkedTrack> cut = LinkFrames(frames, fixed);
        const SearchRangeReport fixedReport = FitLinkedSteps(cut, fixed.SearchRange);
        const Estimate before = DiffusionOf(cut);

        SearchRangeReport report;
        const std::atomic<bool> cancelled{false};
        const std::optional<std::vector<LinkedTrack>> linked =
            LinkAutoRange(frames, LinkSettings{}, neighbours.Median(), report, cancelled);
        QVERIFY(linked);
        const Estimate after = DiffusionOf(*linked);
        std::printf("5 px: %zu tracks, %.2f %% cut, D %.4f (%.4f … %.4f), %.1f %% off; auto %.3f px in %d passes: "
                    "%zu tracks, %.3f %% cut, D %.4f (%.4f … %.4f), %.1f %% off; truth %.4f\n",
                    cut.size(), 100 * fixedReport.Cut.CutShare, before.Value, before.Low, before.High,
                    100 * (before.Value / truth - 1), report.RangePx, report.Passes, linked->size(),
                    100 * report.Cut.CutShare, after.Value, after.Low, after.High, 100 * (after.Value / truth - 1), truth);
        QVERIFY(fixedReport.Cut.CutShare > 0.04 && fixedReport.Cut.CutShare < 0.08);
        QVERIFY(before.Value < 0.88 * truth && before.High < truth);
        QVERIFY(report.Auto && report.Passes <= MaxRangePasses);
        QVERIFY(std::fabs(report.RangePx / (RangePerDeviation * deviation) - 1) < 0.05);
        QVERIFY(report.Cut.CutShare < 0.005);
        QVERIFY(after.Low < truth && truth < after.High);
        // Whole tracks but where two beads met: a small fraction of the fixed range's pieces.
        QVERIFY2(linked->size() < cut.size() / 4, qPrintable(QString::number(linked->size())));
        QVERIFY(report.RangePx < report.MedianNeighbourPx / 2);

        SearchRangeReport again;
        QCOMPARE(LinkAutoRange(frames, LinkSettings{}, neighbours.Median(), again, cancelled)->size(), linked->size());
        QCOMPARE(again.RangePx, report.RangePx);
    }

    // Beads 10 px apart stepping 2,1 px: the range their steps call for lies beyond half the
    // median distance to the nearest bead (the summary warns), and never beyond that distance.
    // Beads whose first guess cuts nearly all their steps (7 px steps) are still reached.
    void AutoRangeInCrowdsAndFastBeads()
    {
        const std::atomic<bool> cancelled{false};
        const auto linkAuto = [&](const std::vector<FrameFeatures>& frames) {
            NeighbourDistances neighbours;
            for (const FrameFeatures& frame : frames)
                neighbours.Add(frame.Features);
            SearchRangeReport report;
            const std::optional<std::vector<LinkedTrack>> linked =
                LinkAutoRange(frames, LinkSettings{}, neighbours.Median(), report, cancelled);
            return std::make_pair(report, linked->size());
        };
        const auto [crowd, crowdTracks] = linkAuto(FreeBeads(8, 10, 60, 2.1, 0.05, 3));
        QVERIFY2(crowd.RangePx > crowd.MedianNeighbourPx / 2 && crowd.RangePx <= crowd.MedianNeighbourPx + 1e-9,
                 qPrintable(QString("%1 px against %2 px").arg(crowd.RangePx).arg(crowd.MedianNeighbourPx)));
        QVERIFY(crowdTracks > 0);

        const auto [fast, fastTracks] = linkAuto(FreeBeads(5, 300, 100, 7, 0.05, 4));
        QVERIFY2(std::fabs(fast.RangePx / (RangePerDeviation * 7) - 1) < 0.05, qPrintable(QString::number(fast.RangePx)));
        QVERIFY(fast.Cut.CutShare < 0.005);
        QVERIFY2(fastTracks >= 25 && fastTracks <= 30, qPrintable(QString::number(fastTracks)));
    }

    // Seeded random walks rendered with shot noise, located on two threads and linked: every
    // walk comes back as one whole track, each position near the truth.
    void WalksComeBackAsTracks()
    {
        const int frames = 40, width = 160, height = 120;
        std::mt19937_64 random(3);
        std::normal_distribution<double> step(0, 0.8);
        std::vector<std::vector<Spot>> truth(frames);
        for (int y = 20; y < height - 10; y += 30)
            for (int x = 20; x < width - 10; x += 30)
                truth[0].push_back({double(x), double(y), 2500});
        for (int f = 1; f < frames; ++f)
            for (Spot spot : truth[std::size_t(f - 1)]) {
                spot.X += step(random);
                spot.Y += step(random);
                truth[std::size_t(f)].push_back(spot);
            }
        int next = 0;
        Linker linker({5, 2, frames});
        LocateSettings settings;
        settings.MinMass = 800;
        std::atomic<bool> cancelled{false};
        QVERIFY(LocateFrames(
            [&](Frame& frame) {
                if (next == frames)
                    return false;
                frame = RenderSpots(width, height, truth[std::size_t(next++)], 1.5, 10, &random);
                return true;
            },
            settings, 2, [&](int64_t f, std::vector<Feature>&& features) { linker.Add(f, features); }, cancelled));
        const std::vector<LinkedTrack> linked = linker.Finish();
        QCOMPARE(linked.size(), truth[0].size());
        for (const LinkedTrack& track : linked) {
            const Spot& start = truth[0][std::size_t(track.Id)];
            QVERIFY(std::hypot(track.Points[0].X - start.X, track.Points[0].Y - start.Y) < 0.3);
            for (const LinkedPoint& p : track.Points) {
                const Spot& s = truth[std::size_t(p.Frame)][std::size_t(track.Id)];
                QVERIFY(std::hypot(p.X - s.X, p.Y - s.Y) < 0.3);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestLink)
#include "test_link.moc"
