// k and N_A with their whole uncertainty: water's viscosity against the tables, no figure that
// cannot be (D̂ ≤ 0, a lower bound at or below 0), the intervals of few tracks from the steps,
// and the tolerances of T, a and η inside k's interval.

#include "lab/engine/physics.h"
#include "lab/engine/track_steps.h"
#include "lab/engine/tracks.h"
#include "lab/support/synthetic_tracks.h"

#include <QtTest>

#include <cmath>
#include <vector>

using namespace altavan;

namespace {

TrackSettings SettingsOf(const SyntheticTracks& s)
{
    TrackSettings settings;
    settings.FrameIntervalS = s.FrameInterval;
    settings.ExposureS = s.Exposure;
    settings.Replicates = 1000;
    settings.TemperatureK = 293;
    settings.ViscosityPaS = 1e-3;
    settings.RadiusUm = 0.5;
    return settings;
}

} // namespace

class TestTrackBudget : public QObject {
    Q_OBJECT

private slots:
    // The correlation against published values across 0–100 °C, to 0.2 %.
    void WaterViscosity_data()
    {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<double>("milliPascalSeconds");
        const std::pair<double, double> table[] = {{0, 1.7914},  {10, 1.307},  {20, 1.0016}, {25, 0.8900},
                                                   {40, 0.6527}, {50, 0.547},  {70, 0.4044}, {90, 0.3150},
                                                   {100, 0.2822}};
        for (const auto& [t, eta] : table) {
            QTest::addRow("%g °C", t) << t << eta;
        }
    }
    void WaterViscosity()
    {
        QFETCH(double, celsius);
        QFETCH(double, milliPascalSeconds);
        const double eta = physics::WaterViscosity(273.15 + celsius) * 1e3;
        QVERIFY2(std::fabs(eta / milliPascalSeconds - 1) < 0.002, qPrintable(QString::number(eta, 'g', 6)));
    }

    // Beads linked falsely, frame by frame to another bead: D̂ ≤ 0, so no D, k or N_A at all, and
    // the steps' correlation tells why.
    void NoDiffusionFromFalseLinks()
    {
        SyntheticTracks s;
        const TrackFigures f = AnalyseTracks(FalselyLinked(12, 60, 3), SettingsOf(s));
        QVERIFY(f.NoDiffusion);
        QVERIFY(f.RawDiffusion < 0);
        QVERIFY(f.StepCorrelation < -0.5);
        for (const Estimate* e : {&f.Diffusion, &f.Boltzmann, &f.Avogadro}) {
            QVERIFY(std::isnan(e->Value) && std::isnan(e->Low) && std::isnan(e->High));
        }
    }

    // D̂ > 0 whose interval reaches 0 (beads barely moving against their noise, few short tracks):
    // D and k bounded above only, N_A = R/k̂ bounded below only.
    void LowerBoundAtZero()
    {
        SyntheticTracks s;
        s.Diffusion = 0.002;
        s.LocalisationError = 0.05;
        s.Tracks = 3;
        s.ShortestTrack = 15;
        s.LongestTrack = 20;
        s.StartSpread = 3;
        int found = 0;
        for (uint64_t seed = 1; seed < 60; ++seed) {
            const TrackFigures f = AnalyseTracks(MakeTracks(s, seed), SettingsOf(s));
            if (f.NoDiffusion) {
                QVERIFY(std::isnan(f.Boltzmann.Value));
                continue;
            }
            QVERIFY(f.Diffusion.Value > 0 && f.Boltzmann.Value > 0 && f.Avogadro.Value > 0);
            if (std::isfinite(f.Diffusion.Low)) {
                // k's draws take T, a and η besides: its bound may reach 0 where D's just does not.
                QVERIFY(f.Diffusion.Low > 0);
                QVERIFY(std::isnan(f.Boltzmann.Low) ? std::isnan(f.Avogadro.High)
                                                    : f.Boltzmann.Low > 0 && f.Avogadro.High > 0);
                continue;
            }
            ++found;
            QVERIFY(std::isnan(f.Boltzmann.Low));
            QVERIFY(f.Boltzmann.High > f.Boltzmann.Value);
            QCOMPARE(f.Avogadro.Low, physics::Avogadro(f.Boltzmann.High));
            QVERIFY(std::isnan(f.Avogadro.High));
        }
        QVERIFY(found > 5);
    }

