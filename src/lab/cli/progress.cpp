#include "lab/cli/progress.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace altavan {

namespace {

// How often the job is looked at, and how often the line changes.
constexpr auto LookInterval = std::chrono::milliseconds(50);
constexpr auto ShowInterval = std::chrono::milliseconds(500);

} // namespace

std::string ProgressText(int64_t done, int64_t total, double seconds)
{
    const double moves = static_cast<double>(done);
    const double all = static_cast<double>(total);
    const double rate = seconds > 0 ? moves / seconds : 0;
    const double left = rate > 0 ? (all - moves) / rate : 0;
    char line[96];
    std::snprintf(line, sizeof line, "%5.1f %%, %.3g млн перемещений/с, осталось %.0f с",
                  all > 0 ? 100 * moves / all : 0.0, rate / 1e6, left);
    return line;
}

bool ErrorIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void FollowJob(ExperimentJob& job, const std::atomic<bool>& interrupted, bool showProgress)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextShow = start + ShowInterval;
    bool shown = false;
    while (!job.WaitFinished(LookInterval)) {
        if (interrupted.load()) {
            job.Cancel();
        }
        const auto now = Clock::now();
        if (!showProgress || now < nextShow) {
            continue;
        }
        nextShow = now + ShowInterval;
        const double seconds = std::chrono::duration<double>(now - start).count();
        std::fprintf(stderr, "\r\033[K%s", ProgressText(job.MovesDone(), job.MovesTotal(), seconds).c_str());
        std::fflush(stderr);
        shown = true;
    }
    job.Wait();
    if (shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

} // namespace altavan
