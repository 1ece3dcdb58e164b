#include "lab/cli/command.h"

#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/cli/recording_command.h"
#include "lab/cli/setting_names.h"
#include "lab/cli/tracks_command.h"
#include "lab/settings/values.h"
#include "lab/engine/statistics.h"
#include "lab/jobs/experiment_job.h"
#include "lab/io/file_kind.h"
#include "lab/report/experiment_report.h"
#include "lab/io/table/table_reader.h"
#include "platform/errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>

namespace altavan {

namespace {

// Set by a signal that ends the program (Ctrl+C, SIGTERM, the terminal closed, ...); the run is
// cancelled when it is seen, and the exit code is 128 + the signal's number.
std::atomic<bool> Interrupted{false};
std::atomic<int> StopSignal{0};

extern "C" void OnInterrupt(int signal)
{
    StopSignal.store(signal);
    Interrupted.store(true);
}

// A closed pipe and a file-size limit become write errors, reported like any other: set before
// anything is dispatched, so every output, a table's summary too, says why it failed.
void IgnoreWriteSignals()
{
#ifndef _WIN32
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        std::signal(signal, SIG_IGN);
    }
#endif
}

// Every signal that would end the program stops the run instead, so its files are removed.
void CatchEndingSignals()
{
    for (const int signal : {SIGINT, SIGTERM}) {
        std::signal(signal, OnInterrupt);
    }
#ifndef _WIN32
    for (const int signal : {SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU}) {
        std::signal(signal, OnInterrupt);
    }
#endif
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
    } catch (const PlatformError&) {
        return Fail(ExitBadInput, options.Table + ": при этих параметрах таблица не обрабатывается");
    }
    if (!PrintSummary(stdout, summary, source, options.Json)) {
        return Fail(ExitWriteFailure, "не удаётся вывести сводку в стандартный вывод");
    }
    return ExitDone;
}

// The camera of a Brownian experiment: its localisation error and an exposure within the
// interval, blur only without walls; raises SettingsError naming the setting.
void ReadCamera(const LabOptions& options, ExperimentSettings& settings)
{
    if (!options.LocalisationErrorText.empty()) {
        settings.LocalisationErrorUm =
            ReadNumber(Setting::LocalisationError, options.LocalisationErrorText, Bound::FromZero);
    }
    if (options.ExposureText.empty()) {
        return;
    }
    const std::string& text = options.ExposureText;
    settings.ExposureSeconds = ReadNumber(Setting::Exposure, text, Bound::FromZero);
    if (settings.ExposureSeconds > settings.Params.Interval) {
        throw SettingsError(Setting::Exposure, "«" + text + "» с — дольше интервала регистрации (" +
                                                   std::to_string(settings.Params.Interval) + " с)");
    }
    if (settings.ExposureSeconds > 0 && settings.Walls) {
        throw SettingsError(Setting::Exposure,
                            "размытие движением моделируется только без стенок (" + Naming(Setting::Walls) + ")");
    }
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
    settings.Model = options.Model;
    try {
        ReadCamera(options, settings);
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    }

    // Both outputs are opened before the run, so a path that cannot be written fails at once.
    std::unique_ptr<ExperimentJob> job;
    try {
        job = std::make_unique<ExperimentJob>(settings, RunFiles{options.Trajectories, options.Msd});
    } catch (const PlatformError&) {
        return Fail(ExitBadInput, "--temperature, --radius, --viscosity, --interval, --scale: "
                                  "при этих значениях опыт не вычисляется");
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    } catch (const ThreadStartError& error) {
        return Fail(ExitWriteFailure, error.what());
    }
    FollowJob(*job, Interrupted, ErrorIsTerminal());

    const RunOutcome& outcome = job->Outcome();
    if (!outcome.Failure.empty()) {
        return Fail(ExitWriteFailure, outcome.Failure);
    }
    if (!outcome.Complete || Interrupted.load()) {
        const int signal = StopSignal.load();
        return Fail(signal > 0 ? 128 + signal : ExitInterrupted, "прервано, файлы не записаны");
    }
    const ReportSource source = ExperimentSource(settings, outcome.Seconds);
    // Standard output carries a CSV file then; the summary goes beside the progress.
    std::FILE* stream = options.Trajectories == "-" || options.Msd == "-" ? stderr : stdout;
    if (!PrintSummary(stream, outcome.Figures, source, options.Json)) {
        return Fail(ExitWriteFailure, errno == EPIPE ? "сводку не вывести: программа, читавшая её, завершилась раньше"
                                                     : "не удаётся вывести сводку");
    }
    return ExitDone;
}

} // namespace

bool IsFileArgument(const std::vector<std::string>& args)
{
    return args.size() == 1 && !args[0].empty() && args[0][0] != '-';
}

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "altavan-lab: %s\n", message.c_str());
    return code;
}

int RunCommand(const std::vector<std::string>& given)
{
    IgnoreWriteSignals();
    std::vector<std::string> args = given;
    if (IsFileArgument(args)) {
        // A file alone is analysed by the option its content asks for.
        const std::string& path = given[0];
        switch (RecogniseFile(path)) {
        case LabFileKind::Recording:
            args = {"--recording", path};
            break;
        case LabFileKind::Tracks:
            args = {"--tracks", path};
            break;
        case LabFileKind::Table:
            args = {"--table", path};
            break;
        case LabFileKind::Unknown:
            return Fail(ExitBadInput, UnknownFileMessage(path));
        }
    }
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
        if (!options.Tracks.empty()) {
            return AnalyseTracksFile(options);
        }
        if (!options.Table.empty()) {
            // Reading a table writes nothing, so Ctrl+C may end it at once, even while it waits
            // on a terminal or a pipe.
            return AnalyseTable(options);
        }
        CatchEndingSignals();
        if (!options.Recording.empty() || !options.Render.empty()) {
            const int code = options.Render.empty() ? AnalyseRecording(options, Interrupted)
                                                    : RenderRecording(options, Interrupted);
            const int signal = StopSignal.load();
            return code == ExitInterrupted && signal > 0 ? 128 + signal : code;
        }
        return RunExperiment(options);
    } catch (const std::bad_alloc&) {
        return Fail(ExitWriteFailure, "не хватает памяти");
    }
}

} // namespace altavan
