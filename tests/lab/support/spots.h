#pragma once

// Frames of Gaussian spots on a flat background with Poisson (shot) noise, seeded, for the
// locating and linking tests; and the Cramér–Rao bound of a spot's position.

#include "lab/engine/frame.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

struct Spot {
    // Centre in pixels (pixel centres at whole numbers) and the photons it gives in all.
    double X = 0;
    double Y = 0;
    double Photons = 2000;
};

// A frame of `spots` of width `sigma` px over `background` photons per pixel; noise drawn from
// `random` unless it is null. Values are clipped to the frame's bit depth.
inline altavan::Frame RenderSpots(int width, int height, const std::vector<Spot>& spots, double sigma,
                                  double background, std::mt19937_64* random, int bitDepth = 16)
{
    std::vector<double> expected(std::size_t(width) * std::size_t(height), background);
    const double scale = 1 / (std::sqrt(2.0) * sigma);
    const int reach = int(std::ceil(5 * sigma));
    for (const Spot& spot : spots) {
        const int x0 = std::max(0, int(std::floor(spot.X)) - reach), x1 = std::min(width - 1, int(std::ceil(spot.X)) + reach);
        const int y0 = std::max(0, int(std::floor(spot.Y)) - reach), y1 = std::min(height - 1, int(std::ceil(spot.Y)) + reach);
        for (int y = y0; y <= y1; ++y) {
            const double fy = 0.5 * (std::erf((y + 0.5 - spot.Y) * scale) - std::erf((y - 0.5 - spot.Y) * scale));
            for (int x = x0; x <= x1; ++x) {
                const double fx = 0.5 * (std::erf((x + 0.5 - spot.X) * scale) - std::erf((x - 0.5 - spot.X) * scale));
                expected[std::size_t(y) * std::size_t(width) + std::size_t(x)] += spot.Photons * fx * fy;
            }
        }
    }
    altavan::Frame frame;
    frame.Width = width;
    frame.Height = height;
    frame.BitDepth = bitDepth;
    frame.Pixels.resize(expected.size());
    const double top = double((1 << bitDepth) - 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double value = expected[i];
        if (random)
            value = double(std::poisson_distribution<long>(expected[i])(*random));
        frame.Pixels[i] = uint16_t(std::clamp(std::round(value), 0.0, top));
    }
    return frame;
}

// The Cramér–Rao bound of one coordinate of a spot's position, in px: the inverse Fisher
// information of the pixel counts (Poisson, 1 px pixels) for `photons` of width `sigma` px over
// `background` photons per pixel, its variance averaged over where in a pixel the spot lies.
inline double PositionBound(double sigma, double photons, double background)
{
    const double pi = 3.14159265358979323846;
    const auto density = [&](double u) { return std::exp(-0.5 * u * u / (sigma * sigma)) / (std::sqrt(2 * pi) * sigma); };
    const auto share = [&](double u) {
        return 0.5 * (std::erf((u + 0.5) / (std::sqrt(2.0) * sigma)) - std::erf((u - 0.5) / (std::sqrt(2.0) * sigma)));
    };
    const int reach = int(std::ceil(6 * sigma)) + 1;
    double variance = 0;
    const int offsets = 10;
    for (int k = 0; k < offsets; ++k) {
        const double offset = (k + 0.5) / offsets - 0.5;
        double information = 0;
        for (int i = -reach; i <= reach; ++i) {
            const double fx = share(i - offset);
            const double slope = density(i - 0.5 - offset) - density(i + 0.5 - offset);
            for (int j = -reach; j <= reach; ++j) {
                const double fy = share(j);
                const double mean = background + photons * fx * fy;
                information += photons * photons * slope * slope * fy * fy / mean;
            }
        }
        variance += 1 / information / offsets;
    }
    return std::sqrt(variance);
}
