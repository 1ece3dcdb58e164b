#include "sim/fields.h"

#include "platform/extended.h"

#include <cstdint>

namespace altavan {

namespace {

// Radius of a trajectory dot.
constexpr Extended DotRadius = 3;

// A rounded coordinate as the drawing calls take it: a 32-bit integer, wrapped like the platform does.
int64_t Coordinate(Extended value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(Round(value)));
}

// The ellipse of radius r round (x, y), each corner of its box rounded from its own real value.
void DrawDisc(Canvas& canvas, Extended x, Extended y, Extended r)
{
    canvas.Ellipse(Coordinate(Sub(x, r)), Coordinate(Sub(y, r)), Coordinate(Add(x, r)), Coordinate(Add(y, r)));
}

} // namespace

Fields::Fields() : ParticleField(Size, Size, Black), TrajectoryField(Size, Size, White) {}

const Canvas& Fields::Particle() const
{
    return ParticleField;
}

const Canvas& Fields::Trajectory() const
{
    return TrajectoryField;
}

void Fields::ClearFields()
{
    ParticleField.SetPenColor(Black);
    ParticleField.SetBrushColor(Black);
    ParticleField.Rectangle(0, 0, Size, Size);
    ParticleField.SetBrushColor(White);
    ParticleField.SetPenColor(White);
    // The trajectory pen keeps its colour, so the outline shows whatever it last drew with.
    TrajectoryField.SetBrushColor(White);
    TrajectoryField.Rectangle(0, 0, Size, Size);
}

void Fields::DrawGrid()
{
    for (int x = 0; x <= Size; x += 15) {
        TrajectoryField.SetPenColor(Grey);
        TrajectoryField.MoveTo(x, 0);
        TrajectoryField.LineTo(x, Size);
    }
    for (int y = 0; y <= Size; y += 15) {
        TrajectoryField.SetPenColor(Grey);
        TrajectoryField.MoveTo(0, y);
        TrajectoryField.LineTo(Size, y);
    }
}

void Fields::DrawParticle(double x, double y, double r)
{
    ParticleField.SetBrushColor(White);
    ParticleField.SetPenColor(White);
    DrawDisc(ParticleField, x, y, r);
}

void Fields::EraseParticle(double x, double y, double r)
{
    ParticleField.SetBrushColor(Black);
    ParticleField.SetPenColor(Black);
    DrawDisc(ParticleField, x, y, r);
}

void Fields::StartTrajectory(double x, double y)
{
    TrajectoryField.SetPenColor(Red);
    TrajectoryField.SetPenWidth(1);
    TrajectoryField.MoveTo(Coordinate(x), Coordinate(y));
}

void Fields::MarkTrajectoryPoint(double x, double y)
{
    TrajectoryField.SetBrushColor(Black);
    TrajectoryField.SetPenWidth(1);
    DrawDisc(TrajectoryField, x, y, DotRadius);
}

void Fields::ExtendTrajectory(double x, double y)
{
    TrajectoryField.SetPenColor(Red);
    TrajectoryField.LineTo(Coordinate(x), Coordinate(y));
    TrajectoryField.SetPenColor(Black);
}

} // namespace altavan
