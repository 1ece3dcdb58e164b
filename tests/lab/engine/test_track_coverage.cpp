// The intervals' coverage over hundreds of seeded sets (slow): D's 95 % interval at 2 tracks over
// the same frames, 5, 10 and 100 tracks; k's combined interval when T, a and η are off their
// nominal values within their tolerances; and never a figure at or below 0.

#include "lab/engine/physics.h"
#include "lab/engine/tracks.h"
#include "lab/support/synthetic_tracks.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace altavan;

namespace {

constexpr int Sets = 400;

// No figure printed may be at or below 0: a NaN is no figure.
bool NonePositive(const Estimate& e)
{
    for (const double v : {e.Value, e.Low, e.High}) {
        if (!std::isnan(v) && !(v > 0)) {
            return true;
        }
    }
    return false;
}

// Beads of 60–100 frames, starting within `startSpread` frames of each other.
SyntheticTracks Beads(int tracks, int startSpread)
{
    SyntheticTracks s;
    s.Tracks = tracks;
    s.StartSpread = startSpread;
    s.ShortestTrack = 60;
    s.LongestTrack = 100;
    s.SubSteps = 10;
    return s;
}

// The settings of a set at nominal T, η and a.
TrackSettings Nominal(const SyntheticTracks& s, double temperatureK, double viscosityPaS, double radiusUm)
{
    TrackSettings settings;
    settings.FrameIntervalS = s.FrameInterval;
    settings.ExposureS = s.Exposure;
    settings.Replicates = 1000;
    settings.TemperatureK = temperatureK;
    settings.ViscosityPaS = viscosityPaS;
    settings.RadiusUm = radiusUm;
    return settings;
}

} // namespace

class TestTrackCoverage : public QObject {
    Q_OBJECT

private slots:
    void DiffusionCovered_data()
    {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("startSpread");
        QTest::newRow("2 over the same frames") << 2 << 0;
        QTest::newRow("5") << 5 << 20;
        QTest::newRow("10") << 10 << 20;
        QTest::newRow("100") << 100 << 20;
    }
    void DiffusionCovered()
    {
        QFETCH(int, tracks);
        QFETCH(int, startSpread);
        SyntheticTracks s = Beads(tracks, startSpread);
        s.DriftX = 0.02;
        TrackSettings settings = Nominal(s, 293, 1e-3, 0.5);
        int covered = 0;
        for (int set = 0; set < Sets; ++set) {
            settings.Seed = 5000 + set;
            const TrackFigures f = AnalyseTracks(MakeTracks(s, 100 + set), settings);
            QVERIFY(!NonePositive(f.Diffusion) && !NonePositive(f.Boltzmann) && !NonePositive(f.Avogadro));
            QVERIFY(f.NoDiffusion || f.Diffusion.High > f.Diffusion.Value);
            const double low = std::isnan(f.Diffusion.Low) ? 0 : f.Diffusion.Low;
            covered += low <= s.Diffusion && s.Diffusion <= f.Diffusion.High;
        }
        qInfo("%d tracks: D covered in %d of %d sets", tracks, covered, Sets);
        QVERIFY2(covered >= 0.90 * Sets, qPrintable(QString::number(covered)));
    }

    // T, a and η drawn off nominal, uniformly within their tolerances, the beads walking with the
    // true ones: k's combined interval covers the true k in 95 ± 3 % of the sets.
    void BoltzmannCoveredWithTolerances()
    {
        const double t0 = 293, a0 = 0.5, eta0 = 1e-3;
        const double dt = 2, da = 0.025, deta = 5e-5;
        std::mt19937_64 random(77);
        std::uniform_real_distribution<double> uniform(-1, 1);
        SyntheticTracks s = Beads(40, 20);
        TrackSettings settings = Nominal(s, t0, eta0, a0);
        settings.TemperatureToleranceK = dt;
        settings.RadiusToleranceUm = da;
        settings.ViscosityTolerancePaS = deta;
        int covered = 0;
        for (int set = 0; set < Sets; ++set) {
            const double t = t0 + dt * uniform(random);
            const double a = a0 + da * uniform(random);
            const double eta = eta0 + deta * uniform(random);
            s.Diffusion = physics::StokesEinsteinDiffusion(t, eta, a) * 1e12;
            settings.Seed = 9000 + set;
            const TrackFigures f = AnalyseTracks(MakeTracks(s, 300 + set), settings);
            QVERIFY(f.Boltzmann.Low > 0);
            covered += f.Boltzmann.Low <= physics::Boltzmann && physics::Boltzmann <= f.Boltzmann.High;
        }
        qInfo("k covered in %d of %d sets", covered, Sets);
        QVERIFY2(covered >= 0.92 * Sets && covered <= 0.98 * Sets, qPrintable(QString::number(covered)));
    }
};

QTEST_APPLESS_MAIN(TestTrackCoverage)
#include "test_track_coverage.moc"
