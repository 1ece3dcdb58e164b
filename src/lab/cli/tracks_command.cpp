#include "lab/cli/tracks_command.h"

#include "lab/cli/command.h"
#include "lab/cli/setting_names.h"
#include "lab/engine/tracks.h"
#include "lab/io/output_file.h"
#include "lab/io/tracks/tracks_reader.h"
#include "lab/report/tracks_report.h"
#include "lab/settings/tracks_settings.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace altavan {

namespace {

// A text given on the command line; absent when its option was not.
std::optional<std::string> Given(const std::string& text, bool given)
{
    return given ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

TrackTexts TrackTextsOfOptions(const LabOptions& options)
{
    TrackTexts texts;
    texts.PixelSize = Given(options.PixelSizeText, !options.PixelSizeText.empty());
    texts.FrameInterval = Given(options.FrameIntervalText, !options.FrameIntervalText.empty());
    texts.Exposure = Given(options.ExposureText, !options.ExposureText.empty());
    texts.Temperature = Given(options.Texts.Temperature, options.TemperatureGiven);
    texts.Viscosity = Given(options.Texts.Viscosity, options.ViscosityGiven);
    texts.Radius = Given(options.Texts.ParticleRadius, options.RadiusGiven);
    texts.RadiusTolerance = Given(options.RadiusToleranceText, !options.RadiusToleranceText.empty());
    texts.RemoveDrift = options.RemoveDrift;
    texts.Seed = options.Seed ? *options.Seed : DefaultTrackSeed;
    return texts;
}

int AnalyseTracksFile(const LabOptions& options)
{
    TracksFile file;
    try {
        file = ReadTracksFile(options.Tracks);
    } catch (const TracksError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    }
    TrackSetup setup;
    try {
        setup = ReadTrackTexts(TrackTextsOfOptions(options), file.InMicrometres, file.FrameIntervalS);
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    }
    for (const SettingsText& warning : setup.Warnings) {
        std::fprintf(stderr, "altavan-lab: %s\n", warning.Worded(OptionName).c_str());
    }
    if (!file.InMicrometres) {
        ScaleTracks(file.Tracks, setup.PixelSizeUm);
    }
    const TrackSettings& settings = setup.Settings;
    const TracksSource source = SourceOf(options.Tracks, file, setup);
    if (file.ProgramModel) {
        std::fprintf(stderr, "altavan-lab: %s: траектории модели программы altavan, а не плоское броуновское "
                             "движение: D получится в 1,5 раза больше\n", options.Tracks.c_str());
    }
    TrackFigures figures;
    try {
        figures = AnalyseTracks(file.Tracks, settings);
    } catch (const std::invalid_argument&) {
        return Fail(ExitBadInput, options.Tracks + ": ни в одном треке нет двух смещений подряд между соседними "
                                                     "кадрами — D не оценить");
    }
    if (!options.Msd.empty()) {
        try {
            OutputFile msd(options.Msd);
            msd.Write(TracksMsdCsv(figures));
            msd.Finish();
        } catch (const OutputError& error) {
            return Fail(ExitWriteFailure, error.what());
        }
    }
    const std::string text =
        options.Json ? TracksSummaryJson(figures, source) : TracksSummaryText(figures, source, OptionName);
    std::FILE* stream = options.Msd == "-" ? stderr : stdout;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        return Fail(ExitWriteFailure, "не удаётся вывести сводку");
    }
    return ExitDone;
}

} // namespace altavan
