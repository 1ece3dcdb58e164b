#include "lab/engine/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace altavan {

namespace {

// Peaks and pits within this many standard deviations of the background's noise are left out:
// noise has as many of either, and thousands of them would drown a few beads.
constexpr double NoiseDeviations = 3;

// The largest side of the window of a frame read for its contrast: 2048² pixels in doubles, a few
// copies of them, some 200 MB.
constexpr int ContrastWindowSide = 2048;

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
    int64_t extremes = 0;
    std::vector<double> values;
    for (const Frame& frame : frames) {
        if (cancelled != nullptr && cancelled->load()) {
            return {};
        }
        // A huge frame is read in its centre alone: the window holds thousands of beads, and its
        // doubles stay within the memory budget.
        const int frameWidth = std::min(frame.Width, ContrastWindowSide);
        const int frameHeight = std::min(frame.Height, ContrastWindowSide);
        if (frameWidth <= 2 * half || frameHeight <= 2 * half) {
            continue;
        }
        const std::size_t left = std::size_t((frame.Width - frameWidth) / 2);
        const std::size_t top = std::size_t((frame.Height - frameHeight) / 2);
        std::vector<double> samples;
        samples.reserve(std::size_t(frameWidth) * std::size_t(frameHeight));
        for (std::size_t y = top; y < top + std::size_t(frameHeight); ++y) {
            const auto row = frame.Pixels.begin() + std::ptrdiff_t(y * std::size_t(frame.Width) + left);
            samples.insert(samples.end(), row, row + frameWidth);
        }
        const std::vector<double> fine = Smoothed(samples, frameWidth, frameHeight, gauss);
        const std::vector<double> background = Smoothed(samples, frameWidth, frameHeight, box);
        values.clear();
        for (int y = half; y < frameHeight - half; ++y) {
            for (int x = half; x < frameWidth - half; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(frameWidth) + std::size_t(x);
                values.push_back(fine[i] - background[i]);
            }
        }
        // The background's level and noise, robustly: the median and the median deviation.
        std::vector<double> sorted = values;
        const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        const double level = *middle;
        for (double& v : sorted) {
            v = std::fabs(v - level);
        }
        std::nth_element(sorted.begin(), middle, sorted.end());
        const double noise = NoiseDeviations * 1.4826 * *middle;
        // Only the peaks and the pits count, each once: a bead is one extreme however wide, and
        // so is a gap between beads however long.
        const int width = frameWidth - 2 * half;
        const int height = frameHeight - 2 * half;
        for (int y = 1; y + 1 < height; ++y) {
            for (int x = 1; x + 1 < width; ++x) {
                const double v = values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                bool peak = true;
                bool pit = true;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const double other = values[std::size_t(y + dy) * std::size_t(width) + std::size_t(x + dx)];
                        peak = peak && v >= other;
                        pit = pit && v <= other;
                    }
                }
                const double d = v - level;
                if ((peak && d > noise) || (pit && d < -noise)) {
                    (d > 0 ? brighter : darker) += std::fabs(d * d * d);
                    ++extremes;
                }
            }
        }
    }
    ContrastReading reading;
    reading.Extremes = extremes;
    if (!(brighter + darker > 0)) {
        return reading;
    }
    reading.Balance = (brighter - darker) / (brighter + darker);
    reading.Contrast = reading.Balance < 0 ? BeadContrast::Dark : BeadContrast::Bright;
    reading.Decided = std::fabs(reading.Balance) >= ContrastMargin;
    return reading;
}

} // namespace altavan
