#pragma once

#include "lab/engine/link.h"
#include "lab/engine/tracks.h"
#include "lab/io/recording/recording.h"
#include "lab/settings/locating_settings.h"
#include "lab/settings/setting.h"
#include "lab/settings/tracks_settings.h"
#include "lab/io/tracks/tracks_reader.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace altavan {

// What the tracks' figures came from and with what settings, for the summary.
struct TracksSource {
    std::string File;
    TracksLayout Layout = TracksLayout::Python;
    // µm per pixel; NaN when the file gives positions in µm.
    double PixelSizeUm = std::numeric_limits<double>::quiet_NaN();
    // Whether Δt came from the file's own times.
    bool IntervalFromFile = false;
    double ExposureS = 0;
    uint64_t Seed = 0;
    int Replicates = 0;
    // T, η, a and a's tolerance as given (NaN where not), and the settings missing for k.
    double TemperatureK = std::numeric_limits<double>::quiet_NaN();
    double ViscosityPaS = std::numeric_limits<double>::quiet_NaN();
    double RadiusUm = std::numeric_limits<double>::quiet_NaN();
    double RadiusToleranceUm = 0;
    // T's and η's tolerances, and whether η is water's at T.
    double TemperatureToleranceK = 0;
    double ViscosityTolerancePaS = 0;
    bool ViscosityOfWater = false;
    std::vector<Setting> Missing;
    // Whether the tracks of stuck beads and the short ones were to be left out.
    bool LeaveOutStuck = true;
    // A lab file of the main program's walk, its distinct step lengths, and spots without a track.
    bool ProgramModel = false;
    int64_t DistinctSteps = 0;
    int64_t Unlinked = 0;
    // Tracks found in a recording: its kind, the frames read, the beads located in them and the
    // minimum mass they were located with, and whether that was chosen from the frames; the part
    // of it analysed, the frames counted from its first.
    bool FromRecording = false;
    std::string RecordingKind;
    int64_t Frames = 0;
    int64_t Localisations = 0;
    double MinMass = 0;
    bool MinMassAuto = false;
    // The frames the recording declares (-1 where it does not say) and what its reader left out.
    int64_t FramesDeclared = -1;
    RecordingGaps Gaps;
    RecordingPart Part;
    // The search range the recording's beads were linked with and what it cut.
    SearchRangeReport Range;
    // The beads' contrast they were located with and, where it was read from the frames, what
    // they showed.
    BeadContrast Contrast = BeadContrast::Bright;
    std::optional<ContrastReading> ContrastRead;
};

// Why the frames showed the contrast they did, or too little of it, in Russian.
std::string ContrastWhy(const ContrastReading& reading);

// What a recording's reader left out, in Russian, for the warnings and the summary: `declared`
// the frames the file declares (-1 where it does not say), `read` the frames given. Empty where
// no frame was lost.
std::string RecordingGapsText(const RecordingGaps& gaps, int64_t declared, int64_t read);

// The source of the figures of a file read with a setup.
TracksSource SourceOf(const std::string& path, const TracksFile& file, const TrackSetup& setup);

// Fewer tracks than this make the bootstrap's interval too narrow to trust.
constexpr int64_t FewTracks = 10;

// A search range cutting more than this share of the steps is warned of.
constexpr double CutShareWarned = 0.01;

// What the search range of a recording's tracks gives cause to warn of, in Russian, each a
// sentence without its full stop: more than CutShareWarned of the steps cut, and a range beyond
// half the median distance to the nearest bead; the settings named with `names`.
std::vector<std::string> SearchRangeWarnings(const TracksSource& source, SettingNames names);

// Why the tracks cannot give D (D̂ ≤ 0), in Russian, each a sentence without its full stop: what
// applies of too few tracks, steps cut by the search range, stuck beads kept, drift left, and what
// the steps' correlation says; empty where D was estimated.
std::vector<std::string> NoDiffusionReasons(const TrackFigures& figures, const TracksSource& source, SettingNames names);

// The warnings the JSON lists: why there is no D, and too few tracks for the bootstrap.
std::vector<std::string> TracksJsonWarnings(const TrackFigures& figures, const TracksSource& source);

// What the diagnostics of pure diffusion and the spread of a recording's analysis choices give
// cause to warn of, in Russian, each a sentence without its full stop saying what it suggests; the
// settings named with `names`.
std::vector<std::string> DiffusionWarnings(const TrackFigures& figures, SettingNames names);

// The relative half-width of the spread the analysis choices give D, (high − low)/(2D̂), and of
// D's statistical interval; NaN where there is none.
double ChoicesHalfWidth(const TrackFigures& figures);
double IntervalHalfWidth(const TrackFigures& figures);

// The summary in Russian with the decimal comma; its hints name the settings with `names`, the
// interface's own.
std::string TracksSummaryText(const TrackFigures& figures, const TracksSource& source, SettingNames names);

// The same figures as one JSON object (NaN as null), numbers in full precision.
std::string TracksSummaryJson(const TrackFigures& figures, const TracksSource& source);

// The ensemble MSD with its counts and the fitted line with its band, one lag a row.
std::string TracksMsdCsv(const TrackFigures& figures);

} // namespace altavan
