#include "sim/model.h"

#include "platform/extended.h"

namespace altavan {

namespace {

// Micrometres to metres.
constexpr Extended Micro = 1e-6L;

} // namespace

double Parameters::MeanStep() const
{
    // kTt / (pi eta a) is 6Dt for the Stokes-Einstein coefficient D; the order of the
    // operations is fixed because the extended roundings decide the last bits.
    const Extended numerator = Mul(Mul(Temperature, BoltzmannConstant), Interval);
    const Extended denominator = Mul(Mul(Mul(Pi(), Viscosity), ParticleRadius), Micro);
    const Extended metres = Sqrt(Div(numerator, denominator));
    return StoreDouble(Div(Mul(metres, Scale), MetresPerPixel));
}

double Parameters::PixelRadius() const
{
    return StoreDouble(Div(Mul(Mul(Micro, ParticleRadius), Scale), MetresPerPixel));
}

} // namespace altavan
