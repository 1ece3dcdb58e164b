#include "lab/cli/progress.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace altavan {

namespace {

// How often a job is looked at.
constexpr auto LookInterval = std::chrono::milliseconds(50);

// A number with a comma as the decimal mark, whatever the process's locale.
std::string DecimalText(double value, std::chars_format format, int precision)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Whether standard error is a terminal, where the progress line goes.
bool ErrorIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

} // namespace

ProgressLine::ProgressLine()
    : Terminal(ErrorIsTerminal()), Start(Clock::now()), NextShow(Start + ShowInterval)
{
}

ProgressLine::~ProgressLine()
{
    Clear();
}

double ProgressLine::Seconds() const
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

void ProgressLine::Put(const std::string& text)
{
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    Shown = true;
}

void ProgressLine::Clear()
{
    if (Shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        Shown = false;
    }
}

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

std::string FrameProgressText(int64_t done, int64_t total)
{
    const std::string frame = "кадр " + std::to_string(done);
    return total > 0 ? frame + " из " + std::to_string(total) + " (" + std::to_string(100 * done / total) + " %)" : frame;
}

void FollowJob(ExperimentJob& job, const std::atomic<bool>& interrupted)
{
    ProgressLine line;
    while (!job.WaitFinished(LookInterval)) {
        if (interrupted.load()) {
            job.Cancel();
        }
        line.Update([&] { return ProgressText(job.MovesDone(), job.MovesTotal(), line.Seconds()); });
    }
    job.Wait();
}

} // namespace altavan
