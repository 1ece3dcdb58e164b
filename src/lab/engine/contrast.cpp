#include "lab/engine/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace altavan {

namespace {

// Rows (or, transposed, columns) of `in` convolved with `kernel` centred, the edges repeated.
void Convolve(const std::vector<double>& in, std::vector<double>& out, int width, int height,
              const std::vector<double>& kernel, bool alongX)
{
    const int reach = int(kernel.size() / 2);
    out.assign(in.size(), 0.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int xx = alongX ? std::clamp(x + k, 0, width - 1) : x;
                const int yy = alongX ? y : std::clamp(y + k, 0, height - 1);
                sum += kernel[std::size_t(k + reach)] * in[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
            }
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum;
        }
    }
}

// The frame smoothed by `kernel` along both axes.
std::vector<double> Smoothed(const std::vector<double>& samples, int width, int height,
                             const std::vector<double>& kernel)
{
    std::vector<double> along;
    std::vector<double> out;
    Convolve(samples, along, width, height, kernel, true);
    Convolve(along, out, width, height, kernel, false);
    return out;
}

} // namespace

void Invert(Frame& frame)
{
    const uint16_t top = frame.BitDepth == 8 ? 255 : 65535;
    for (uint16_t& sample : frame.Pixels) {
        sample = uint16_t(top - std::min(sample, top));
    }
}

ContrastReading ContrastOf(const std::vector<Frame>& frames, const LocateSettings& settings,
                           const std::atomic<bool>* cancelled)
{
    // The band-pass locating uses: a Gaussian against noise less a box mean the bead's size
    // across, the background.
    const int half = std::max(1, settings.Diameter / 2);
    std::vector<double> gauss(1, 1.0);
    if (settings.NoiseSize > 0) {
        const int reach = std::max(1, int(std::ceil(3 * settings.NoiseSize)));
        gauss.assign(std::size_t(2 * reach + 1), 0.0);
        double total = 0;
        for (int k = -reach; k <= reach; ++k) {
            total += gauss[std::size_t(k + reach)] = std::exp(-0.5 * k * k / (settings.NoiseSize * settings.NoiseSize));
        }
        for (double& weight : gauss) {
            weight /= total;
        }
    }
    const std::vector<double> box(std::size_t(2 * half + 1), 1.0 / double(2 * half + 1));
    // The cubed deviations above and below each frame's mean, summed over its inner pixels.
    double brighter = 0, darker = 0;
    std::vector<double> values;
    for (const Frame& frame : frames) {
        if (cancelled != nullptr && cancelled->load()) {
            return {};
        }
        if (frame.Width <= 2 * half || frame.Height <= 2 * half) {
            continue;
        }
        const std::vector<double> samples(frame.Pixels.begin(), frame.Pixels.end());
        const std::vector<double> fine = Smoothed(samples, frame.Width, frame.Height, gauss);
        const std::vector<double> background = Smoothed(samples, frame.Width, frame.Height, box);
        values.clear();
        for (int y = half; y < frame.Height - half; ++y) {
            for (int x = half; x < frame.Width - half; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(frame.Width) + std::size_t(x);
                values.push_back(fine[i] - background[i]);
            }
        }
        double mean = 0;
        for (const double v : values) {
            mean += v;
        }
        mean /= double(values.size());
        for (const double v : values) {
            const double d = v - mean;
            (d > 0 ? brighter : darker) += std::fabs(d * d * d);
        }
    }
    ContrastReading reading;
    if (!(brighter + darker > 0)) {
        return reading;
    }
    reading.Balance = (brighter - darker) / (brighter + darker);
    reading.Contrast = reading.Balance < 0 ? BeadContrast::Dark : BeadContrast::Bright;
    reading.Decided = std::fabs(reading.Balance) >= ContrastMargin;
    return reading;
}

} // namespace altavan
