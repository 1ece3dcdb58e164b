#pragma once

#include "lab/engine/experiment.h"
#include "lab/engine/statistics.h"
#include "lab/io/output_file.h"
#include "lab/jobs/background_job.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altavan {

// What a finished experiment job gives.
struct RunOutcome {
    ExperimentSettings Settings;
    // False when the run was cancelled or an output failed.
    bool Complete = false;
    // Why an output failed ("out of memory" when memory ran out), empty when nothing failed.
    std::string Failure;
    Summary Figures;
    // The first particles' paths, thinned to a bounded number of frames (see KeptFrames).
    std::vector<ParticlePath> Paths;
    // Wall-clock time in seconds.
    double Seconds = 0;
};

// Where a job writes the CSV files ("-": standard output); empty names write nothing.
struct RunFiles {
    std::string Trajectories;
    std::string Msd;
};

// The one way the lab runs an experiment, for the command line and the window alike: the walk
// on a thread of its own (the caller stays free to show progress or to cancel), the statistics,
// the first paths for display, and the CSV files written as the paths arrive. A file is put in
// its target's place only when the run is complete; a cancelled or failed run leaves none.
class ExperimentJob {
public:
    // Paths kept for display, and frames kept of each.
    static constexpr int64_t KeptPaths = 10;
    static constexpr int64_t MaxKeptFrames = 20001;

    // Takes the settings (raises the engine's errors for settings it cannot use), then opens
    // the files (raises OutputError, leaving none), and starts the run (raises ThreadStartError,
    // leaving no file).
    explicit ExperimentJob(const ExperimentSettings& settings, const RunFiles& files = {});
    // Cancels a run still going and waits for its thread; unfinished files are removed.
    ~ExperimentJob();
    ExperimentJob(const ExperimentJob&) = delete;
    ExperimentJob& operator=(const ExperimentJob&) = delete;

    // Asks the run to stop; it ends within the engine's 0.1 s.
    void Cancel();
    // Waits for the run's thread to end (after Cancel, within the engine's 0.1 s).
    void Wait();
    // Whether the thread is done; Outcome may be read then.
    bool Finished() const;
    // Waits up to `timeout` for the thread's work to end; whether it has (then as Finished).
    bool WaitFinished(std::chrono::milliseconds timeout);
    // Moves walked so far and in all.
    int64_t MovesDone() const;
    int64_t MovesTotal() const;
    // The result; only after Finished() returned true.
    const RunOutcome& Outcome() const;

    // The frames kept of a path of `moves` moves: every one up to MaxKeptFrames, else every
    // k-th with the last one always among them.
    static std::vector<int64_t> KeptFrames(int64_t moves);

private:
    // The thread's work.
    void Work();

    RunOutcome Result;
    Experiment Engine;
    std::unique_ptr<OutputFile> Trajectories;
    std::unique_ptr<OutputFile> Msd;
    // Started once the files are open; the engine's own flag cancels the walk. Last, so that
    // the thread has ended before the members it uses go.
    std::optional<JobThread> Thread;
};

} // namespace altavan
