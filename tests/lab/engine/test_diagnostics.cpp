// The diagnostics of pure diffusion: the power law's fit and the statistics on cases worked out by
// hand, and each diagnostic's warning on tracks that are not one population in pure diffusion (two
// bead sizes, stuck beads kept, sub-diffusion).

#include "lab/engine/diagnostics.h"
#include "lab/engine/tracks.h"
#include "lab/support/anomalous_tracks.h"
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
    settings.Replicates = 500;
    return settings;
}

} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT

private slots:
    // c + A·n^α recovered exactly from its own values, whatever the weights; too few lags give NaN.
    void powerLawFit()
    {
        for (const double alpha : {0.5, 1.0, 1.7}) {
            std::vector<double> msd, pairs;
            for (int n = 1; n <= 10; ++n) {
                msd.push_back(0.02 + 0.3 * std::pow(n, alpha));
                pairs.push_back(1000.0 - 37 * n);
            }
            const PowerLaw law = FitPowerLaw(msd, pairs);
            QVERIFY2(std::fabs(law.Alpha - alpha) < 1e-6, qPrintable(QString::number(law.Alpha)));
            QVERIFY(std::fabs(law.Offset - 0.02) < 1e-6);
            QVERIFY(std::fabs(law.Scale - 0.3) < 1e-6);
        }
        QVERIFY(std::isnan(FitPowerLaw({1, 2}, {10, 10}).Alpha));
    }

    // The kurtosis of a two-point distribution is −2, of a uniform grid about −1.2; the
    // Anderson–Darling statistic grows as the values leave uniform.
    void statistics()
    {
        QCOMPARE(ExcessKurtosis({-1, 1, -1, 1, -1, 1}), -2.0);
        std::vector<double> grid, spread, bunched;
        for (int i = 0; i < 1000; ++i) {
            grid.push_back(i);
            spread.push_back((i + 0.5) / 1000);
            bunched.push_back(0.5 + (i + 0.5) / 10000);
        }
        QVERIFY(std::fabs(ExcessKurtosis(grid) + 1.2) < 1e-3);
        QVERIFY(std::isnan(ExcessKurtosis({1, 2, 3})));
        QVERIFY(AndersonDarling(spread) < 0.01);
        QVERIFY(AndersonDarling(bunched) > 100);
    }

    // Each case fails the diagnostics it should, on a fixed seed, the stuck tracks kept: beads of
    // two sizes (D and D/4),
    // one bead in five stuck, sub-diffusion with α = 0.7.
    void anomalousTracksWarned()
    {
        SyntheticTracks s;
        s.Tracks = 60;
        TrackSettings settings = SettingsOf(s);

        std::vector<Track> mixture = MakeTracks(s, 11);
        SyntheticTracks slow = s;
        slow.Diffusion = s.Diffusion / 4;
        for (Track& track : MakeTracks(slow, 12)) {
            track.Id += "s";
            mixture.push_back(track);
        }
        // The rule for stuck beads takes the slow ones for stuck: kept, as --keep-stuck keeps them.
        settings.LeaveOutStuck = false;
        const DiffusionDiagnostics two = AnalyseTracks(mixture, settings).Diagnostics;
        QVERIFY2(PerTrackFails(two), qPrintable(QString::number(two.PerTrackP)));
        QVERIFY2(KurtosisFails(two), qPrintable(QString::number(two.KurtosisExcess)));

        const TrackFigures stuck = AnalyseTracks(WithStuckBeads(MakeTracks(s, 13), 0.05, 5, 14), settings);
        QVERIFY(stuck.StuckTracks > 0);
        QVERIFY2(PerTrackFails(stuck.Diagnostics), qPrintable(QString::number(stuck.Diagnostics.PerTrackP)));
        QVERIFY(KurtosisFails(stuck.Diagnostics));
        settings.LeaveOutStuck = true;

        const DiffusionDiagnostics fractional =
            AnalyseTracks(FractionalTracks(0.7, 60, 100, 0.05, 0.03, 15), settings).Diagnostics;
        QVERIFY2(AlphaFails(fractional), qPrintable(QString("α = %1 (%2 … %3)")
                                                        .arg(fractional.Alpha.Value)
                                                        .arg(fractional.Alpha.Low)
                                                        .arg(fractional.Alpha.High)));
        QVERIFY(std::fabs(fractional.Alpha.Value - 0.7) < 0.15);
    }

    // The per-track D, one a track used, and the same figures from the same seed.
    void perTrackFiguresAndSeed()
    {
        SyntheticTracks s;
        const std::vector<Track> tracks = MakeTracks(s, 21);
        const TrackFigures a = AnalyseTracks(tracks, SettingsOf(s));
        const TrackFigures b = AnalyseTracks(tracks, SettingsOf(s));
        QCOMPARE(int64_t(a.Diagnostics.PerTrackDiffusion.size()), a.UsedTracks);
        QCOMPARE(a.Diagnostics.SimulatedSets, DiagnosticSets);
        QCOMPARE(a.Diagnostics.PerTrackP, b.Diagnostics.PerTrackP);
        QCOMPARE(a.Diagnostics.Alpha.Low, b.Diagnostics.Alpha.Low);
        QCOMPARE(a.Diagnostics.KurtosisHigh, b.Diagnostics.KurtosisHigh);
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
