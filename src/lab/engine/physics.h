#pragma once

// The physics the lab's models and estimates share: π, the constants and the Stokes–Einstein law,
// written once so that every figure computes them the same way, bit for bit.

#include "sim/model.h"

#include <cmath>

namespace altavan::physics {

// π in the precision of Real (M_PI is not standard C++ and the Windows build lacks it).
template <typename Real>
constexpr Real PiIn = Real(3.14159265358979323846264338327950288L);
constexpr double Pi = PiIn<double>;

// Boltzmann's constant k in J/K: the main program's value, which the lab's models walk with and
// its estimates are compared to.
constexpr double Boltzmann = BoltzmannConstant;

// The gas constant R in J/(mol·K), and Avogadro's number N_A = R/k for a k in J/K.
constexpr double GasConstant = 8.314;
template <typename Real>
constexpr Real Avogadro(Real boltzmann)
{
    return GasConstant / boltzmann;
}

// Stokes' drag 6πηa of a sphere of radius a in a fluid of viscosity η, in Pa·s times the
// radius's unit (kg/s for a in metres).
template <typename Real>
constexpr Real StokesDrag(Real viscosityPaS, Real radius)
{
    return 6 * PiIn<Real> * viscosityPaS * radius;
}

// Stokes–Einstein: D = kT/(6πηa) in m²/s, for T in K, η in Pa·s and a in µm.
constexpr double StokesEinsteinDiffusion(double temperatureK, double viscosityPaS, double radiusUm)
{
    return Boltzmann * temperatureK / (StokesDrag(viscosityPaS, radiusUm) * 1e-6);
}

// Its inverse, k = 6πηaD/T in J/K, for T in K, η in Pa·s, a in µm and D in µm²/s.
constexpr double StokesEinsteinBoltzmann(double temperatureK, double viscosityPaS, double radiusUm,
                                         double diffusionUm2PerS)
{
    return StokesDrag(viscosityPaS, radiusUm) * 1e-6 * diffusionUm2PerS * 1e-12 / temperatureK;
}

// Liquid water's viscosity η in Pa·s at atmospheric pressure and T in K, by the correlation
// log10(η/η₂₀) = [1.2378(20 − t) − 1.303·10⁻³(20 − t)² + 3.06·10⁻⁶(20 − t)³ + 2.55·10⁻⁸(20 − t)⁴]
// / (96 + t), η₂₀ = 1.0016 mPa·s, t in °C; within 0.2 % of the tables over its range, 0 … 100 °C.
constexpr double WaterViscosityLowK = 273.15;
constexpr double WaterViscosityHighK = 373.15;
inline double WaterViscosity(double temperatureK)
{
    const double t = temperatureK - 273.15;
    const double u = 20 - t;
    const double exponent = (1.2378 * u - 1.303e-3 * u * u + 3.06e-6 * u * u * u + 2.55e-8 * u * u * u * u) / (96 + t);
    return 1.0016e-3 * std::pow(10.0, exponent);
}

} // namespace altavan::physics
