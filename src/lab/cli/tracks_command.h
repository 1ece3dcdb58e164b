#pragma once

#include "lab/cli/options.h"

namespace altavan {

// The command line's analysis of a tracks file (--tracks): reads it, prints the summary as text
// or JSON, writes --msd, and gives the exit code (ExitBadInput for a file that is not tracks or
// a bad option, naming it in Russian).
int AnalyseTracksFile(const LabOptions& options);

} // namespace altavan
