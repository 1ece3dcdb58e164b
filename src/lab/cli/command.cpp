#include "lab/cli/command.h"

#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/engine/settings.h"
#include "lab/engine/statistics.h"
#include "lab/formats/experiment_job.h"
#include "lab/formats/report.h"
#include "lab/formats/table_reader.h"
#include "platform/errors.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>

namespace altavan {

namespace {

// Set by Ctrl+C and SIGTERM; the run is cancelled when it is seen.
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

// Runs the experiment the options ask for, writing its files.
int RunExperiment(const LabOptions& options)
{
    ExperimentSettings settings;
    try {
        settings.Params = ReadLabParameters(options.Texts);
    } catch (const OptionError& error) {
        return Fail(ExitBadInput, error.what());
    }
    settings.Particles = options.Particles;
    settings.Moves = options.Moves;
    settings.Seed = options.Seed ? *options.Seed : ClockSeed();
    settings.Walls = options.Walls;
    settings.Threads = options.Threads;

    // Both outputs are opened before the run, so a path that cannot be written fails at once.
    std::unique_ptr<ExperimentJob> job;
    try {
        job = std::make_unique<ExperimentJob>(settings, RunFiles{options.Trajectories, options.Msd});
    } catch (const PlatformError& error) {
        return Fail(ExitBadInput, std::string("--temperature, --radius, --viscosity, --interval, --scale: ") +
                                      error.what());
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    }
    FollowJob(*job, Interrupted, ErrorIsTerminal());

    const RunOutcome& outcome = job->Outcome();
    if (!outcome.Failure.empty()) {
        return Fail(ExitWriteFailure, outcome.Failure);
    }
    if (!outcome.Complete || Interrupted.load()) {
        return Fail(ExitInterrupted, "прервано, файлы не записаны");
    }
    const ReportSource source = ExperimentSource(settings, outcome.Seconds);
    // Standard output carries a CSV file then; the summary goes beside the progress.
    std::FILE* stream = options.Trajectories == "-" || options.Msd == "-" ? stderr : stdout;
    if (!PrintSummary(stream, outcome.Figures, source, options.Json)) {
        return Fail(ExitWriteFailure, "cannot write the summary");
    }
    return ExitDone;
}

} // namespace

int RunCommand(const std::vector<std::string>& args)
{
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
    try {
        if (!options.Table.empty()) {
            // Reading a table writes nothing, so Ctrl+C may end it at once, even while it waits
            // on a terminal or a pipe.
            return AnalyseTable(options);
        }
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        return RunExperiment(options);
    } catch (const std::bad_alloc&) {
        return Fail(ExitWriteFailure, "out of memory");
    }
}

} // namespace altavan
