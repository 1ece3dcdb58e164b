#pragma once

#include "lab/engine/tracks.h"
#include "lab/settings/setting.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace altavan {

// A file that is not a tracks file or cannot be read; the message names the file and says why,
// in Russian, and names the setting that would help where there is one.
class TracksError : public NamingError {
public:
    using NamingError::NamingError;
};

// The column layouts recognised by their names.
enum class TracksLayout {
    // x, y, frame, particle (the Python tracking library's table), positions in pixels.
    Python,
    // TRACK_ID, POSITION_X, POSITION_Y, FRAME with the spot export's three extra header lines.
    TrackMate,
    // The lab's trajectories: particle, frame, t_s, x_um, y_um, step_um.
    Lab,
};

// What a tracks file holds.
struct TracksFile {
    TracksLayout Layout = TracksLayout::Python;
    // Positions in µm when InMicrometres, otherwise in pixels.
    std::vector<Track> Tracks;
    bool InMicrometres = false;
    // Δt from the file's own times; NaN where it has none.
    double FrameIntervalS = std::numeric_limits<double>::quiet_NaN();
    // A lab file whose step lengths take only a handful of values: the main program's walk.
    bool ProgramModel = false;
    int64_t DistinctSteps = 0;
    // Rows without a track (spots a tracker left unlinked), left out.
    int64_t Unlinked = 0;
};

// The name of a layout, for the summary.
std::string LayoutName(TracksLayout layout);

// The layout the column names of a tracks text give; empty for a text that names none or holds
// binary data. Only the lines up to the column names are read, so a file's start will do.
std::optional<TracksLayout> TracksLayoutOf(const std::string& text);

// The tracks in a CSV text (comma, semicolon or tab between fields); `name` is the file's name
// for the messages. Raises TracksError.
TracksFile ParseTracks(const std::string& text, const std::string& name);

// Reads a tracks file (at most 256 MiB); raises TracksError.
TracksFile ReadTracksFile(const std::string& path);

// Multiplies every position by `micrometresPerUnit`.
void ScaleTracks(std::vector<Track>& tracks, double micrometresPerUnit);

} // namespace altavan
