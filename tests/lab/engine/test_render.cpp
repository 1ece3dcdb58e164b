// Synthetic recordings against the truth they are drawn from: spots where the true positions
// say, the camera's noise, the walk's steps with blur and drift, the same frames from a seed.

#include "lab/engine/render.h"

#include <QtTest>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace altavan;

namespace {

// Every frame and true position of a recording.
struct Rendered {
    std::vector<Frame> Frames;
    std::vector<std::vector<TruePosition>> Truth;
};

Rendered RenderAll(const RenderSettings& settings)
{
    Rendered out;
    Renderer renderer(settings);
    Frame frame;
    std::vector<TruePosition> truth;
    while (renderer.Next(frame, truth)) {
        out.Frames.push_back(frame);
        out.Truth.push_back(truth);
    }
    return out;
}

// Mean and variance of a sample, with the standard errors of both for a normal population.
struct Moments {
    double Mean = 0;
    double Variance = 0;
    double MeanError = 0;
    double VarianceError = 0;
};

Moments MomentsOf(const std::vector<double>& values)
{
    const double n = double(values.size());
    double sum = 0;
    for (const double v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    const double variance = squares / (n - 1);
    return {mean, variance, std::sqrt(variance / n), variance * std::sqrt(2 / (n - 1))};
}

} // namespace

class TestRender : public QObject {
    Q_OBJECT

private slots:
    // A bright spot's centre of brightness is the true position, with and without blur and
    // drift: catches a half-pixel shift, swapped axes, or a truth that is not the exposure's mean.
    void SpotsSitAtTheTruth_data()
    {
        QTest::addColumn<double>("exposure");
        QTest::addColumn<double>("drift");
        QTest::newRow("instantaneous") << 0.0 << 0.0;
        QTest::newRow("blurred, drifting") << 0.02 << 0.7;
    }
    void SpotsSitAtTheTruth()
    {
        QFETCH(double, exposure);
        QFETCH(double, drift);
        RenderSettings s;
        s.Beads = 3;
        s.Frames = 12;
        s.Width = 128;
        s.Height = 112;
        s.Photons = 1e5;
        s.Background = 0;
        s.ReadNoise = 0;
        s.ExposureS = exposure;
        s.DriftPxPerFrame = drift;
        s.Seed = 7;
        const Rendered r = RenderAll(s);
        QCOMPARE(r.Frames.size(), size_t(12));
        int checked = 0;
        for (size_t f = 0; f < r.Frames.size(); ++f) {
            const Frame& frame = r.Frames[f];
            QCOMPARE(frame.Index, int64_t(f));
            for (const TruePosition& t : r.Truth[f]) {
                const int cx = int(std::lround(t.X)), cy = int(std::lround(t.Y));
                constexpr int Half = 9;
                if (cx < Half || cy < Half || cx >= s.Width - Half || cy >= s.Height - Half)
                    continue;
                // Another spot reaching into the window would shift the centre.
                bool alone = true;
                for (const TruePosition& other : r.Truth[f])
                    alone = alone && (other.Bead == t.Bead || std::hypot(other.X - t.X, other.Y - t.Y) > 2 * Half + 8);
                if (!alone)
                    continue;
                double sum = 0, sx = 0, sy = 0;
                for (int y = cy - Half; y <= cy + Half; ++y)
                    for (int x = cx - Half; x <= cx + Half; ++x) {
                        const double v = frame.Pixels[size_t(y) * size_t(frame.Width) + size_t(x)];
                        sum += v;
                        sx += v * x;
                        sy += v * y;
                    }
                QVERIFY2(std::fabs(sum / s.Photons - 1) < 0.02, qPrintable(QString::number(sum)));
                QVERIFY2(std::fabs(sx / sum - t.X) < 0.03, qPrintable(QString("%1 vs %2").arg(sx / sum).arg(t.X)));
                QVERIFY2(std::fabs(sy / sum - t.Y) < 0.03, qPrintable(QString("%1 vs %2").arg(sy / sum).arg(t.Y)));
                ++checked;
            }
        }
        QVERIFY(checked >= 18);
    }

