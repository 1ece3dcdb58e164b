#pragma once

#include "lab/engine/experiment.h"
#include "lab/engine/statistics.h"
#include "sim/model.h"

#include <string>
#include <vector>

namespace altavan {

// The shortest text that reads back as the same double, with a point as the decimal mark
// whatever the locale; empty for NaN.
std::string NumberText(double value);
// Appends NumberText(value).
void AppendNumber(std::string& out, double value);

// The header line of the trajectories file, named as particle-tracking tools name the columns.
std::string TrajectoryHeader();
// Appends one row per frame of a piece of a path (a later piece's first frame, already written
// with the piece before, is left out): particle, frame, time in s, position in µm and the step
// in µm of the move that led to the frame (empty for frame 0 and for a replay after a wall).
void AppendTrajectoryRows(std::string& out, const ParticlePath& path, const Parameters& params);

// The mean squared displacement per lag with its header line.
std::string MsdCsv(const std::vector<MsdPoint>& msd);

} // namespace altavan
