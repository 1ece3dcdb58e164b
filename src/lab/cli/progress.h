#pragma once

#include "lab/jobs/experiment_job.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace altavan {

// The progress line of a run: percent done, millions of moves per second and the seconds left.
std::string ProgressText(int64_t done, int64_t total, double seconds);

// Whether standard error is a terminal, where the progress line goes.
bool ErrorIsTerminal();

// Waits for a job to finish: cancels it once `interrupted` is set, and with `showProgress`
// keeps the progress line on standard error up to date, clearing it at the end.
void FollowJob(ExperimentJob& job, const std::atomic<bool>& interrupted, bool showProgress);

} // namespace altavan
