// From synthetic frames to D against the truth they were drawn from: the beads' positions
// found as closely as the photons allow (beside the Cramér–Rao bound), and D's 95 % interval
// holding the true D in most of a few dozen seeded recordings.

#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/engine/tracks.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace altavan;

class TestRecordingTruth : public QObject {
    Q_OBJECT

private slots:
    // At the rendering's defaults every bead away from the edges is found, without bias, and
    // the error per axis is within twice the bound.
    void LocalisationNearTheBound()
    {
        RenderSettings s;
        s.Frames = 30;
        s.Seed = 4;
        Renderer renderer(s);
        Frame frame;
        std::vector<TruePosition> truth;
        std::vector<double> dx, dy;
        int64_t beads = 0;
        while (renderer.Next(frame, truth)) {
            const std::vector<Feature> features = Locate(frame, LocateSettings{});
            for (const TruePosition& t : truth) {
                if (t.X < 8 || t.Y < 8 || t.X > s.Width - 9 || t.Y > s.Height - 9)
                    continue;
                // Two beads overlapping are no test of one bead's position.
                bool alone = true;
                for (const TruePosition& other : truth)
                    alone = alone && (other.Bead == t.Bead || std::hypot(other.X - t.X, other.Y - t.Y) > 12);
                if (!alone)
                    continue;
                ++beads;
                const Feature* nearest = nullptr;
                for (const Feature& f : features)
                    if (!nearest || std::hypot(f.X - t.X, f.Y - t.Y) < std::hypot(nearest->X - t.X, nearest->Y - t.Y))
                        nearest = &f;
                if (nearest && std::hypot(nearest->X - t.X, nearest->Y - t.Y) < 2) {
                    dx.push_back(nearest->X - t.X);
                    dy.push_back(nearest->Y - t.Y);
                }
            }
        }
        QVERIFY(beads > 300);
        QVERIFY2(double(dx.size()) > 0.97 * double(beads), qPrintable(QString("%1 of %2").arg(dx.size()).arg(beads)));
        const double bound = LocalisationBoundPx(s);
        for (const std::vector<double>* errors : {&dx, &dy}) {
            double sum = 0, squares = 0;
            for (const double e : *errors) {
                sum += e;
                squares += e * e;
            }
            const double n = double(errors->size());
            const double bias = sum / n, deviation = std::sqrt(squares / n - bias * bias);
            std::printf("localisation error %s: %.4f px, bias %+.4f px; Cramér–Rao bound %.4f px; ratio %.2f\n",
                        errors == &dx ? "x" : "y", deviation, bias, bound, deviation / bound);
            QVERIFY2(std::fabs(bias) < 4 * deviation / std::sqrt(n) + 0.01, qPrintable(QString::number(bias)));
            QVERIFY2(deviation < 2 * bound, qPrintable(QString("%1 vs bound %2").arg(deviation).arg(bound)));
            QVERIFY(deviation >= bound * 0.9);
        }
    }

    // The whole chain on 30 small seeded recordings with blur: D's 95 % interval holds the true
    // D in at least 24 (at a true 95 % fewer happens once in thousands).
    void IntervalCoversTrueDiffusion()
    {
        constexpr int Recordings = 30;
        int covered = 0;
        for (int seed = 1; seed <= Recordings; ++seed) {
            RenderSettings s;
            s.Beads = 12;
            s.Frames = 80;
            s.Width = 128;
            s.Height = 128;
            s.DiffusionUm2PerS = 0.22;
            s.PixelSizeUm = 0.2;
            s.FrameIntervalS = 0.05;
            s.ExposureS = 0.02;
            s.Seed = uint64_t(seed);
            Renderer renderer(s);
            std::vector<TruePosition> truth;
            Linker linker(LinkSettings{});
            std::atomic<bool> cancelled{false};
            // A bead gives 2000 photons; the background's noise sums to under 300.
            LocateSettings locate;
            locate.MinMass = 400;
            const bool done = LocateFrames([&](Frame& frame) { return renderer.Next(frame, truth); }, locate, 0,
                                           [&](int64_t frame, std::vector<Feature>&& features) { linker.Add(frame, features); },
                                           cancelled);
            QVERIFY(done);
            TrackSettings settings;
            settings.FrameIntervalS = s.FrameIntervalS;
            settings.ExposureS = s.ExposureS;
            settings.Replicates = 400;
            settings.Seed = uint64_t(seed);
            const TrackFigures figures = AnalyseTracks(ToTracks(linker.Finish(), s.PixelSizeUm), settings);
            covered += figures.Diffusion.Low < s.DiffusionUm2PerS && s.DiffusionUm2PerS < figures.Diffusion.High;
        }
        std::printf("D's 95 %% interval held the truth in %d of %d recordings\n", covered, Recordings);
        QVERIFY2(covered >= 24, qPrintable(QString::number(covered)));
    }
};

QTEST_APPLESS_MAIN(TestRecordingTruth)
#include "test_recording_truth.moc"
