#pragma once

#include "sim/fields.h"
#include "sim/model.h"
#include "support/parameters.h"

#include <QRect>
#include <QString>

namespace altavan {

// The smallest box round the pixels of one colour; a null rectangle when there are none.
inline QRect BoundsOf(const Canvas& canvas, Rgb colour)
{
    QRect bounds;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.Pixel(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Whether every pixel of the canvas has the one colour.
inline bool AllOf(const Canvas& canvas, Rgb colour)
{
    for (Rgb pixel : canvas.Pixels())
        if (pixel != colour)
            return false;
    return true;
}

// The box round the white pixels of the particle field (null when there are none).
inline QRect ParticleBounds(const Fields& fields)
{
    return BoundsOf(fields.Particle(), White);
}

// The first pixel of the trajectory field, outside `skipped`, that differs from the fresh
// picture whose right and bottom edges have the colour `edge`, as "x,y"; empty when the
// picture is exactly right.
inline QString FirstFreshPictureFault(const Canvas& field, Rgb edge, const QRect& skipped = QRect())
{
    for (int y = 0; y < Fields::Size; ++y) {
        for (int x = 0; x < Fields::Size; ++x) {
            if (skipped.contains(x, y))
                continue;
            Rgb expected = White;
            if (x % 15 == 0 || y % 15 == 0)
                expected = Grey;
            else if (x == Fields::Size - 1 || y == Fields::Size - 1)
                expected = edge;
            if (field.Pixel(x, y) != expected)
                return QStringLiteral("%1,%2").arg(x).arg(y);
        }
    }
    return QString();
}

} // namespace altavan
