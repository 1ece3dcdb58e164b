#pragma once

#include "lab/engine/tracks.h"
#include "lab/io/tracks/tracks_reader.h"
#include "lab/jobs/background_job.h"
#include "lab/report/tracks_report.h"
#include "lab/settings/tracks_settings.h"

#include <string>
#include <vector>

namespace altavan {

// A tracks file to be analysed: the file and the settings' texts.
struct TracksRequest {
    std::string Path;
    TrackTexts Texts;
};

// What the file and the texts give cause to warn of, for each interface to word.
struct TracksWarnings {
    // What the texts give cause to warn of (a pixel size given for positions already in µm).
    std::vector<SettingsText> Settings;
    // A lab file of the main program's walk rather than plane Brownian motion: D comes out 1.5
    // times larger.
    bool ProgramModel = false;
};

// What a tracks file gives: the figures, their source for the summary, and the warnings.
struct TracksAnalysis {
    TrackFigures Figures;
    TracksSource Source;
    TracksWarnings Warnings;
};

// Tracks of which no track has two displacements in a row between neighbouring frames: D cannot
// be estimated. Carries the warnings found before, which are given before the error.
class NoDisplacementsError : public TracksError {
public:
    NoDisplacementsError(const std::string& path, const TracksWarnings& warnings);
    TracksWarnings Warnings;
};

// The one analysis of a tracks file, for the command line and the window: reads the file
// (TracksError naming it), then the texts (SettingsError naming the setting), scales pixels to µm
// and estimates (NoDisplacementsError). Raises JobCancelled between those stages once the job is
// cancelled.
TracksAnalysis RunTracksJob(const TracksRequest& request, JobControl& control);

} // namespace altavan
