// From synthetic frames to D against the truth they were drawn from: the beads' positions
// found as closely as the photons allow (beside the Cramér–Rao bound), the automatic minimum
// mass keeping the beads and leaving out the background's noise, and D's 95 % interval holding
// the true D in most of a few dozen seeded recordings.

#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/engine/tracks.h"
#include "lab/io/recording/recording.h"
#include "lab/jobs/recording_analysis.h"
#include "lab/report/tracks_report.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace altavan;

namespace {

// A synthetic recording read as a file would be.
class RenderedRecording : public RecordingReader {
public:
    explicit RenderedRecording(const RenderSettings& settings) : Frames(settings)
    {
        Description.Kind = "TIFF";
        Description.Width = settings.Width;
        Description.Height = settings.Height;
        Description.BitDepth = settings.BitDepth;
        Description.Frames = settings.Frames;
    }
    const RecordingInfo& Info() const override { return Description; }
    bool Next(Frame& frame) override { return Frames.Next(frame, Truth); }

private:
    Renderer Frames;
    RecordingInfo Description;
    std::vector<TruePosition> Truth;
};

// Two populations of beads in one recording, their frames added: bright slow beads and dim fast
// ones (small beads, or beads out of focus), each on its own background.
class TwoPopulations : public RecordingReader {
public:
    TwoPopulations(const RenderSettings& bright, const RenderSettings& dim) : Bright(bright), Dim(dim)
    {
        Description.Kind = "TIFF";
        Description.Width = bright.Width;
        Description.Height = bright.Height;
        Description.BitDepth = bright.BitDepth;
        Description.Frames = bright.Frames;
    }
    const RecordingInfo& Info() const override { return Description; }
    bool Next(Frame& frame) override
    {
        Frame other;
        if (!Bright.Next(frame, Truth) || !Dim.Next(other, Truth))
            return false;
        for (std::size_t i = 0; i < frame.Pixels.size(); ++i)
            frame.Pixels[i] = uint16_t(std::min(65535, frame.Pixels[i] + other.Pixels[i]));
        return true;
    }

private:
    Renderer Bright;
    Renderer Dim;
    RecordingInfo Description;
    std::vector<TruePosition> Truth;
};

} // namespace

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

    // The minimum mass chosen from ten frames keeps at least 98 % of the beads away from the
    // edges and from each other, and lets at most a few noise peaks through in 40 frames (at 0
    // hundreds in each), for dim beads, a bright background, 8-bit frames, many beads, frames
    // without noise, or with a stray photon here and there, and frames of background alone.
    void AutoMinMassTellsBeadsFromNoise_data()
    {
        QTest::addColumn<int>("beads");
        QTest::addColumn<double>("photons");
        QTest::addColumn<double>("background");
        QTest::addColumn<double>("readNoise");
        QTest::addColumn<int>("bitDepth");
        QTest::newRow("defaults") << 20 << 2000.0 << 20.0 << 2.0 << 16;
        QTest::newRow("dim beads") << 20 << 500.0 << 20.0 << 2.0 << 16;
        QTest::newRow("bright background") << 20 << 2000.0 << 200.0 << 5.0 << 16;
        QTest::newRow("8 bit") << 20 << 2000.0 << 20.0 << 2.0 << 8;
        QTest::newRow("8 bit, faint noise") << 20 << 1000.0 << 3.0 << 0.5 << 8;
        QTest::newRow("many beads") << 150 << 2000.0 << 20.0 << 2.0 << 16;
        QTest::newRow("no noise") << 20 << 2000.0 << 0.0 << 0.0 << 16;
        QTest::newRow("no noise but stray photons") << 20 << 2000.0 << 0.02 << 0.0 << 16;
        QTest::newRow("background only") << 0 << 2000.0 << 20.0 << 2.0 << 16;
        QTest::newRow("background only, 8 bit") << 0 << 2000.0 << 3.0 << 0.5 << 8;
    }
    void AutoMinMassTellsBeadsFromNoise()
    {
        QFETCH(int, beads);
        QFETCH(double, photons);
        QFETCH(double, background);
        QFETCH(double, readNoise);
        QFETCH(int, bitDepth);
        RenderSettings s;
        s.Beads = beads;
        s.Frames = 40;
        s.Photons = photons;
        s.Background = background;
        s.ReadNoise = readNoise;
        s.BitDepth = bitDepth;
        s.Seed = 9;
        Renderer renderer(s);
        std::vector<Frame> frames(std::size_t(s.Frames));
        std::vector<std::vector<TruePosition>> truths(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            QVERIFY(renderer.Next(frames[i], truths[i]));
        LocateSettings locate;
        locate.MinMass = AutoMinMass(std::vector<Frame>(frames.begin(), frames.begin() + 10), locate);
        int64_t alone = 0, found = 0, noise = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::vector<Feature> features = Locate(frames[i], locate);
            const auto nearest = [](double x, double y, const auto& points) {
                double distance = INFINITY;
                for (const auto& p : points)
                    distance = std::min(distance, std::hypot(p.X - x, p.Y - y));
                return distance;
            };
            for (const TruePosition& t : truths[i]) {
                if (t.X < 6 || t.Y < 6 || t.X > s.Width - 7 || t.Y > s.Height - 7)
                    continue;
                bool apart = true;
                for (const TruePosition& other : truths[i])
                    apart = apart && (other.Bead == t.Bead || std::hypot(other.X - t.X, other.Y - t.Y) > 12);
                alone += apart;
                found += apart && nearest(t.X, t.Y, features) < 1.5;
            }
            // A feature far from every bead is a noise peak; two beads merged lie near both.
            for (const Feature& f : features)
                noise += nearest(f.X, f.Y, truths[i]) > 6;
        }
        const QByteArray figures = QString("floor %1: found %2 of %3 beads, %4 noise peaks")
                                       .arg(locate.MinMass).arg(found).arg(alone).arg(noise).toUtf8();
        QVERIFY2(double(found) >= 0.98 * double(alone), figures.constData());
        QVERIFY2(noise <= 2, figures.constData());
        QVERIFY2(beads == 0 || alone > 20 * s.Frames / 2, figures.constData());
    }

    // The whole chain on 30 small seeded recordings with blur, the minimum mass chosen from
    // their first frames and the search range from the steps (the program's defaults): D's 95 % interval holds the true D in at least 24 (at a true 95 %
    // fewer happens once in thousands); the result is the same on one thread as on all.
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
            RecordingAnalysisSettings settings;
            settings.AutoMinMass = true;
            settings.AutoSearchRange = true;
            settings.PixelSizeUm = s.PixelSizeUm;
            settings.Tracks.FrameIntervalS = s.FrameIntervalS;
            settings.Tracks.ExposureS = s.ExposureS;
            settings.Tracks.Replicates = 400;
            settings.Tracks.Seed = uint64_t(seed);
            std::atomic<bool> cancelled{false};
            const auto analyse = [&](int threads) {
                RenderedRecording recording(s);
                settings.Threads = threads;
                return AnalyseRecordingFrames(recording, "beads.tif", settings, [](int64_t) {}, cancelled);
            };
            const std::optional<RecordingAnalysis> analysis = analyse(0);
            QVERIFY(analysis);
            QCOMPARE(analysis->Frames, s.Frames);
            // A bead sums to about 1 700, the background's noise peaks to under 200.
            QVERIFY2(analysis->MinMass > 100 && analysis->MinMass < 500, qPrintable(QString::number(analysis->MinMass)));
            const Estimate& d = analysis->Figures.Diffusion;
            covered += d.Low < s.DiffusionUm2PerS && s.DiffusionUm2PerS < d.High;
            if (seed == 1) {
                const std::optional<RecordingAnalysis> alone = analyse(1);
                QCOMPARE(alone->MinMass, analysis->MinMass);
                QCOMPARE(alone->Localisations, analysis->Localisations);
                QCOMPARE(alone->Figures.Diffusion.Value, d.Value);
            }
        }
        std::printf("D's 95 %% interval held the truth in %d of %d recordings\n", covered, Recordings);
        QVERIFY2(covered >= 24, qPrintable(QString::number(covered)));
    }
    // With a minimum mass between dim fast beads and bright slow ones, halving it lets the dim
    // ones in: the choices' spread is reported, wider than D's interval, and warned of.
    void ChoicesSpreadWarned()
    {
        RenderSettings bright;
        bright.Frames = 100;
        bright.Width = 160;
        bright.Height = 160;
        bright.Beads = 12;
        bright.Photons = 3000;
        bright.DiffusionUm2PerS = 0.2;
        bright.Seed = 5;
        RenderSettings dim = bright;
        dim.Photons = 900;
        dim.DiffusionUm2PerS = 0.8;
        dim.Seed = 6;
        RecordingAnalysisSettings settings;
        settings.Locate.MinMass = 1100;
        settings.AutoSearchRange = true;
        settings.PixelSizeUm = bright.PixelSizeUm;
        settings.Tracks.FrameIntervalS = bright.FrameIntervalS;
        settings.Tracks.Replicates = 400;
        std::atomic<bool> cancelled{false};
        TwoPopulations recording(bright, dim);
        const std::optional<RecordingAnalysis> analysis =
            AnalyseRecordingFrames(recording, "beads.tif", settings, [](int64_t) {}, cancelled);
        QVERIFY(analysis);
        const TrackFigures& f = analysis->Figures;
        std::printf("D %.4f (%.4f … %.4f), choices %.4f … %.4f µm²/s\n", f.Diffusion.Value, f.Diffusion.Low,
                    f.Diffusion.High, f.Diagnostics.ChoicesLow, f.Diagnostics.ChoicesHigh);
        QVERIFY(f.Diagnostics.ChoicesLow <= f.Diffusion.Value && f.Diffusion.Value <= f.Diagnostics.ChoicesHigh);
        QVERIFY(ChoicesHalfWidth(f) > IntervalHalfWidth(f));
        const std::vector<std::string> warnings = DiffusionWarnings(f, [](Setting) { return std::string("x"); });
        QVERIFY(std::any_of(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("выбор анализа") == 0; }));
        const std::string json = TracksSummaryJson(f, RecordingSource("beads.tif", "TIFF", {}, *analysis, settings));
        QVERIFY(json.find("\"diffusion_choices_low_m2_s\": ") != std::string::npos);
        QVERIFY(json.find("выбор анализа") != std::string::npos);

        // One population alone: the choices move D within its interval, and nothing is warned.
        RenderedRecording single(bright);
        const std::optional<RecordingAnalysis> alone =
            AnalyseRecordingFrames(single, "beads.tif", settings, [](int64_t) {}, cancelled);
        QVERIFY(alone);
        std::printf("alone: choices ±%.4f, interval ±%.4f\n", ChoicesHalfWidth(alone->Figures),
                    IntervalHalfWidth(alone->Figures));
        QVERIFY(ChoicesHalfWidth(alone->Figures) < IntervalHalfWidth(alone->Figures));
    }
};

QTEST_APPLESS_MAIN(TestRecordingTruth)
#include "test_recording_truth.moc"
