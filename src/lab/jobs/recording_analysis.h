#pragma once

#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/tracks.h"
#include "lab/io/recording/recording.h"
#include "lab/report/tracks_report.h"
#include "lab/settings/locating_settings.h"
#include "lab/settings/setting.h"
#include "lab/settings/tracks_settings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace altavan {

// How a recording is turned into tracks and their figures.
struct RecordingAnalysisSettings {
    LocateSettings Locate;
    LinkSettings Link;
    TrackSettings Tracks;
    // µm per pixel of the frames.
    double PixelSizeUm = 0;
    // Threads for locating (0: all cores); fewer for frames too large for the memory budget to
    // hold as many (FrameMemoryBudget).
    int Threads = 0;
    // Whether Locate.MinMass is chosen from the recording's first frames instead (AutoMinMass).
    bool AutoMinMass = false;
};

// What a recording gave: its tracks in pixels and their figures, the frames read, the beads
// located in them and the minimum mass they were located with.
struct RecordingAnalysis {
    std::vector<LinkedTrack> Linked;
    TrackFigures Figures;
    int64_t Frames = 0;
    int64_t Localisations = 0;
    double MinMass = 0;
};

// Tracks that give no estimate: no track has two displacements in a row; the message says what
// was found and names the settings to change, in Russian.
class NoTracksError : public NamingError {
public:
    using NamingError::NamingError;
};

// The analysis's settings from what a recording's texts give for locating, linking and the tracks;
// `threads` 0: all cores.
RecordingAnalysisSettings AnalysisSettingsOf(const LocatingSetup& locating, const TrackSetup& setup, int threads = 0);

// Locates, links and analyses every frame `reader` gives; `progress` hears of each frame done,
// on the calling thread. Empty when `cancelled` became true. Raises RecordingError for a frame
// that cannot be read or is too large for the memory budget, LinkError naming `name` for beads
// too crowded to link and NoTracksError.
std::optional<RecordingAnalysis> AnalyseRecordingFrames(RecordingReader& reader, const std::string& name,
                                                        const RecordingAnalysisSettings& settings,
                                                        const std::function<void(int64_t framesDone)>& progress,
                                                        const std::atomic<bool>& cancelled);

// The source of a recording's figures for the summary: the file, its kind, the setup of its
// tracks, the frames and beads the analysis found and the brightness floor it used.
TracksSource RecordingSource(const std::string& path, const std::string& kind, const TrackSetup& setup,
                             const RecordingAnalysis& analysis, const RecordingAnalysisSettings& settings);

// The linked tracks as CSV rows of particle, frame, time, position in µm and brightness.
std::string TrajectoriesCsv(const std::vector<LinkedTrack>& tracks, double pixelSizeUm, double frameIntervalS);

} // namespace altavan