    // Two tracks over the same frames are mirror images after the drift's subtraction: the
    // bootstrap's replicates would all be the same; the interval comes from the steps and has width.
    void TwoTracksOverTheSameFrames()
    {
        SyntheticTracks s;
        s.Tracks = 2;
        s.StartSpread = 0;
        s.ShortestTrack = s.LongestTrack = 200;
        const TrackFigures f = AnalyseTracks(MakeTracks(s, 7), SettingsOf(s));
        QVERIFY(f.FewTracks);
        QVERIFY(f.DiffusionInterval == IntervalSource::Steps);
        QVERIFY(f.Diffusion.Low < f.Diffusion.Value && f.Diffusion.Value < f.Diffusion.High);
        QVERIFY(f.Boltzmann.Low < f.Boltzmann.High);
    }

    // Without the exposure, σ̂ at both limits: instantaneous frames give the truth for
    // instantaneous frames, exposure over the frame for full-frame blur.
    void LocalisationErrorAtBothLimits_data()
    {
        QTest::addColumn<double>("exposure");
        QTest::newRow("instantaneous") << 0.0;
        QTest::newRow("whole frame") << 0.1;
    }
    void LocalisationErrorAtBothLimits()
    {
        QFETCH(double, exposure);
        SyntheticTracks s;
        s.Exposure = exposure;
        s.LocalisationError = 0.03;
        s.Tracks = 60;
        TrackSettings settings = SettingsOf(s);
        settings.ExposureS = settings.FrameIntervalS;
        settings.ExposureKnown = false;
        const TrackFigures f = AnalyseTracks(MakeTracks(s, 11), settings);
        const double seen = exposure == 0 ? f.LocalisationErrorExposure0 : f.LocalisationErrorExposureFrame;
        QVERIFY2(std::fabs(seen / 0.03 - 1) < 0.15, qPrintable(QString::number(seen)));
        QVERIFY(f.LocalisationErrorExposure0 < f.LocalisationErrorExposureFrame);
        settings.ExposureKnown = true;
        QVERIFY(std::isnan(AnalyseTracks(MakeTracks(s, 11), settings).LocalisationErrorExposure0));
    }

    // Each tolerance's share of k's uncertainty is 0.95 of its relative size (k ∝ a·η/T), water's
    // viscosity comes through T (its share then far above T's alone), and the tolerances widen
    // k's interval, not D's.
    void BudgetShares()
    {
        SyntheticTracks s;
        TrackSettings settings = SettingsOf(s);
        const TrackFigures plain = AnalyseTracks(MakeTracks(s, 5), settings);
        settings.TemperatureToleranceK = 1;
        settings.RadiusToleranceUm = 0.025;
        settings.ViscosityTolerancePaS = 2e-5;
        const TrackFigures f = AnalyseTracks(MakeTracks(s, 5), settings);
        QCOMPARE(f.Diffusion.Low, plain.Diffusion.Low);
        QVERIFY(std::fabs(f.Budget.Radius - 0.95 * 0.05) < 1e-12);
        QVERIFY(std::fabs(f.Budget.Viscosity - 0.95 * 0.02) < 1e-12);
        QVERIFY(std::fabs(f.Budget.Temperature - 0.95 / 293) < 1e-5);
        QVERIFY(std::fabs(f.Budget.Statistics - (f.Diffusion.High - f.Diffusion.Low) / (2 * f.Diffusion.Value)) < 1e-12);
        QVERIFY(std::isnan(f.Budget.Analysis));
        QVERIFY(f.Boltzmann.High - f.Boltzmann.Low > plain.Boltzmann.High - plain.Boltzmann.Low);

        settings.ViscosityOfWater = true;
        settings.ViscosityTolerancePaS = 0;
        const TrackFigures water = AnalyseTracks(MakeTracks(s, 5), settings);
        QCOMPARE(water.ViscosityPaS, physics::WaterViscosity(293));
        QVERIFY(std::isnan(water.Budget.Viscosity));
        // η falls about 2.4 % a kelvin near room temperature, and k with it.
        QVERIFY2(water.Budget.Temperature > 0.02 && water.Budget.Temperature < 0.03,
                 qPrintable(QString::number(water.Budget.Temperature)));
    }
};

QTEST_APPLESS_MAIN(TestTrackBudget)
#include "test_track_budget.moc"
