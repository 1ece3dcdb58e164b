// The estimates from tracks against synthetic tracks whose truth is known: the interval's
// coverage, σ recovered, drift removed without bias, gaps splitting tracks; and the drift's and
// the covariance estimator's steps on tracks small enough to work out by hand.

#include "lab/engine/track_steps.h"
#include "lab/engine/tracks.h"
#include "lab/support/synthetic_tracks.h"

#include <QtTest>

#include <cmath>
#include <vector>

using namespace altavan;

namespace {

// Mean and standard error of the mean.
struct MeanError {
    double Mean = 0;
    double Error = 0;
};

MeanError Average(const std::vector<double>& values)
{
    double sum = 0, squares = 0;
    for (const double v : values) {
        sum += v;
    }
    const double mean = sum / double(values.size());
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return {mean, std::sqrt(squares / double(values.size() - 1) / double(values.size()))};
}

// The tracks the rule leaves out of a set, found as AnalyseTracks finds them.
LeftOutTracks LeftOutOf(const std::vector<Track>& tracks)
{
    const std::vector<TrackPiece> pieces = SplitIntoPieces(tracks);
    const FrameSteps steps = EnsembleSteps(pieces);
    const DriftFactors factors(steps, true);
    return FindLeftOut(SquaresByTrack(SubtractDrift(pieces, steps), factors, tracks.size()));
}

// The settings matching a synthetic set.
TrackSettings SettingsOf(const SyntheticTracks& s)
{
    TrackSettings settings;
    settings.FrameIntervalS = s.FrameInterval;
    settings.ExposureS = s.Exposure;
    settings.Replicates = 1000;
    return settings;
}

} // namespace

class TestTracks : public QObject {
    Q_OBJECT

private slots:
    // Localisation error, full-frame blur, drift and gaps all on: the 95 % bootstrap interval of D
    // covers the true D in 90–99 of 100 sets of about 3000 displacements; D̂ and σ̂² are unbiased,
    // and k's interval follows D's.
    void IntervalCoversTrueDiffusion()
    {
        SyntheticTracks s;
        s.DriftX = 0.05;
        s.DriftY = -0.03;
        s.DriftSpread = 0.02;
        s.GapChance = 0.02;
        TrackSettings settings = SettingsOf(s);
        settings.TemperatureK = 293;
        settings.ViscosityPaS = 1e-3;
        settings.RadiusUm = 0.5;
        int covered = 0;
        int fitCovered = 0;
        std::vector<double> diffusions, errorSquares;
        for (uint64_t set = 0; set < 100; ++set) {
            settings.Seed = 1000 + set;
            const TrackFigures f = AnalyseTracks(MakeTracks(s, set + 1), settings);
            QVERIFY(f.Displacements > 2000 && f.Displacements < 5000);
            covered += f.Diffusion.Low <= s.Diffusion && s.Diffusion <= f.Diffusion.High;
            fitCovered += f.DiffusionMsdFit.Low <= s.Diffusion && s.Diffusion <= f.DiffusionMsdFit.High;
            diffusions.push_back(f.Diffusion.Value);
            errorSquares.push_back(f.LocalisationError.Value * f.LocalisationError.Value);
            const double scale = 6 * M_PI * 1e-3 * 0.5e-6 * 1e-12 / 293;
            QCOMPARE_LE(std::fabs(f.Boltzmann.Low / (f.Diffusion.Low * scale) - 1), 1e-12);
            QCOMPARE_LE(std::fabs(f.Avogadro.High * f.Boltzmann.Low / 8.314 - 1), 1e-12);
        }
        qInfo("D covered in %d of 100 sets, by the MSD fit's interval in %d", covered, fitCovered);
        QVERIFY2(covered >= 90 && covered <= 99, qPrintable(QString::number(covered)));
        const MeanError d = Average(diffusions);
        const MeanError e = Average(errorSquares);
        qInfo("mean D = %.5f ± %.5f (true %.5f), mean σ² = %.6f ± %.6f (true %.6f)", d.Mean, d.Error, s.Diffusion,
              e.Mean, e.Error, s.LocalisationError * s.LocalisationError);
        QVERIFY(std::fabs(d.Mean - s.Diffusion) < 3 * d.Error);
        QVERIFY(std::fabs(e.Mean - s.LocalisationError * s.LocalisationError) < 3 * e.Error);
        // σ itself within 10 % in most sets, not only on average.
        QVERIFY(e.Error < 0.05 * e.Mean);
    }

