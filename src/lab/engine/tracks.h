#pragma once

#include "lab/engine/track_types.h"

#include <vector>

namespace altavan {

// The figures of the tracks (R = 8.314 J/(mol·K) for N_A), made of the steps of track_steps.h:
// the tracks of stuck beads and the short ones left out first (unless settings keep them, or no
// track would be left), by the χ² rule of FindLeftOut.
// Raises std::invalid_argument when no track has two displacements in a row or the settings are
// not positive.
TrackFigures AnalyseTracks(const std::vector<Track>& tracks, const TrackSettings& settings);

} // namespace altavan
