#include "lab/cli/progress.h"

#include <algorithm>
#include <charconv>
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

// A number with a comma as the decimal mark, whatever the process's locale.
std::string DecimalText(double value, std::chars_format format, int precision)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

} // namespace

std::string ProgressText(int64_t done, int64_t total, double seconds)
{
    const double moves = static_cast<double>(done);
    const double all = static_cast<double>(total);
    const double rate = seconds > 0 ? moves / seconds : 0;
    const double left = rate > 0 ? (all - moves) / rate : 0;
    std::string percent = DecimalText(all > 0 ? 100 * moves / all : 0.0, std::chars_format::fixed, 1);
    percent.insert(0, percent.size() < 5 ? 5 - percent.size() : 0, ' ');
    return percent + " %, " + DecimalText(rate / 1e6, std::chars_format::general, 3) + " млн перемещений/с, осталось " +
           DecimalText(left, std::chars_format::fixed, 0) + " с";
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
