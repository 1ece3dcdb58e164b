#pragma once

#include "platform/random.h"
#include "sim/fields.h"
#include "sim/model.h"

#include <cstdint>
#include <functional>

namespace altavan {

// Half the spread of a new direction's length round the mean step, in pixels.
constexpr long double StepSpread = 4;
// A new direction is one of this many whole degrees.
constexpr int32_t FullCircle = 360;

// The bounds a new direction's length is drawn between: Round(MeanStep − 4) and
// Round(MeanStep + 4) taken as 32-bit integers, wrapped as the platform wraps them (so Low may
// come out above High).
struct StepBounds {
    int32_t Low = 0;
    int32_t High = 0;
};
// The bounds at a mean step in pixels.
StepBounds StepLengthBounds(double meanStep);
// The direction of a whole number of degrees in radians, as the walk stores it.
double DirectionAngle(int32_t degrees);

// The particle's state during one run and the moves of an iteration: new random directions,
// replays of the mirrored step after a wall, and the reflections at the four walls.
class Walk {
public:
    // Receives the step length of every new direction before the particle moves.
    using Recorder = std::function<void(double stepLength)>;

    // Mean step length in pixels, fixed for the run.
    double MeanStep = 0;
    // Particle radius in pixels, fixed for the run.
    double PixelRadius = 0;
    // Registration interval in seconds, fixed for the run.
    int32_t Interval = 0;
    // Centre of the particle, which is also the current trajectory point.
    double PositionX = 0;
    double PositionY = 0;
    // Direction of the current new step, in radians.
    double StepAngle = 0;
    // Length of the current new step in pixels (a whole number).
    double StepLength = 0;
    // The current step per second of interval.
    double VelocityX = 0;
    double VelocityY = 0;
    // The last move ended at a wall, so the next one replays the mirrored step.
    bool Bounced = false;

    // Model quantities, the fresh picture and the particle at the field's centre; raises the
    // floating-point errors of the model, and an invalid operation for a zero interval.
    void Start(const Parameters& params, Fields& fields);
    // The trajectory begins at the particle: pen there, first dot.
    void StartTrajectory(Fields& fields) const;
    // The next move draws a new direction, whatever the last one met (a run's first move).
    void ClearBounce();
    // One move with everything drawn: erase, move, walls, count, particle, dot and segment.
    void Step(Fields& fields, RandomGenerator& generator, int32_t& moveCount, const Recorder& record);
    // The replay after a wall, or a new direction from a fresh seed: angle first, length second.
    void Move(RandomGenerator& generator, const Recorder& record);
    // The right, left, bottom and top walls in this order, on rounded values.
    void HitWalls();
};

} // namespace altavan
