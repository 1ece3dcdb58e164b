// Beads joined into tracks: competing beads resolved by the least total of squared moves,
// gaps within the memory bridged, short tracks dropped; and seeded random walks rendered into
// frames, located and linked back into their true tracks.

#include "lab/engine/link.h"
#include "lab/support/spots.h"

#include <QtTest>

#include <atomic>
#include <cmath>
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
