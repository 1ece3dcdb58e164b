// altavan-lab: many particles on the main program's model, with their statistics; or the
// statistics of a table the main program saved.

#include "lab/formats/csv.h"
#include "lab/engine/experiment.h"
#include "lab/window/lab_window.h"
#include "lab/cli/options.h"
#include "lab/formats/output_file.h"
#include "lab/formats/report.h"
#include "lab/engine/statistics.h"
#include "lab/formats/table_reader.h"
#include "platform/errors.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace altavan;

namespace {

// Exit codes.
constexpr int ExitDone = 0;
constexpr int ExitWriteFailure = 1;
constexpr int ExitBadInput = 2;
constexpr int ExitInterrupted = 130;

// Set by Ctrl+C; the monitor thread passes it on to the experiment.
std::atomic<bool> Interrupted{false};

extern "C" void OnInterrupt(int)
{
    Interrupted.store(true);
}

// Prints "altavan-lab: <message>" on standard error and gives the exit code.
int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "altavan-lab: %s\n", message.c_str());
    return code;
}

// Whether a graphical session is there for the window: an X or Wayland display, or a Qt
// platform chosen explicitly (as offscreen).
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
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

// A seed from the clock, for a run without --seed.
uint64_t ClockSeed()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Watches a running experiment on its own thread: passes Ctrl+C on as a cancel, and on a
// terminal shows the progress (percent, moves per second, time left) on standard error.
class Monitor {
public:
    // Starts watching.
    Monitor(Experiment& experiment, bool showProgress)
        : Watched(experiment), ShowProgress(showProgress), Thread([this] { Watch(); })
    {
    }
    // Stops watching and clears the progress line.
    ~Monitor()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
        }
        Wake.notify_all();
        Thread.join();
        if (Shown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }

private:
    // The thread's loop.
    void Watch()
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto nextShow = start + std::chrono::milliseconds(500);
        std::unique_lock<std::mutex> lock(Mutex);
        while (!Wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return Stopping; })) {
            if (Interrupted.load()) {
                Watched.Cancel();
            }
            const auto now = Clock::now();
            if (!ShowProgress || now < nextShow) {
                continue;
            }
            nextShow = now + std::chrono::milliseconds(500);
            const double done = static_cast<double>(Watched.MovesDone());
            const double total = static_cast<double>(Watched.MovesTotal());
            const double seconds = std::chrono::duration<double>(now - start).count();
            const double rate = seconds > 0 ? done / seconds : 0;
            const double left = rate > 0 ? (total - done) / rate : 0;
            std::fprintf(stderr, "\r\033[K%5.1f %%, %.3g млн перемещений/с, осталось %.0f с",
                         total > 0 ? 100 * done / total : 0.0, rate / 1e6, left);
            std::fflush(stderr);
            Shown = true;
        }
    }

    Experiment& Watched;
    const bool ShowProgress;
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stopping = false;
    bool Shown = false;
    std::thread Thread;
};

