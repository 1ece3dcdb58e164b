#include "lab/engine/render.h"

#include "lab/engine/physics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace altavan {

namespace {

// Samples of the path over one exposure: enough that the blurred spot's shape is smooth.
constexpr int ExposureSubSteps = 16;
// A spot is drawn this many standard deviations around its centre; beyond, under 1e-8 of it.
constexpr double SpotReach = 6;
// The halo's ring: its radius and its Gaussian half-width in spot widths, and the samples per
// pixel side it is drawn with.
constexpr double HaloRadius = 2.5;
constexpr double HaloWidth = 0.6;
constexpr int HaloSamples = 4;

// A uniform deviate in (0, 1) from the top 53 bits of the stream's next value.
double Uniform(SeedStream& stream)
{
    return (double(stream.Next64() >> 11) + 0.5) * 0x1.0p-53;
}

void Require(bool condition, const char* message)
{
    if (!condition)
        throw std::invalid_argument(message);
}

} // namespace

int64_t PoissonCount(double mean, SeedStream& stream)
{
    if (mean <= 0)
        return 0;
    if (mean < 10) {
        // Multiplying uniforms until the product falls below e^−mean (Knuth).
        const double limit = std::exp(-mean);
        int64_t count = 0;
        double product = Uniform(stream);
        while (product > limit) {
            ++count;
            product *= Uniform(stream);
        }
        return count;
    }
    // Transformed rejection with squeeze (Hörmann, 1993): a few uniforms per count at any mean.
    const double root = std::sqrt(mean);
    const double logMean = std::log(mean);
    const double b = 0.931 + 2.53 * root;
    const double a = -0.059 + 0.02483 * b;
    const double inverseAlpha = 1.1239 + 1.1328 / (b - 3.4);
    const double acceptAll = 0.9277 - 3.6224 / (b - 2);
    for (;;) {
        const double u = Uniform(stream) - 0.5;
        const double v = Uniform(stream);
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2 * a / us + b) * u + mean + 0.43);
        if (us >= 0.07 && v <= acceptAll)
            return int64_t(k);
        if (k < 0 || (us < 0.013 && v > us))
            continue;
        if (std::log(v) + std::log(inverseAlpha) - std::log(a / (us * us) + b)
            <= -mean + k * logMean - std::lgamma(k + 1))
            return int64_t(k);
    }
}

double LocalisationBoundPx(const RenderSettings& settings)
{
    // Mortensen et al. (2010) for a pixelated Gaussian spot with Poisson photons and a uniform
    // background: var = σa²/N · (1 + ∫₀¹ ln t / (1 + t/τ) dt)⁻¹, σa² = σ² + 1/12 px²,
    // τ = 2πσa²b/N.
    const double spotVariance = settings.SpotWidthPx * settings.SpotWidthPx + 1.0 / 12;
    const double photons = settings.Photons;
    const double background = settings.Background + settings.ReadNoise * settings.ReadNoise;
    const double tau = 2 * physics::Pi * spotVariance * background / photons;
    double integral = 0;
    if (tau > 0) {
        // t = e^−u turns the integral into ∫₀^∞ −u e^−u / (1 + e^−u/τ) du, smooth for the
        // midpoint rule.
        constexpr double Reach = 60;
        constexpr int Steps = 6000;
        const double du = Reach / Steps;
        for (int i = 0; i < Steps; ++i) {
            const double u = (i + 0.5) * du;
            const double t = std::exp(-u);
            integral -= u * t / (1 + t / tau) * du;
        }
    }
    return std::sqrt(spotVariance / photons / (1 + integral));
}

