#pragma once

#include "platform/canvas.h"

namespace altavan {

// The two 300 x 300 drawing fields with their persistent drawing state, and every drawing
// operation made on them. Coordinates are reals; each box corner is rounded on its own.
class Fields {
public:
    // Side of both square fields, in pixels.
    static constexpr int Size = 300;

    // The particle field black and the trajectory field white: the panels' colours.
    Fields();

    // The particle field (left).
    const Canvas& Particle() const;
    // The trajectory field (right).
    const Canvas& Trajectory() const;

    // Both fields to their background colours.
    void ClearFields();
    // The grey grid every 15 pixels on the trajectory field; leaves its pen grey at (300, 300).
    void DrawGrid();
    // White disc of radius r at (x, y) on the particle field.
    void DrawParticle(double x, double y, double r);
    // Black disc over the one DrawParticle drew at the same place.
    void EraseParticle(double x, double y, double r);
    // Makes (x, y) the start of the trajectory: pen red at the rounded point.
    void StartTrajectory(double x, double y);
    // Dot of radius 3 at (x, y), filled black, outlined in the pen colour of the moment.
    void MarkTrajectoryPoint(double x, double y);
    // Red segment from the previous trajectory point to (x, y); the pen is black afterwards.
    void ExtendTrajectory(double x, double y);

private:
    Canvas ParticleField;
    Canvas TrajectoryField;
};

} // namespace altavan