    // Without beads each pixel is Poisson background plus Gaussian read noise: mean b and
    // variance b + r² (+ 1/12 from rounding), on both sides of the Poisson draw's two methods.
    void BackgroundNoise_data()
    {
        QTest::addColumn<double>("background");
        QTest::addColumn<double>("readNoise");
        QTest::newRow("dim, no read noise") << 3.0 << 0.0;
        QTest::newRow("moderate") << 50.0 << 3.0;
        QTest::newRow("bright") << 2000.0 << 0.0;
    }
    void BackgroundNoise()
    {
        QFETCH(double, background);
        QFETCH(double, readNoise);
        RenderSettings s;
        s.Beads = 0;
        s.Frames = 3;
        s.Width = 128;
        s.Height = 128;
        s.Background = background;
        s.ReadNoise = readNoise;
        s.Seed = 11;
        const Rendered r = RenderAll(s);
        std::vector<double> values;
        for (const Frame& frame : r.Frames)
            values.insert(values.end(), frame.Pixels.begin(), frame.Pixels.end());
        const Moments m = MomentsOf(values);
        const double variance = background + readNoise * readNoise + (readNoise > 0 ? 1.0 / 12 : 0);
        QVERIFY2(std::fabs(m.Mean - background) < 5 * m.MeanError, qPrintable(QString::number(m.Mean)));
        QVERIFY2(std::fabs(m.Variance - variance) < 5 * m.VarianceError, qPrintable(QString::number(m.Variance)));
    }

    // The true positions' steps per axis: mean the drift along x and 0 along y, variance 2DΔt
    // for instantaneous frames and 2D(Δt − t_E/3) for positions averaged over an exposure.
    void WalkStepsMatchDiffusion_data()
    {
        QTest::addColumn<double>("exposure");
        QTest::addColumn<double>("drift");
        QTest::newRow("instantaneous") << 0.0 << 0.0;
        QTest::newRow("full exposure, drift") << 0.02 << 0.4;
    }
    void WalkStepsMatchDiffusion()
    {
        QFETCH(double, exposure);
        QFETCH(double, drift);
        RenderSettings s;
        s.Beads = 400;
        s.Frames = 30;
        s.Width = 64;
        s.Height = 64;
        s.DiffusionUm2PerS = 0.5;
        s.ExposureS = exposure;
        s.DriftPxPerFrame = drift;
        s.Seed = 3;
        const Rendered r = RenderAll(s);
        std::vector<double> dx, dy;
        for (size_t f = 1; f < r.Truth.size(); ++f)
            for (size_t b = 0; b < r.Truth[f].size(); ++b) {
                dx.push_back(r.Truth[f][b].X - r.Truth[f - 1][b].X);
                dy.push_back(r.Truth[f][b].Y - r.Truth[f - 1][b].Y);
            }
        const double px2 = s.PixelSizeUm * s.PixelSizeUm;
        const double variance = 2 * s.DiffusionUm2PerS * (s.FrameIntervalS - exposure / 3) / px2;
        const Moments mx = MomentsOf(dx), my = MomentsOf(dy);
        QVERIFY2(std::fabs(mx.Mean - drift) < 5 * mx.MeanError, qPrintable(QString::number(mx.Mean)));
        QVERIFY2(std::fabs(my.Mean) < 5 * my.MeanError, qPrintable(QString::number(my.Mean)));
        for (const Moments& m : {mx, my})
            QVERIFY2(std::fabs(m.Variance - variance) < 5 * m.VarianceError,
                     qPrintable(QString("%1 vs %2").arg(m.Variance).arg(variance)));
    }