Renderer::Renderer(const RenderSettings& settings) : Settings(settings)
{
    const RenderSettings& s = settings;
    Require(s.Beads >= 0, "Число бусин не может быть отрицательным.");
    Require(s.Frames >= 1, "Нужен хотя бы один кадр.");
    Require(s.Width >= 1 && s.Height >= 1 && int64_t(s.Width) * s.Height <= MaxFramePixels,
            "Размер кадра вне допустимого диапазона.");
    Require(std::isfinite(s.SpotWidthPx) && s.SpotWidthPx > 0, "Ширина пятна должна быть положительной.");
    Require(std::isfinite(s.Photons) && s.Photons > 0, "Число фотонов должно быть положительным.");
    Require(std::isfinite(s.Background) && s.Background >= 0, "Фон не может быть отрицательным.");
    Require(std::isfinite(s.ReadNoise) && s.ReadNoise >= 0, "Шум считывания не может быть отрицательным.");
    Require(std::isfinite(s.DriftPxPerFrame), "Дрейф должен быть числом.");
    Require(std::isfinite(s.DiffusionUm2PerS) && s.DiffusionUm2PerS >= 0,
            "Коэффициент диффузии не может быть отрицательным.");
    Require(std::isfinite(s.PixelSizeUm) && s.PixelSizeUm > 0, "Размер пикселя должен быть положительным.");
    Require(std::isfinite(s.FrameIntervalS) && s.FrameIntervalS > 0,
            "Интервал между кадрами должен быть положительным.");
    Require(std::isfinite(s.ExposureS) && s.ExposureS >= 0 && s.ExposureS <= s.FrameIntervalS,
            "Экспозиция должна быть от 0 до интервала между кадрами.");
    Require(std::isfinite(s.Halo) && s.Halo >= 0, "Ореол не может быть отрицательным.");
    Require(s.BitDepth == 8 || s.BitDepth == 16, "Разрядность кадра — 8 или 16 бит.");

    // Per axis the walk's variance over a time t is 2Dt, in px².
    const double perSecond = 2 * s.DiffusionUm2PerS / (s.PixelSizeUm * s.PixelSizeUm);
    SubSteps = s.ExposureS > 0 ? ExposureSubSteps : 1;
    const double sampleSpacing = s.ExposureS / SubSteps;
    // From the last sample of one exposure (half a spacing before its end) to the first of the
    // next (half a spacing after its start).
    GapDeviation = std::sqrt(perSecond * (s.FrameIntervalS - s.ExposureS + sampleSpacing));
    SubStepDeviation = std::sqrt(perSecond * sampleSpacing);

    Beads.reserve(size_t(s.Beads));
    for (int i = 0; i < s.Beads; ++i) {
        SeedStream stream(s.Seed, i);
        const double x = Uniform(stream) * s.Width - 0.5;
        const double y = Uniform(stream) * s.Height - 0.5;
        Beads.push_back({x, y, NormalDeviates(stream)});
    }
    Expected.resize(size_t(s.Width) * size_t(s.Height));
}

void Renderer::AddSpot(double x, double y, double photons)
{
    // The Gaussian integrated over each pixel: a product of differences of erf along x and y.
    const double reach = SpotReach * Settings.SpotWidthPx + 1;
    const int left = std::max(0, int(std::floor(x - reach)));
    const int right = std::min(Settings.Width - 1, int(std::ceil(x + reach)));
    const int top = std::max(0, int(std::floor(y - reach)));
    const int bottom = std::min(Settings.Height - 1, int(std::ceil(y + reach)));
    if (left > right || top > bottom)
        return;
    const double scale = 1 / (std::sqrt(2.0) * Settings.SpotWidthPx);
    auto shares = [&](int first, int last, double centre, std::vector<double>& out) {
        out.resize(size_t(last - first + 1));
        double previous = std::erf((first - 0.5 - centre) * scale);
        for (int i = first; i <= last; ++i) {
            const double next = std::erf((i + 0.5 - centre) * scale);
            out[size_t(i - first)] = 0.5 * (next - previous);
            previous = next;
        }
    };
    shares(left, right, x, SpotX);
    shares(top, bottom, y, SpotY);
    for (int row = top; row <= bottom; ++row) {
        const double rowPhotons = photons * SpotY[size_t(row - top)];
        double* line = Expected.data() + size_t(row) * size_t(Settings.Width);
        for (int column = left; column <= right; ++column)
            line[column] += rowPhotons * SpotX[size_t(column - left)];
    }
}

