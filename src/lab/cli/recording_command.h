#pragma once

#include "lab/cli/options.h"

#include <atomic>

namespace altavan {

// The command line's analysis of a microscope recording (--recording): locates the beads in
// every frame, links them into tracks, prints the tracks' summary as text or JSON and writes
// --trajectories and --msd. Gives the exit code: ExitBadInput for a file that is not a recording
// or a bad option (named, in Russian), ExitInterrupted once `interrupted` is set.
int AnalyseRecording(const LabOptions& options, const std::atomic<bool>& interrupted);

// Makes a synthetic recording (--render) and the CSV of its beads' true positions beside it
// (FILE.truth.csv); the same exit codes.
int RenderRecording(const LabOptions& options, const std::atomic<bool>& interrupted);

} // namespace altavan
