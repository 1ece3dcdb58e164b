#include "platform/canvas.h"

#include <algorithm>
#include <cmath>

namespace altavan {

namespace {

// Coordinates and their differences are handled in 128 bits: the difference of two 64-bit
// coordinates and the products of clipping then never overflow.
using Wide = __int128;
using UWide = unsigned __int128;

// |v|.
Wide Abs(Wide v)
{
    return v < 0 ? -v : v;
}

// -1, 0 or 1 after the sign of v.
int Sign(Wide v)
{
    return (v > 0) - (v < 0);
}

// The largest integer whose square does not exceed v.
uint64_t SquareRootFloor(UWide v)
{
    uint64_t root = static_cast<uint64_t>(sqrtl(static_cast<long double>(v)));
    while (root > 0 && UWide(root) * root > v)
        --root;
    while (UWide(root + 1) * (root + 1) <= v)
        ++root;
    return root;
}

// Sizes up to which the ellipse test is done in exact integer arithmetic (squares of squares fit 128 bits).
constexpr Wide ExactEllipseLimit = Wide(1) << 31;

// Half the width of row j of the ellipse inscribed in a w x h box, in doubled pixel units:
// pixel column i (0 <= i < w) is inside when |2i + 1 - w| <= the result; -1 for a row outside the box.
// A pixel centre is inside when ((2i + 1 - w) / w)^2 + ((2j + 1 - h) / h)^2 <= 1; the rows and
// the columns at the middle always reach the box's sides, so the ellipse touches all four of them.
Wide EllipseHalfSpan(Wide w, Wide h, Wide j)
{
    if (j < 0 || j >= h)
        return -1;
    const Wide dy = 2 * j + 1 - h;
    if (Abs(dy) <= 1)
        return w - 1;
    Wide half;
    if (w <= ExactEllipseLimit && h <= ExactEllipseLimit) {
        const UWide limit = UWide(w * w) * UWide(h * h - dy * dy) / UWide(h * h);
        half = Wide(SquareRootFloor(limit));
    } else {
        const long double ratio = static_cast<long double>(dy) / static_cast<long double>(h);
        half = Wide(floorl(static_cast<long double>(w) * sqrtl((1.0L - ratio) * (1.0L + ratio))));
        half = std::min(half, w - 1);
    }
    // Column offsets 2i + 1 - w have the parity of w - 1.
    if ((half - (w - 1)) % 2 != 0)
        --half;
    return std::max(half, (w - 1) % 2);
}

// Sets the pixels x = xFrom..xTo of row y that lie inside a width x height buffer.
void FillSpan(std::vector<Rgb>& bits, int width, int height, Wide y, Wide xFrom, Wide xTo, Rgb color)
{
    if (y < 0 || y >= height)
        return;
    const Wide from = std::max<Wide>(xFrom, 0);
    const Wide to = std::min<Wide>(xTo, width - 1);
    if (from > to)
        return;
    const auto row = bits.begin() + static_cast<std::ptrdiff_t>(y) * width;
    std::fill(row + static_cast<std::ptrdiff_t>(from), row + static_cast<std::ptrdiff_t>(to) + 1, color);
}

} // namespace

Canvas::Canvas(int width, int height, Rgb background)
    : W(std::max(width, 0))
    , H(std::max(height, 0))
    , Bits(static_cast<size_t>(W) * static_cast<size_t>(H), background)
{
}

int Canvas::Width() const
{
    return W;
}

int Canvas::Height() const
{
    return H;
}

Rgb Canvas::Pixel(int x, int y) const
{
    return Bits[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
}

const std::vector<Rgb>& Canvas::Pixels() const
{
    return Bits;
}

Rgb Canvas::PenColor() const
{
    return Pen;
}

void Canvas::SetPenColor(Rgb color)
{
    Pen = color;
}

int Canvas::PenWidth() const
{
    return PenW;
}

void Canvas::SetPenWidth(int width)
{
    PenW = width;
}

Rgb Canvas::BrushColor() const
{
    return Brush;
}

void Canvas::SetBrushColor(Rgb color)
{
    Brush = color;
}

int64_t Canvas::PenX() const
{
    return PosX;
}

int64_t Canvas::PenY() const
{
    return PosY;
}

void Canvas::MoveTo(int64_t x, int64_t y)
{
    PosX = x;
    PosY = y;
}

void Canvas::LineTo(int64_t x, int64_t y)
{
    const Wide x0 = PosX;
    const Wide y0 = PosY;
    PosX = x;
    PosY = y;
    const Wide dx = Wide(x) - x0;
    const Wide dy = Wide(y) - y0;
    if (dx == 0 && dy == 0)
        return;
    // Step i (0 <= i < n) sets the pixel at major coordinate a0 + i * majorSign and minor
    // coordinate b0 + minorSign * Offset(i), Offset(i) being i * m / n rounded to nearest; a tie
    // takes the pixel with the smaller screen coordinate, as GDI's diamond rule does.
    const bool xMajor = Abs(dx) >= Abs(dy);
    const Wide a0 = xMajor ? x0 : y0;
    const Wide b0 = xMajor ? y0 : x0;
    const UWide n = UWide(Abs(xMajor ? dx : dy));
    const UWide m = UWide(Abs(xMajor ? dy : dx));
    const int majorSign = Sign(xMajor ? dx : dy);
    const int minorSign = Sign(xMajor ? dy : dx);
    const Wide majorSize = xMajor ? W : H;
    const Wide minorSize = xMajor ? H : W;

    auto offset = [&](Wide i) {
        const UWide product = UWide(i) * m;
        const UWide q = product / n;
        const UWide r = product % n;
        const bool up = 2 * r > n || (2 * r == n && minorSign < 0);
        return Wide(q) + (up ? 1 : 0);
    };

    // Steps whose major coordinate lies inside the buffer.
    Wide first = 0;
    Wide last = Wide(n) - 1;
    if (majorSign > 0) {
        first = std::max(first, -a0);
        last = std::min(last, majorSize - 1 - a0);
    } else {
        first = std::max(first, a0 - majorSize + 1);
        last = std::min(last, a0);
    }
    if (first > last)
        return;

    // Offset() never decreases with i: narrow [first, last] to the steps whose minor coordinate
    // lies inside too, by binary search over at most a buffer's width of steps.
    const Wide lowOffset = minorSign >= 0 ? -b0 : b0 - minorSize + 1;
    const Wide highOffset = minorSign >= 0 ? minorSize - 1 - b0 : b0;
    auto firstReaching = [&](Wide target, Wide from, Wide to) {
        while (from < to) {
            const Wide mid = from + (to - from) / 2;
            if (offset(mid) >= target)
                to = mid;
            else
                from = mid + 1;
        }
        return from;
    };
    if (minorSign == 0) {
        if (b0 < 0 || b0 >= minorSize)
            return;
    } else {
        first = firstReaching(lowOffset, first, last + 1);
        last = firstReaching(highOffset + 1, first, last + 1) - 1;
        if (first > last)
            return;
    }

    for (Wide i = first; i <= last; ++i) {
        const Wide a = a0 + majorSign * i;
        const Wide b = b0 + minorSign * offset(i);
        if (xMajor)
            FillSpan(Bits, W, H, b, a, a, Pen);
        else
            FillSpan(Bits, W, H, a, b, b, Pen);
    }
}

void Canvas::Rectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    const Wide left = std::min(x1, x2);
    const Wide right = std::max(x1, x2);
    const Wide top = std::min(y1, y2);
    const Wide bottom = std::max(y1, y2);
    if (right <= left || bottom <= top)
        return;
    const Wide fromRow = std::max<Wide>(top, 0);
    const Wide toRow = std::min<Wide>(bottom, H);
    for (Wide y = fromRow; y < toRow; ++y) {
        FillSpan(Bits, W, H, y, left, right - 1, Pen);
        if (y != top && y != bottom - 1)
            FillSpan(Bits, W, H, y, left + 1, right - 2, Brush);
    }
}

void Canvas::Ellipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    const Wide left = std::min(x1, x2);
    const Wide right = std::max(x1, x2);
    const Wide top = std::min(y1, y2);
    const Wide bottom = std::max(y1, y2);
    const Wide w = right - left;
    const Wide h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    const Wide fromRow = std::max<Wide>(top, 0);
    const Wide toRow = std::min<Wide>(bottom, H);
    for (Wide y = fromRow; y < toRow; ++y) {
        const Wide j = y - top;
        const Wide half = EllipseHalfSpan(w, h, j);
        if (half < 0)
            continue;
        const Wide spanLeft = left + (w - 1 - half) / 2;
        const Wide spanRight = left + (w - 1 + half) / 2;
        FillSpan(Bits, W, H, y, spanLeft, spanRight, Pen);
        // Inside the outline are the pixels whose row neighbours above and below are inside too;
        // the outline is thus the 8-connected rim of the filled shape.
        const Wide above = EllipseHalfSpan(w, h, j - 1);
        const Wide below = EllipseHalfSpan(w, h, j + 1);
        const Wide inner = std::min(above, below);
        if (inner < 0)
            continue;
        const Wide innerLeft = std::max(spanLeft + 1, left + (w - 1 - inner) / 2);
        const Wide innerRight = std::min(spanRight - 1, left + (w - 1 + inner) / 2);
        FillSpan(Bits, W, H, y, innerLeft, innerRight, Brush);
    }
}

} // namespace altavan
