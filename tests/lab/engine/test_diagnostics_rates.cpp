// Pure diffusion passes the three diagnostics in at least nine sets of ten (each fails at 1 %), with
// blur, localisation error, drift and gaps as in the students' recordings.

#include "lab/engine/diagnostics.h"
#include "lab/engine/tracks.h"
#include "lab/support/synthetic_tracks.h"

#include <QtTest>

using namespace altavan;

class TestDiagnosticsRates : public QObject {
    Q_OBJECT

private slots:
    void brownianPasses()
    {
        SyntheticTracks s;
        s.Tracks = 40;
        s.DriftX = 0.02;
        s.GapChance = 0.02;
        TrackSettings settings;
        settings.FrameIntervalS = s.FrameInterval;
        settings.ExposureS = s.Exposure;
        settings.Replicates = 400;
        constexpr int Seeds = 60;
        int passed = 0, alpha = 0, kurtosis = 0, perTrack = 0;
        for (int seed = 1; seed <= Seeds; ++seed) {
            const DiffusionDiagnostics d = AnalyseTracks(MakeTracks(s, uint64_t(seed) * 7919), settings).Diagnostics;
            alpha += AlphaFails(d);
            kurtosis += KurtosisFails(d);
            perTrack += PerTrackFails(d);
            passed += !AlphaFails(d) && !KurtosisFails(d) && !PerTrackFails(d);
        }
        qInfo("passed %d of %d; failed α %d, kurtosis %d, per-track %d", passed, Seeds, alpha, kurtosis, perTrack);
        QVERIFY(passed >= Seeds * 9 / 10);
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticsRates)
#include "test_diagnostics_rates.moc"
