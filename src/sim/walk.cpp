/*
 * Moves the particle one step at a time on the square field. Start fixes the model quantities and
 * draws the particle at the centre. Step erases the particle, moves it, reflects it at the walls,
 * counts the move and redraws it with the trajectory dot and segment. A move either draws a fresh
 * angle and whole-pixel length from a re-seeded generator and reports the length to the recorder,
 * or, after a wall, replays the stored velocity with its flipped sign. The arithmetic runs in
 * Extended and is stored to double after each formula.
 */
#include "sim/walk.h"

#include "platform/errors.h"
#include "platform/extended.h"

namespace altavan {

namespace {

// Degrees in half a turn, for the conversion to radians.
constexpr Extended HalfCircle = 180;

// A rounded bound taken as a 32-bit integer, wrapped like the platform does.
int32_t Bound(Extended value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(Round(value)));
}

} // namespace

StepBounds StepLengthBounds(double meanStep)
{
    // For a mean step of 10.3 pixels the bounds are Round(6.3) = 6 and Round(14.3) = 14.
    return {Bound(Sub(meanStep, StepSpread)), Bound(Add(meanStep, StepSpread))};
}

double DirectionAngle(int32_t degrees)
{
    // For 90 degrees: 90 · π / 180 = π/2.
    return StoreDouble(Div(Mul(degrees, Pi()), HalfCircle));
}

void Walk::Start(const Parameters& params, Fields& fields)
{
    MeanStep = params.MeanStep();
    PixelRadius = params.PixelRadius();
    Interval = params.Interval;
    // The picture is cleared and the grid drawn before the interval check, so a zero interval
    // throws with a fresh empty picture left behind.
    fields.ClearFields();
    fields.DrawGrid();
    // A zero interval written otherwise than "0" gets past the checks; no run can use it.
    if (Interval == 0)
        throw InvalidOpError();
    PositionX = Fields::Size / 2;
    PositionY = Fields::Size / 2;
    fields.DrawParticle(PositionX, PositionY, PixelRadius);
}

void Walk::StartTrajectory(Fields& fields) const
{
    fields.StartTrajectory(PositionX, PositionY);
    fields.MarkTrajectoryPoint(PositionX, PositionY);
}

void Walk::ClearBounce()
{
    Bounced = false;
}

void Walk::Step(Fields& fields, RandomGenerator& generator, int32_t& moveCount, const Recorder& record)
{
    fields.EraseParticle(PositionX, PositionY, PixelRadius);
    Move(generator, record);
    // Cleared after the move, so that only this move's walls can set it again; a replay that ends
    // clear of every wall is followed by a new direction.
    Bounced = false;
    HitWalls();
    // The increment goes through uint32_t, so the counter wraps from its largest value to its
    // smallest without signed overflow.
    moveCount = static_cast<int32_t>(static_cast<uint32_t>(moveCount) + 1u);
    fields.DrawParticle(PositionX, PositionY, PixelRadius);
    fields.MarkTrajectoryPoint(PositionX, PositionY);
    fields.ExtendTrajectory(PositionX, PositionY);
}

void Walk::Move(RandomGenerator& generator, const Recorder& record)
{
    if (Bounced) {
        // The velocity is the step divided by the interval, so multiplying it back gives a step of
        // the same length, mirrored in the components HitWalls flipped.
        PositionX = StoreDouble(Add(Mul(Interval, VelocityX), PositionX));
        PositionY = StoreDouble(Add(Mul(Interval, VelocityY), PositionY));
        return;
    }
    // Reseeded before every new direction; the angle and then the length come from that seed, so a
    // known seed fixes both.
    generator.Randomize();
    const int32_t degrees = generator.Random(FullCircle);
    StepAngle = DirectionAngle(degrees);
    const StepBounds bounds = StepLengthBounds(MeanStep);
    StepLength = generator.RandomRange(bounds.Low, bounds.High);
    record(StepLength);
    PositionX = StoreDouble(Add(Mul(Cos(StepAngle), StepLength), PositionX));
    PositionY = StoreDouble(Add(Mul(Sin(StepAngle), StepLength), PositionY));
    VelocityX = StoreDouble(Mul(Cos(StepAngle), Div(StepLength, Interval)));
    VelocityY = StoreDouble(Mul(Sin(StepAngle), Div(StepLength, Interval)));
}

void Walk::HitWalls()
{
    const Extended size = Fields::Size;
    // The comparison uses rounded values. With a radius of 5, an X of 295.4 rounds to 295, which
    // is not past 295, while 295.6 rounds to 296 and is set back to 295.
    if (Round(PositionX) > Round(Sub(size, PixelRadius))) {
        PositionX = StoreDouble(Sub(size, PixelRadius));
        VelocityX = -VelocityX;
        Bounced = true;
    }
    if (Round(PositionX) < Round(PixelRadius)) {
        PositionX = PixelRadius;
        VelocityX = -VelocityX;
        Bounced = true;
    }
    if (Round(PositionY) > Round(Sub(size, PixelRadius))) {
        PositionY = StoreDouble(Sub(size, PixelRadius));
        VelocityY = -VelocityY;
        Bounced = true;
    }
    if (Round(PositionY) < Round(PixelRadius)) {
        PositionY = PixelRadius;
        VelocityY = -VelocityY;
        Bounced = true;
    }
}

} // namespace altavan