// Prints the summary, as text or JSON; false when the stream fails.
bool PrintSummary(std::FILE* stream, const Summary& summary, const ReportSource& source, bool json)
{
    const std::string text = json ? SummaryJson(summary, source) : SummaryText(summary, source);
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

// The statistics of a saved table.
int AnalyseTable(const LabOptions& options)
{
    SavedTable table;
    try {
        table = ReadTableFile(options.Table);
    } catch (const TableError& error) {
        return Fail(ExitBadInput, error.what());
    }
    BoxTexts texts = options.Texts;
    texts.Interval = table.IntervalText;
    ReportSource source;
    try {
        source.Params = ReadLabParameters(texts);
    } catch (const OptionError& error) {
        return Fail(ExitBadInput, error.what());
    }
    source.Table = options.Table;
    Summary summary;
    try {
        summary = Statistics::OfTable(source.Params, table.StepsUm);
    } catch (const PlatformError& error) {
        return Fail(ExitBadInput, options.Table + ": " + error.what());
    }
    if (!PrintSummary(stdout, summary, source, options.Json)) {
        return Fail(ExitWriteFailure, "cannot write the summary to standard output");
    }
    return ExitDone;
}

// Runs the experiment the options ask for.
int RunExperiment(const LabOptions& options)
{
    ReportSource source;
    try {
        source.Params = ReadLabParameters(options.Texts);
    } catch (const OptionError& error) {
        return Fail(ExitBadInput, error.what());
    }
    ExperimentSettings settings;
    settings.Params = source.Params;
    settings.Particles = options.Particles;
    settings.Moves = options.Moves;
    settings.Seed = options.Seed ? *options.Seed : ClockSeed();
    settings.Walls = options.Walls;
    settings.Threads = options.Threads;
    source.Particles = settings.Particles;
    source.Moves = settings.Moves;
    source.Seed = settings.Seed;
    source.Walls = settings.Walls;

    std::unique_ptr<Experiment> experiment;
    try {
        experiment = std::make_unique<Experiment>(settings);
    } catch (const PlatformError& error) {
        return Fail(ExitBadInput, std::string("--temperature, --radius, --viscosity, --interval, --scale: ") +
                                      error.what());
    }

    // Both outputs are opened before the run, so a path that cannot be written fails at once.
    std::unique_ptr<OutputFile> trajectories;
    std::unique_ptr<OutputFile> msd;
    try {
        if (!options.Trajectories.empty()) {
            trajectories = std::make_unique<OutputFile>(options.Trajectories);
            trajectories->Write(TrajectoryHeader());
        }
        if (!options.Msd.empty()) {
            msd = std::make_unique<OutputFile>(options.Msd);
        }
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    }

    Statistics statistics(settings.Params, settings.Moves);
    std::string rows;
    std::string writeFailure;
    // Rows are written as the paths arrive: a trajectories file can be far larger than memory.
    const auto sink = [&](const ParticlePath& path) {
        statistics.Add(path);
        if (!trajectories || !writeFailure.empty()) {
            return;
        }
        rows.clear();
        AppendTrajectoryRows(rows, path, settings.Params);
        try {
            trajectories->Write(rows);
        } catch (const OutputError& error) {
            writeFailure = error.what();
            experiment->Cancel();
        }
    };

    const auto start = std::chrono::steady_clock::now();
    bool complete = false;
    {
        Monitor monitor(*experiment, ErrorIsTerminal());
        complete = experiment->Run(sink);
    }
    source.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!writeFailure.empty()) {
        return Fail(ExitWriteFailure, writeFailure);
    }
    if (!complete || Interrupted.load()) {
        // The outputs' destructors remove their temporary files.
        return Fail(ExitInterrupted, "прервано, файлы не записаны");
    }

    const Summary summary = statistics.Result();
    try {
        if (msd) {
            msd->Write(MsdCsv(summary.Msd));
        }
        if (trajectories) {
            trajectories->Finish();
        }
        if (msd) {
            msd->Finish();
        }
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    }
    // Standard output carries a CSV file then; the summary goes beside the progress.
    std::FILE* stream = options.Trajectories == "-" || options.Msd == "-" ? stderr : stdout;
    if (!PrintSummary(stream, summary, source, options.Json)) {
        return Fail(ExitWriteFailure, "cannot write the summary");
    }
    return ExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    // Without arguments on a display the program opens its window; otherwise it is the
    // command line, with the defaults of every option.
    if (argc == 1 && HasDisplay()) {
        return RunLabWindow(argc, argv);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    LabOptions options;
    try {
        options = ParseOptions(args);
    } catch (const OptionError& error) {
        return Fail(ExitBadInput, error.what());
    }
    if (options.Help) {
        std::fputs(HelpText().c_str(), stdout);
        return ExitDone;
    }
    if (options.Version) {
        std::printf("altavan-lab %s\n", ALTAVAN_FILE_VERSION);
        return ExitDone;
    }
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    try {
        return options.Table.empty() ? RunExperiment(options) : AnalyseTable(options);
    } catch (const std::bad_alloc&) {
        return Fail(ExitWriteFailure, "out of memory");
    }
}
