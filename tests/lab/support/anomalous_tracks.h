#pragma once

// Tracks that are not one population in pure diffusion, for the diagnostics: fractional Brownian
// motion (sub-diffusion, MSD ∝ τ^α) made exactly by the Cholesky factor of its steps' covariance.

#include "lab/engine/track_types.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

// `count` tracks of `length` positions whose steps per axis are fractional Gaussian noise of
// exponent α and variance `stepVariance` µm², seen with Gaussian noise σ µm; frames from 0.
inline std::vector<altavan::Track> FractionalTracks(double alpha, int count, int length, double stepVariance,
                                                    double sigma, uint64_t seed)
{
    const int steps = length - 1;
    // The steps' covariance γ(k) = (|k + 1|^α − 2|k|^α + |k − 1|^α)/2, and its Cholesky factor.
    const auto gamma = [&](int k) {
        const double a = std::fabs(k + 1.0), b = std::fabs(double(k)), c = std::fabs(k - 1.0);
        return stepVariance * (std::pow(a, alpha) - 2 * std::pow(b, alpha) + std::pow(c, alpha)) / 2;
    };
    std::vector<double> lower(std::size_t(steps) * std::size_t(steps), 0.0);
    const auto at = [&](int i, int j) -> double& { return lower[std::size_t(i) * std::size_t(steps) + std::size_t(j)]; };
    for (int i = 0; i < steps; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = gamma(i - j);
            for (int k = 0; k < j; ++k) {
                sum -= at(i, k) * at(j, k);
            }
            at(i, j) = i == j ? std::sqrt(sum) : sum / at(j, j);
        }
    }
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, 1);
    std::vector<altavan::Track> tracks;
    std::vector<double> zx(static_cast<std::size_t>(steps)), zy(static_cast<std::size_t>(steps));
    for (int t = 0; t < count; ++t) {
        altavan::Track track;
        track.Id = std::to_string(t + 1);
        for (int i = 0; i < steps; ++i) {
            zx[std::size_t(i)] = normal(random);
            zy[std::size_t(i)] = normal(random);
        }
        double x = 0, y = 0;
        for (int i = 0; i <= steps; ++i) {
            if (i > 0) {
                double dx = 0, dy = 0;
                for (int k = 0; k < i; ++k) {
                    dx += at(i - 1, k) * zx[std::size_t(k)];
                    dy += at(i - 1, k) * zy[std::size_t(k)];
                }
                x += dx;
                y += dy;
            }
            track.Points.push_back({i, 10.0 * t + x + sigma * normal(random), y + sigma * normal(random)});
        }
        tracks.push_back(track);
    }
    return tracks;
}
