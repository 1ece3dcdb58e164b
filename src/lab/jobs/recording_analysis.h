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
    // The frames and the region of them analysed.
    RecordingPart Part;
    // Whether the search range is found from the steps instead (LinkAutoRange), from
    // Link.SearchRange as its first guess.
    bool AutoSearchRange = false;
    // The beads' contrast; absent: read from the recording's first frames.
    std::optional<BeadContrast> Contrast;
};

// What a recording gave: its tracks in pixels of the whole frame and their figures, the frames
// analysed, the beads located in them, the minimum mass they were located with and the search
// range they were linked with; the frames the file declares (-1 where it does not say) and what
// its reader left out.
struct RecordingAnalysis {
    std::vector<LinkedTrack> Linked;
    TrackFigures Figures;
    int64_t Frames = 0;
    int64_t Localisations = 0;
    double MinMass = 0;
    int64_t FramesDeclared = -1;
    RecordingGaps Gaps;
    SearchRangeReport Range;
    // The contrast the beads were located with and, where it was read from the frames, what they
    // showed.
    BeadContrast Contrast = BeadContrast::Bright;
    std::optional<ContrastReading> ContrastRead;
};

// Tracks that give no estimate: no track has two displacements in a row; the message says what
// was found and names the settings to change, in Russian.
class NoTracksError : public NamingError {
public:
    using NamingError::NamingError;
};

// Beads whose contrast the first frames do not show clearly enough to guess: the message names the
// contrast's setting to give, in Russian.
class ContrastUndecided : public NamingError {
public:
    using NamingError::NamingError;
};

// The analysis's settings from what a recording's texts give for locating, linking and the tracks;
// `threads` 0: all cores.
RecordingAnalysisSettings AnalysisSettingsOf(const LocatingSetup& locating, const TrackSetup& setup, int threads = 0);

// Locates, links and analyses the frames `reader` gives within the settings' part, in its region
// alone; the tracks keep the recording's frame numbers and whole-frame pixels, and a frame the
// reader left out leaves a gap in time. The frames before the part are read, not located.
// `progress` hears of each frame passed (from the recording's start), on the calling thread.
// The beads are kept and linked once the frames are read, again at each pass of an automatic
// search range (never reading the file again). Empty when `cancelled` became true, or when the
// reader, opened with it as its stop, stopped in the middle of a frame. Raises RecordingError for
// a frame that cannot be read or a recording without a whole frame, SettingsError naming the
// part's setting when the recording has no such frames or region (found once it ends, where it
// does not give its length), LinkError naming `name` for beads too crowded to link,
// NoTracksError and ContrastUndecided.
std::optional<RecordingAnalysis> AnalyseRecordingFrames(RecordingReader& reader, const std::string& name,
                                                        const RecordingAnalysisSettings& settings,
                                                        const std::function<void(int64_t framesDone)>& progress,
                                                        const std::atomic<bool>& cancelled);

// The region of a frame as a frame of its own, its samples copied.
Frame FramePart(const Frame& frame, const PixelRegion& region);

// The source of a recording's figures for the summary: the file, its kind, the setup of its
// tracks, the part analysed, the frames and beads the analysis found and the brightness floor it
// used.
TracksSource RecordingSource(const std::string& path, const std::string& kind, const TrackSetup& setup,
                             const RecordingAnalysis& analysis, const RecordingAnalysisSettings& settings);

// The linked tracks as CSV rows of particle, frame, time, position in µm and brightness.
std::string TrajectoriesCsv(const std::vector<LinkedTrack>& tracks, double pixelSizeUm, double frameIntervalS);

} // namespace altavan
