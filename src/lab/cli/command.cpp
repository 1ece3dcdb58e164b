#include "lab/cli/command.h"

#include "lab/cli/help.h"
#include "lab/cli/options.h"
#include "lab/cli/outcome.h"
#include "lab/cli/process.h"
#include "lab/cli/progress.h"
#include "lab/cli/recording_command.h"
#include "lab/cli/setting_names.h"
#include "lab/cli/tracks_command.h"
#include "lab/settings/values.h"
#include "lab/engine/statistics.h"
#include "lab/jobs/experiment_job.h"
#include "lab/jobs/table_job.h"
#include "lab/io/file_kind.h"
#include "lab/report/experiment_report.h"
#include "lab/io/table/table_reader.h"
#include "platform/errors.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

namespace altavan {

namespace {

// The statistics of a saved table.
int AnalyseTable(const LabOptions& options)
{
    TableAnalysis table;
    try {
        JobControl control;
        table = RunTableJob(TableRequest{options.Table, options.Texts}, control);
    } catch (const TableError& error) {
        return Fail(ExitBadInput, error.what());
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    } catch (const PlatformError&) {
        return Fail(ExitBadInput, options.Table + ": при этих параметрах таблица не обрабатывается");
    }
    return PrintSummary(options, options.Json ? SummaryJson(table.Figures, table.Source)
                                              : SummaryText(table.Figures, table.Source));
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

// Runs the experiment the options ask for, writing its files; stops once `stop` is set.
int RunExperiment(const LabOptions& options, const std::atomic<bool>& stop)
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
    FollowJob(*job, stop);

    const RunOutcome& outcome = job->Outcome();
    if (!outcome.Failure.empty()) {
        return Fail(ExitWriteFailure, outcome.Failure);
    }
    if (!outcome.Complete || stop.load()) {
        return Fail(StoppedExitCode(), "прервано, файлы не записаны");
    }
    const ReportSource source = ExperimentSource(settings, outcome.Seconds);
    const Summary& figures = outcome.Figures;
    return PrintSummary(options, options.Json ? SummaryJson(figures, source) : SummaryText(figures, source));
}

} // namespace

bool IsFileArgument(const std::vector<std::string>& args)
{
    return args.size() == 1 && !args[0].empty() && args[0][0] != '-';
}

int RunCommand(const std::vector<std::string>& given)
{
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
            return AnalyseTable(options);
        }
        // Until here a signal ends the program at once, even while a table or tracks are read
        // from a terminal or a pipe; what follows writes files as it goes, and a signal stops it
        // so that they are removed.
        const std::atomic<bool>& stop = StopOnSignal();
        if (!options.Recording.empty() || !options.Render.empty()) {
            const int code = options.Render.empty() ? AnalyseRecording(options, stop) : RenderRecording(options, stop);
            return code == ExitInterrupted ? StoppedExitCode() : code;
        }
        return RunExperiment(options, stop);
    } catch (const std::bad_alloc&) {
        return Fail(ExitWriteFailure, "не хватает памяти");
    }
}

} // namespace altavan
