#pragma once

#include "lab/jobs/experiment_job.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace altavan {

// The progress line of a run on standard error, for moves and for frames alike: kept only where
// a terminal shows it, changed at most twice a second, and taken away at the end.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Puts the text `describe()` gives on the line when it is due; `describe` is not called
    // otherwise.
    template <typename Describe>
    void Update(const Describe& describe)
    {
        const Clock::time_point now = Clock::now();
        if (Terminal && now >= NextShow) {
            NextShow = now + ShowInterval;
            Put(describe());
        }
    }
    // Seconds since the line began.
    double Seconds() const;
    // Takes the line away, before a message or at the end.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds ShowInterval{500};

    void Put(const std::string& text);

    bool Terminal;
    bool Shown = false;
    Clock::time_point Start;
    Clock::time_point NextShow;
};

// The progress of an experiment: percent done, millions of moves per second and the seconds left.
std::string ProgressText(int64_t done, int64_t total, double seconds);

// The progress of a recording's frames: frame `done` of `total` with the percent, or of an
// unknown total (below one).
std::string FrameProgressText(int64_t done, int64_t total);

// Waits for a job to finish, cancelling it once `interrupted` is set, with its progress line.
void FollowJob(ExperimentJob& job, const std::atomic<bool>& interrupted);

} // namespace altavan