    // σ̂ recovers the localisation error across its range, and with exposure shorter than Δt
    // (the blur coefficient R = t_E/(6Δt) enters σ̂ only).
    void LocalisationErrorRecovered_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("exposure");
        QTest::newRow("none, full exposure") << 0.0 << 0.1;
        QTest::newRow("small, half exposure") << 0.03 << 0.05;
        QTest::newRow("large, full exposure") << 0.15 << 0.1;
        QTest::newRow("large, instant") << 0.15 << 0.0;
    }
    void LocalisationErrorRecovered()
    {
        QFETCH(double, sigma);
        QFETCH(double, exposure);
        SyntheticTracks s;
        s.LocalisationError = sigma;
        s.Exposure = exposure;
        s.Tracks = 60;
        std::vector<double> squares, diffusions;
        for (uint64_t set = 0; set < 20; ++set) {
            const TrackFigures f = AnalyseTracks(MakeTracks(s, 500 + set), SettingsOf(s));
            squares.push_back(f.LocalisationError.Value * f.LocalisationError.Value);
            diffusions.push_back(f.Diffusion.Value);
        }
        const MeanError e = Average(squares);
        const MeanError d = Average(diffusions);
        qInfo("σ² = %.6f ± %.6f (true %.6f), D = %.4f ± %.4f", e.Mean, e.Error, sigma * sigma, d.Mean, d.Error);
        // σ̂ is clipped at zero, so with none the mean lies a little above it.
        QVERIFY(std::fabs(e.Mean - sigma * sigma) < 3 * e.Error + (sigma == 0 ? 3 * e.Error : 0));
        QVERIFY(std::fabs(d.Mean - s.Diffusion) < 3 * d.Error);
    }

    // Three beads in view and a strong drift: subtracting the ensemble's mean displacement takes
    // a third of each one's variance, which the estimate gives back; left in, the drift inflates D.
    void DriftRemovedWithoutBias()
    {
        SyntheticTracks s;
        s.Tracks = 3;
        s.ShortestTrack = 400;
        s.LongestTrack = 400;
        s.StartSpread = 0;
        s.DriftX = 0.3;
        s.DriftY = 0.2;
        s.DriftSpread = 0.1;
        std::vector<double> removed, kept, drift;
        TrackSettings settings = SettingsOf(s);
        for (uint64_t set = 0; set < 60; ++set) {
            const std::vector<Track> tracks = MakeTracks(s, 900 + set);
            settings.RemoveDrift = true;
            const TrackFigures f = AnalyseTracks(tracks, settings);
            removed.push_back(f.Diffusion.Value);
            // The true drift over the recording is the beads' common displacement; its estimate is
            // off by the mean of three beads' own motion, √(2·DΔt·399/3) per axis.
            drift.push_back(f.DriftXUm);
            settings.RemoveDrift = false;
            kept.push_back(AnalyseTracks(tracks, settings).Diffusion.Value);
        }
        const MeanError r = Average(removed);
        const MeanError k = Average(kept);
        qInfo("D with the drift removed %.4f ± %.4f, kept %.4f ± %.4f (true %.4f)", r.Mean, r.Error, k.Mean, k.Error,
              s.Diffusion);
        QVERIFY(std::fabs(r.Mean - s.Diffusion) < 3 * r.Error);
        QVERIFY(k.Mean > s.Diffusion + 10 * k.Error);
        // The drift's x: 0.3 µm a frame over 399 frames, plus a random walk of spread 0.1 a frame.
        const MeanError x = Average(drift);
        QVERIFY(std::fabs(x.Mean - 0.3 * 399) < 3 * x.Error + 1e-9);
    }

    // A gap splits a track: a jump across a missed frame is no displacement, so a track with one
    // gives the same figures as its two pieces given as tracks of their own.
    void GapSplitsTrack()
    {
        SyntheticTracks s;
        s.Tracks = 12;
        std::vector<Track> tracks = MakeTracks(s, 77);
        std::vector<Track> split = tracks;
        Track& whole = tracks[0];
        Track tail{"tail", {}};
        const std::size_t middle = whole.Points.size() / 2;
        for (std::size_t i = middle; i < whole.Points.size(); ++i) {
            whole.Points[i].Frame += 1;
            whole.Points[i].XUm += 100;
            tail.Points.push_back(whole.Points[i]);
        }
        split[0].Points.resize(middle);
        split.push_back(tail);
        TrackSettings settings = SettingsOf(s);
        settings.RemoveDrift = false;
        const TrackFigures joined = AnalyseTracks(tracks, settings);
        const TrackFigures apart = AnalyseTracks(split, settings);
        QCOMPARE(joined.Pieces, apart.Pieces);
        QCOMPARE(joined.Displacements, apart.Displacements);
        QVERIFY(std::fabs(joined.Diffusion.Value / apart.Diffusion.Value - 1) < 1e-12);
        QVERIFY(std::fabs(joined.Diffusion.Value / s.Diffusion - 1) < 0.3);
    }

    // Three beads, every displacement a sum of binary fractions so that the arithmetic is exact:
    // the beads' own displacements sum to zero in each frame, and a drift of (0.125, −0.375) a
    // frame is added to all. Its removal gives the own displacements back exactly; the drift over
    // the three frames is 3 × the drift; the factors follow from 2, 3 and 2 beads in the frames.
    void DriftStepsByHand()
    {
        const double driftX = 0.125, driftY = -0.375;
        // Own displacements per bead and frame (x, y); bead C moves from frame 1 to 2 only, and a
        // position of its own at frame 5 is no displacement.
        const std::vector<std::vector<std::pair<double, double>>> own = {
            {{0.5, 0.25}, {1, 0}, {-0.25, 0.75}},
            {{-0.5, -0.25}, {-0.5, 0.5}, {0.25, -0.75}},
            {{-0.5, -0.5}},
        };
        const std::vector<int64_t> first = {0, 0, 1};
        std::vector<Track> tracks;
        for (std::size_t b = 0; b < own.size(); ++b) {
            Track track{std::to_string(b), {{first[b], 1, 2}}};
            for (const auto& [dx, dy] : own[b]) {
                const TrackPoint& last = track.Points.back();
                track.Points.push_back({last.Frame + 1, last.XUm + dx + driftX, last.YUm + dy + driftY});
            }
            tracks.push_back(track);
        }
        tracks[2].Points.push_back({5, 9, 9});

        const std::vector<TrackPiece> pieces = SplitIntoPieces(tracks);
        QCOMPARE(pieces.size(), std::size_t(3));
        QCOMPARE(DisplacementCount(pieces), int64_t(7));
        const FrameSteps steps = EnsembleSteps(pieces);
        QCOMPARE(steps.size(), std::size_t(3));
        QCOMPARE(steps.at(1).Count, int64_t(3));
        QCOMPARE(steps.at(1).Continuing, int64_t(2));
        const EnsembleDrift drift = DriftOver(steps);
        QCOMPARE(drift.XUm, 3 * driftX);
        QCOMPARE(drift.YUm, 3 * driftY);
        const std::vector<TrackPiece> removed = SubtractDrift(pieces, steps);
        for (std::size_t b = 0; b < own.size(); ++b) {
            QCOMPARE(removed[b].Track, b);
            QCOMPARE(removed[b].Dx.size(), own[b].size());
            for (std::size_t k = 0; k < own[b].size(); ++k) {
                QCOMPARE(removed[b].Dx[k], own[b][k].first);
                QCOMPARE(removed[b].Dy[k], own[b][k].second);
            }
        }

        // (N − 1)/N of the variance; of the covariance 1 − 1/N_f − 1/N_{f+1} + M/(N_f·N_{f+1}).
        const DriftFactors factors(steps, true);
        QCOMPARE(factors.Variance(0), 0.5);
        QVERIFY(std::fabs(factors.Variance(1) - 2.0 / 3) < 1e-15);
        QVERIFY(std::fabs(factors.Covariance(0) - (1 - 1.0 / 2 - 1.0 / 3 + 2.0 / 6)) < 1e-15);
        QVERIFY(std::fabs(factors.Covariance(1) - (1 - 1.0 / 3 - 1.0 / 2 + 2.0 / 6)) < 1e-15);
        const DriftFactors kept(steps, false);
        QCOMPARE(kept.Variance(1), 1.0);
        QCOMPARE(kept.Covariance(1), 1.0);
    }

    // The covariance estimator on one piece, Δx = (1, −1, 2), Δy = (0, 1, 1): ⟨Δ²⟩ = 8/6 and
    // ⟨ΔₙΔₙ₊₁⟩ = −2/4 over both axes, so D̂ = ⟨Δ²⟩/(2Δt) + ⟨ΔₙΔₙ₊₁⟩/Δt and
    // σ̂² = R⟨Δ²⟩ + (2R − 1)⟨ΔₙΔₙ₊₁⟩; a single displacement has no product and gives nothing.
    void CveByHand_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("diffusion");
        QTest::addColumn<double>("errorSquare");
        QTest::newRow("Δt 1, instant") << 1.0 << 0.0 << 1.0 / 6 << 0.5;
        QTest::newRow("Δt 0.5, instant") << 0.5 << 0.0 << 1.0 / 3 << 0.5;
        QTest::newRow("Δt 1, full exposure") << 1.0 << 1.0 / 6 << 1.0 / 6 << 5.0 / 9;
    }
    void CveByHand()
    {
        QFETCH(double, interval);
        QFETCH(double, blur);
        QFETCH(double, diffusion);
        QFETCH(double, errorSquare);
        const FrameSteps none;
        const DriftFactors factors(none, false);
        const std::optional<DiffusionEstimate> estimate =
            PieceCve({0, 0, {1, -1, 2}, {0, 1, 1}}, factors, interval, blur);
        QVERIFY(estimate);
        QVERIFY(std::fabs(estimate->Diffusion - diffusion) < 1e-15);
        QVERIFY(std::fabs(estimate->ErrorSquare - errorSquare) < 1e-15);
        QVERIFY(!PieceCve({0, 0, {1}, {1}}, factors, interval, blur));
    }

    // P(χ² ≤ x) against its closed forms for 1, 2 and 4 degrees of freedom, below and above the
    // mean (the series and the continued fraction), and deep in the lower tail.
    void ChiSquareTail_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("tail");
        for (const double x : {0.01, 0.5, 3.0, 12.0}) {
            QTest::addRow("k 1, x %g", x) << 1.0 << x << std::erf(std::sqrt(x / 2));
            QTest::addRow("k 2, x %g", x) << 2.0 << x << -std::expm1(-x / 2);
            QTest::addRow("k 4, x %g", x) << 4.0 << x << 1 - std::exp(-x / 2) * (1 + x / 2);
        }
        // k = 40 at x = 4: e^(−2)·2^20/20!·Σ 2^n/(21·22·…·(20 + n)), the sum 1,104717149 (6,44·10⁻¹⁴).
        QTest::newRow("k 40, deep tail") << 40.0 << 4.0
                                         << std::exp(-2.0 + 20 * std::log(2.0) - std::lgamma(21.0)) * 1.104717149422935;
    }
    void ChiSquareTail()
    {
        QFETCH(double, degrees);
        QFETCH(double, x);
        QFETCH(double, tail);
        const double found = ChiSquareLowerTail(degrees, x);
        QVERIFY2(std::fabs(found / tail - 1) < 1e-6, qPrintable(QString("%1 vs %2").arg(found, 0, 'g', 12).arg(tail, 0, 'g', 12)));
    }

    // A fifth of the beads stuck to the glass (no motion, only the localisation noise): each of
    // them found and left out, D unbiased over ten sets; kept, they drag D a fifth down.
    void StuckBeadsLeftOut()
    {
        SyntheticTracks s;
        TrackSettings settings = SettingsOf(s);
        settings.Replicates = 200;
        std::vector<double> leftOut, kept;
        for (uint64_t set = 0; set < 10; ++set) {
            const std::vector<Track> tracks = WithStuckBeads(MakeTracks(s, 300 + set), s.LocalisationError, 5, set);
            settings.LeaveOutStuck = true;
            const TrackFigures f = AnalyseTracks(tracks, settings);
            QCOMPARE(f.StuckTracks, int64_t(6));
            QCOMPARE(f.ShortTracks, int64_t(0));
            QVERIFY(f.StuckLeftOut);
            QCOMPARE(f.UsedTracks, int64_t(24));
            QCOMPARE(f.Tracks, int64_t(30));
            leftOut.push_back(f.Diffusion.Value);
            const LeftOutTracks left = LeftOutOf(tracks);
            for (std::size_t t = 0; t < tracks.size(); ++t)
                QCOMPARE(bool(left.Stuck[t]), t % 5 == 0);
            settings.LeaveOutStuck = false;
            const TrackFigures all = AnalyseTracks(tracks, settings);
            QCOMPARE(all.StuckTracks, int64_t(6));
            QVERIFY(!all.StuckLeftOut);
            QCOMPARE(all.UsedTracks, int64_t(30));
            kept.push_back(all.Diffusion.Value);
        }
        const MeanError out = Average(leftOut);
        const MeanError in = Average(kept);
        qInfo("D with the stuck beads left out %.4f ± %.4f, kept %.4f ± %.4f (true %.4f)", out.Mean, out.Error, in.Mean,
              in.Error, s.Diffusion);
        QVERIFY(std::fabs(out.Mean - s.Diffusion) < 3 * out.Error);
        QVERIFY(in.Mean < 0.9 * s.Diffusion);
    }

    // Brownian beads alone, 50 seeded sets of 30 tracks with gaps: at most one track in all is
    // taken for stuck, with the localisation error small and with it as large as the steps (the
    // neighbouring steps then correlate by nearly −1/2).
    void BrownianBeadsNotStuck_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::newRow("small error") << 0.05;
        QTest::newRow("error as large as the steps") << 0.3;
    }
    void BrownianBeadsNotStuck()
    {
        QFETCH(double, sigma);
        SyntheticTracks s;
        s.LocalisationError = sigma;
        s.ShortestTrack = 3;
        s.LongestTrack = 120;
        s.GapChance = 0.05;
        s.SubSteps = 8;
        int64_t stuck = 0, tracks = 0, shorts = 0;
        for (uint64_t set = 0; set < 50; ++set) {
            const std::vector<Track> given = MakeTracks(s, 7000 + set);
            const LeftOutTracks left = LeftOutOf(given);
            stuck += left.StuckCount;
            tracks += int64_t(given.size());
            shorts += left.ShortCount;
        }
        qInfo("taken for stuck: %lld of %lld tracks (%lld short)", static_cast<long long>(stuck),
              static_cast<long long>(tracks), static_cast<long long>(shorts));
        QVERIFY(stuck <= 1);
        QVERIFY(shorts > 0);
    }

    // Only short tracks (under five displacements): the rule would leave none, so it leaves out
    // none and says so; the figures are those of all the tracks kept.
    void NoneLeftOutWhenNoneWouldRemain()
    {
        SyntheticTracks s;
        s.ShortestTrack = 4;
        s.LongestTrack = 5;
        const std::vector<Track> tracks = MakeTracks(s, 8);
        TrackSettings settings = SettingsOf(s);
        const TrackFigures f = AnalyseTracks(tracks, settings);
        QCOMPARE(f.ShortTracks, int64_t(30));
        QVERIFY(!f.StuckLeftOut);
        settings.LeaveOutStuck = false;
        const TrackFigures all = AnalyseTracks(tracks, settings);
        QCOMPARE(f.UsedTracks, all.UsedTracks);
        QCOMPARE(f.Diffusion.Value, all.Diffusion.Value);
    }

    // Tracks with no two displacements in a row give nothing to estimate from.
    void NothingToEstimate()
    {
        const std::vector<Track> tracks = {{"1", {{0, 0, 0}, {1, 1, 1}, {3, 2, 2}}}, {"2", {{5, 0, 0}}}};
        TrackSettings settings;
        settings.FrameIntervalS = 1;
        settings.ExposureS = 1;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AnalyseTracks(tracks, settings));
    }
};

QTEST_APPLESS_MAIN(TestTracks)
#include "test_tracks.moc"
