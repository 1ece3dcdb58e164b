#pragma once

#include <cstdint>

namespace altavan {

// Boltzmann's constant k in joules per kelvin.
constexpr double BoltzmannConstant = 1.38e-23;

// The length of a pixel at scale 1: in micrometres, as the tables' texts take it, and in metres,
// as the model takes it; each is the nearest extended value of its decimal (working one out
// from the other would change the last bits).
constexpr long double MicrometresPerPixel = 0.35L;
constexpr long double MetresPerPixel = 3.5e-7L;

// The five parameters of a run, as read from the boxes.
struct Parameters {
    // T in kelvin.
    int32_t Temperature = 0;
    // a in micrometres.
    double ParticleRadius = 0;
    // Viscosity of the medium in pascal-seconds.
    double Viscosity = 0;
    // t, the registration interval in seconds.
    int32_t Interval = 0;
    // Display scale: one pixel stands for 0.35 / Scale micrometres.
    int32_t Scale = 0;

    // Root-mean-square displacement over one interval, in pixels; raises the floating-point errors.
    double MeanStep() const;
    // Particle radius in pixels.
    double PixelRadius() const;
};

} // namespace altavan
