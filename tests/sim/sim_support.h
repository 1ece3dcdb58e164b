#pragma once

#include "sim/fields.h"

#include <QRect>

namespace altavan {

// The box round the white pixels of the particle field (null when there are none).
inline QRect ParticleBounds(const Fields& fields)
{
    QRect bounds;
    for (int y = 0; y < Fields::Size; ++y)
        for (int x = 0; x < Fields::Size; ++x)
            if (fields.Particle().Pixel(x, y) == White)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace altavan