    // A seed gives the same frames and truth bit for bit; another seed other ones. Eight bits
    // saturate at 255.
    void SeededAndClipped()
    {
        RenderSettings s;
        s.Beads = 5;
        s.Frames = 4;
        s.Width = 40;
        s.Height = 30;
        s.BitDepth = 8;
        s.Photons = 50000;
        const Rendered a = RenderAll(s), b = RenderAll(s);
        s.Seed = 2;
        const Rendered c = RenderAll(s);
        bool truthSame = true, pixelsSame = true;
        uint16_t brightest = 0;
        for (size_t f = 0; f < a.Frames.size(); ++f) {
            QCOMPARE(a.Frames[f].BitDepth, 8);
            QVERIFY(a.Frames[f].Pixels == b.Frames[f].Pixels);
            pixelsSame = pixelsSame && a.Frames[f].Pixels == c.Frames[f].Pixels;
            for (size_t i = 0; i < a.Truth[f].size(); ++i) {
                QCOMPARE(a.Truth[f][i].X, b.Truth[f][i].X);
                truthSame = truthSame && a.Truth[f][i].X == c.Truth[f][i].X;
            }
            for (const uint16_t v : a.Frames[f].Pixels)
                brightest = std::max(brightest, v);
        }
        QVERIFY(!truthSame);
        QVERIFY(!pixelsSame);
        QCOMPARE(brightest, uint16_t(255));
    }

    // Settings it cannot render are refused.
    // A dark bead's photons are taken from the background, each as a bright one would add them,
    // and the halo is a ring of its share of the middle's brightness 2,5 spot widths out: the
    // mean over many frames of one unmoving bead against the expected counts.
    void DarkBeadAndHalo_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("halo");
        QTest::newRow("bright") << false << 0.0;
        QTest::newRow("dark") << true << 0.0;
        QTest::newRow("dark, halo 1,5") << true << 1.5;
        QTest::newRow("bright, halo 0,5") << false << 0.5;
    }
    void DarkBeadAndHalo()
    {
        QFETCH(bool, dark);
        QFETCH(double, halo);
        RenderSettings s;
        s.Beads = 1;
        s.Frames = 400;
        s.Width = 41;
        s.Height = 41;
        s.DiffusionUm2PerS = 0;
        s.ReadNoise = 0;
        s.Background = 1000;
        s.Photons = 3000;
        s.Dark = dark;
        s.Halo = halo;
        const Rendered rendered = RenderAll(s);
        const TruePosition bead = rendered.Truth[0][0];
        // The mean count of the pixel nearest to a point `r` spot widths right of the bead.
        const auto mean = [&](double r) {
            const int x = int(std::lround(bead.X + r * s.SpotWidthPx)), y = int(std::lround(bead.Y));
            double sum = 0;
            for (const Frame& frame : rendered.Frames)
                sum += frame.Pixels[std::size_t(y) * std::size_t(s.Width) + std::size_t(x)];
            return sum / double(rendered.Frames.size());
        };
        // The bead's middle, as deep or as high as a bright one's; near the ring's radius its
        // brightness.
        const double peak = s.Photons / (2 * M_PI * s.SpotWidthPx * s.SpotWidthPx);
        const double middle = mean(0) - s.Background;
        QVERIFY2(dark ? middle < -0.5 * peak : middle > 0.5 * peak, qPrintable(QString::number(middle)));
        const double ring = mean(2.5) - s.Background;
        QVERIFY2(std::fabs(ring - halo * peak) < 0.35 * peak + 10, qPrintable(QString::number(ring)));
    }

    void RefusesBadSettings_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("no frames") << 0;
        QTest::newRow("empty frame") << 1;
        QTest::newRow("exposure beyond the interval") << 2;
        QTest::newRow("zero spot width") << 3;
        QTest::newRow("12 bits") << 4;
        QTest::newRow("negative diffusion") << 5;
        QTest::newRow("negative halo") << 6;
    }
    void RefusesBadSettings()
    {
        QFETCH(int, which);
        RenderSettings s;
        switch (which) {
        case 0: s.Frames = 0; break;
        case 1: s.Width = 0; break;
        case 2: s.ExposureS = s.FrameIntervalS * 1.01; break;
        case 3: s.SpotWidthPx = 0; break;
        case 4: s.BitDepth = 12; break;
        case 5: s.DiffusionUm2PerS = -1; break;
        default: s.Halo = -0.1; break;
        }
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Renderer{s});
    }
};

QTEST_APPLESS_MAIN(TestRender)
#include "test_render.moc"
