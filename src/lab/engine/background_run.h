#pragma once

#include "lab/engine/experiment.h"
#include "lab/formats/output_file.h"
#include "lab/engine/statistics.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace altavan {

// What a finished background run gives.
struct RunOutcome {
    ExperimentSettings Settings;
    // False when the run was cancelled or an output failed.
    bool Complete = false;
    // An output's error message, empty when none failed.
    std::string Failure;
    Summary Figures;
    // The first particles' paths, thinned to a bounded number of frames (see KeptFrames).
    std::vector<ParticlePath> Paths;
    // Wall-clock time in seconds.
    double Seconds = 0;
};

// Where a background run writes the command line's CSV files; empty names write nothing.
struct RunFiles {
    std::string Trajectories;
    std::string Msd;
};

// An experiment on a thread of its own, so that a window stays responsive: it collects the
// statistics and the first paths, and may write the CSV files as the command line does.
class BackgroundRun {
public:
    // Paths kept for display, and frames kept of each.
    static constexpr int64_t KeptPaths = 10;
    static constexpr int64_t MaxKeptFrames = 20001;

    // Opens the files (raises OutputError) and starts the run; the settings must be valid
    // (the engine's errors are raised here too).
    explicit BackgroundRun(const ExperimentSettings& settings, const RunFiles& files = {});
    // Cancels a run still going and waits for its thread; unfinished files are removed.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Asks the run to stop; it ends within the engine's 0.1 s.
    void Cancel();
    // Waits for the run's thread to end (after Cancel, within the engine's 0.1 s).
    void Wait();
    // Whether the thread is done; Outcome may be read then.
    bool Finished() const;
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
    std::atomic<bool> Done{false};
    std::thread Thread;
};

// One bar of the step-length histogram.
struct HistogramBar {
    // The length in µm, as the program's table shows it (cut to hundredths).
    double LengthUm = 0;
    int64_t Observed = 0;
    // The model's expectation: an equal share of the counts for each of its lengths, 0 otherwise.
    double Expected = 0;
};

// The histogram of an experiment's step lengths (from its counts in pixels), by increasing length.
std::vector<HistogramBar> ExperimentHistogram(const Summary& summary, const Parameters& params);
// The histogram of a saved table's lengths in µm against the model's lengths at the parameters.
std::vector<HistogramBar> TableHistogram(const std::vector<double>& stepsUm, const Parameters& params);

} // namespace altavan
