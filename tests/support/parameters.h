#pragma once

#include "sim/model.h"

namespace altavan {

// The parameters of the main window's default box texts: MeanStep about 80.02 px, step lengths
// 76 … 83 px, 0.07 µm per pixel.
inline Parameters DefaultParameters()
{
    Parameters params;
    params.Temperature = 500;
    params.Interval = 5;
    params.ParticleRadius = 0.35;
    params.Viscosity = 1e-3;
    params.Scale = 5;
    return params;
}

} // namespace altavan
