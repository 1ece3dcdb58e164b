#pragma once

#include "lab/cli/options.h"
#include "lab/report/tracks_report.h"
#include "lab/settings/tracks_settings.h"

namespace altavan {

// The command line's analysis of a tracks file (--tracks): reads it, prints the summary as text
// or JSON, writes --msd, and gives the exit code (ExitBadInput for a file that is not tracks or
// a bad option, naming it in Russian).
int AnalyseTracksFile(const LabOptions& options);

// The tracks' summary printed, text or JSON, and the exit code: ExitBadInput, said on standard
// error, where the tracks cannot give D (the summary says why).
int PrintTracksSummary(const LabOptions& options, const TrackFigures& figures, const TracksSource& source);

// The texts of a tracks analysis as the options give them: absent where an option was not given.
TrackTexts TrackTextsOfOptions(const LabOptions& options);

} // namespace altavan
