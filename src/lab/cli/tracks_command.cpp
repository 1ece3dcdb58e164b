#include "lab/cli/tracks_command.h"

#include "lab/cli/outcome.h"
#include "lab/cli/setting_names.h"
#include "lab/io/output_file.h"
#include "lab/jobs/tracks_job.h"
#include "lab/report/tracks_report.h"

#include <cstdio>
#include <optional>
#include <string>

namespace altavan {

namespace {

// Gives the warnings on standard error.
void PrintWarnings(const TracksWarnings& warnings, const std::string& path)
{
    for (const SettingsText& warning : warnings.Settings) {
        std::fprintf(stderr, "altavan-lab: %s\n", warning.Worded(OptionName).c_str());
    }
    if (warnings.ProgramModel) {
        std::fprintf(stderr, "altavan-lab: %s: траектории модели программы altavan, а не плоское броуновское "
                             "движение: D получится в 1,5 раза больше\n", path.c_str());
    }
}

} // namespace

TrackTexts TrackTextsOfOptions(const LabOptions& options)
{
    TrackTexts texts;
    texts.PixelSize = Typed(options.PixelSizeText);
    texts.PixelsPerUm = Typed(options.PixelsPerUmText);
    texts.FrameInterval = Typed(options.FrameIntervalText);
    texts.FrameRate = Typed(options.FrameRateText);
    texts.Exposure = Typed(options.ExposureText);
    texts.Temperature = Typed(options.Texts.Temperature, options.TemperatureGiven);
    texts.Viscosity = Typed(options.Texts.Viscosity, options.ViscosityGiven);
    texts.Radius = Typed(options.Texts.ParticleRadius, options.RadiusGiven);
    texts.RadiusTolerance = Typed(options.RadiusToleranceText);
    texts.TemperatureTolerance = Typed(options.TemperatureToleranceText);
    texts.ViscosityTolerance = Typed(options.ViscosityToleranceText);
    texts.RemoveDrift = options.RemoveDrift;
    texts.KeepStuck = options.KeepStuck;
    texts.Seed = options.Seed ? *options.Seed : DefaultTrackSeed;
    return texts;
}

int AnalyseTracksFile(const LabOptions& options)
{
    TracksAnalysis analysis;
    try {
        JobControl control;
        analysis = RunTracksJob(TracksRequest{options.Tracks, TrackTextsOfOptions(options)}, control);
    } catch (const NoDisplacementsError& error) {
        PrintWarnings(error.Warnings, options.Tracks);
        return Fail(ExitBadInput, OptionMessage(error));
    } catch (const TracksError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    }
    PrintWarnings(analysis.Warnings, options.Tracks);
    const TrackFigures& figures = analysis.Figures;
    const TracksSource& source = analysis.Source;
    if (!options.Msd.empty()) {
        try {
            OutputFile msd(options.Msd);
            msd.Write(TracksMsdCsv(figures));
            msd.Finish();
        } catch (const OutputError& error) {
            return Fail(ExitWriteFailure, error.what());
        }
    }
    return PrintTracksSummary(options, figures, source);
}

int PrintTracksSummary(const LabOptions& options, const TrackFigures& figures, const TracksSource& source)
{
    const int printed = PrintSummary(options, options.Json ? TracksSummaryJson(figures, source)
                                                           : TracksSummaryText(figures, source, OptionName));
    if (printed == ExitDone && figures.NoDiffusion) {
        return Fail(ExitBadInput, "по этим трекам D не оценить (причины — в сводке): D, k и N_A не вычислены");
    }
    return printed;
}

} // namespace altavan