void Renderer::AddHalo(double x, double y, double peak)
{
    const double radius = HaloRadius * Settings.SpotWidthPx;
    const double width = HaloWidth * Settings.SpotWidthPx;
    const double reach = radius + 5 * width + 1;
    const int left = std::max(0, int(std::floor(x - reach)));
    const int right = std::min(Settings.Width - 1, int(std::ceil(x + reach)));
    const int top = std::max(0, int(std::floor(y - reach)));
    const int bottom = std::min(Settings.Height - 1, int(std::ceil(y + reach)));
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            // The ring's brightness averaged over the pixel's area.
            double sum = 0;
            for (int i = 0; i < HaloSamples; ++i) {
                for (int j = 0; j < HaloSamples; ++j) {
                    const double dx = column - 0.5 + (j + 0.5) / HaloSamples - x;
                    const double dy = row - 0.5 + (i + 0.5) / HaloSamples - y;
                    const double off = (std::sqrt(dx * dx + dy * dy) - radius) / width;
                    sum += std::exp(-0.5 * off * off);
                }
            }
            Expected[size_t(row) * size_t(Settings.Width) + size_t(column)] +=
                peak * sum / (HaloSamples * HaloSamples);
        }
    }
}

bool Renderer::Next(Frame& frame, std::vector<TruePosition>& truth)
{
    if (FrameIndex >= Settings.Frames)
        return false;
    const RenderSettings& s = Settings;
    std::fill(Expected.begin(), Expected.end(), s.Background);
    truth.clear();
    const double exposureFrames = s.ExposureS / s.FrameIntervalS;
    const double photonsPerSample = (s.Dark ? -s.Photons : s.Photons) / SubSteps;
    // A spot's middle, photons a pixel: the halo's scale.
    const double haloPeak = s.Halo * s.Photons / (2 * physics::Pi * s.SpotWidthPx * s.SpotWidthPx) / SubSteps;
    for (size_t i = 0; i < Beads.size(); ++i) {
        Bead& bead = Beads[i];
        double sumX = 0, sumY = 0;
        for (int j = 0; j < SubSteps; ++j) {
            const double deviation = j == 0 ? GapDeviation : SubStepDeviation;
            // The first frame's first sample is where the bead starts.
            if (FrameIndex > 0 || j > 0) {
                bead.X += deviation * bead.Steps.Next();
                bead.Y += deviation * bead.Steps.Next();
            }
            const double time = double(FrameIndex) - exposureFrames + (j + 0.5) * exposureFrames / SubSteps;
            const double x = bead.X + s.DriftPxPerFrame * time;
            AddSpot(x, bead.Y, photonsPerSample);
            if (s.Halo > 0) {
                AddHalo(x, bead.Y, haloPeak);
            }
            sumX += x;
            sumY += bead.Y;
        }
        truth.push_back({FrameIndex, int64_t(i), sumX / SubSteps, sumY / SubSteps});
    }

    // Photon noise, then the camera's read noise, rounded and clipped to the counts it can hold.
    SeedStream photonStream(s.Seed, int64_t(s.Beads) + 2 * FrameIndex);
    NormalDeviates readNoise(SeedStream(s.Seed, int64_t(s.Beads) + 2 * FrameIndex + 1));
    const double top = s.BitDepth == 8 ? 255 : 65535;
    frame.Index = FrameIndex;
    frame.Width = s.Width;
    frame.Height = s.Height;
    frame.BitDepth = s.BitDepth;
    frame.Pixels.resize(Expected.size());
    for (size_t p = 0; p < Expected.size(); ++p) {
        // Where dark beads take more than the background gives, none is left (PoissonCount).
        double count = double(PoissonCount(Expected[p], photonStream));
        if (s.ReadNoise > 0)
            count += s.ReadNoise * readNoise.Next();
        frame.Pixels[p] = uint16_t(std::clamp(std::round(count), 0.0, top));
    }
    ++FrameIndex;
    return true;
}

} // namespace altavan
