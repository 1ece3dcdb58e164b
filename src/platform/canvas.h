#pragma once

#include <cstdint>
#include <vector>

namespace altavan {

// A colour as 0x00RRGGBB.
using Rgb = uint32_t;

// Builds a colour from its red, green and blue parts.
constexpr Rgb MakeRgb(int r, int g, int b) { return (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b); }

constexpr Rgb Black = MakeRgb(0, 0, 0);
constexpr Rgb White = MakeRgb(255, 255, 255);
constexpr Rgb Grey = MakeRgb(128, 128, 128);
constexpr Rgb Red = MakeRgb(255, 0, 0);
constexpr Rgb Navy = MakeRgb(0, 0, 128);

// A pixel buffer with GDI drawing semantics: a pen (colour, width 1, position) and a brush.
// Every figure is clipped to the buffer; coordinates of any size are safe.
class Canvas {
public:
    // Creates a width x height buffer filled with `background`; pen black at (0, 0), brush white.
    Canvas(int width, int height, Rgb background = White);

    // Buffer width in pixels.
    int Width() const;
    // Buffer height in pixels.
    int Height() const;
    // The colour of pixel (x, y), which must lie inside the buffer.
    Rgb Pixel(int x, int y) const;
    // The pixels row by row, Width() * Height() of them.
    const std::vector<Rgb>& Pixels() const;

    // Pen colour.
    Rgb PenColor() const;
    // Sets the pen colour.
    void SetPenColor(Rgb color);
    // Pen width (only 1 is ever used).
    int PenWidth() const;
    // Sets the pen width.
    void SetPenWidth(int width);
    // Brush colour.
    Rgb BrushColor() const;
    // Sets the brush colour.
    void SetBrushColor(Rgb color);
    // Pen position.
    int64_t PenX() const;
    int64_t PenY() const;

    // Moves the pen position; draws nothing.
    void MoveTo(int64_t x, int64_t y);
    // Line in the pen colour from the pen position up to, not including, (x, y); the pen moves there.
    void LineTo(int64_t x, int64_t y);
    // Rectangle over x1 <= x < x2, y1 <= y < y2: one-pixel outline in the pen colour, brush inside.
    void Rectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    // The ellipse inscribed in the same half-open box, outlined and filled like Rectangle.
    void Ellipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

private:
    int W;
    int H;
    std::vector<Rgb> Bits;
    Rgb Pen = Black;
    int PenW = 1;
    Rgb Brush = White;
    int64_t PosX = 0;
    int64_t PosY = 0;
};

} // namespace altavan
