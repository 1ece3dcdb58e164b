#include "lab/cli/recording_command.h"

#include "lab/cli/outcome.h"
#include "lab/cli/progress.h"
#include "lab/cli/setting_names.h"
#include "lab/cli/tracks_command.h"
#include "lab/engine/experiment.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/settings/locating_settings.h"
#include "lab/settings/render_settings.h"
#include "lab/settings/values.h"
#include "lab/engine/tracks.h"
#include "lab/settings/tracks_settings.h"
#include "lab/report/csv.h"
#include "lab/report/figures_text.h"
#include "lab/io/output_file.h"
#include "lab/io/recording/recording.h"
#include "lab/jobs/recording_analysis.h"
#include "lab/jobs/recording_render.h"
#include "lab/report/tracks_report.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace altavan {

namespace {

// The recording options' texts for locating and linking.
LocatingTexts LocatingTextsOf(const LabOptions::RecordingOptionTexts& texts)
{
    LocatingTexts locating;
    locating.Diameter = Typed(texts.Diameter);
    locating.MinMass = Typed(texts.MinMass);
    locating.SearchRange = Typed(texts.SearchRange);
    locating.Memory = Typed(texts.Memory);
    locating.MinLength = Typed(texts.MinLength);
    locating.FirstFrame = Typed(texts.FirstFrame);
    locating.LastFrame = Typed(texts.LastFrame);
    locating.Roi = Typed(texts.Roi);
    locating.Contrast = Typed(texts.Contrast);
    locating.Channel = Typed(texts.Channel);
    return locating;
}

// The options' texts for the tracks found in a recording whose info may give the pixel size and
// the interval.
TrackTexts TrackTextsOf(const LabOptions& options, const RecordingInfo& info)
{
    TrackTexts texts = TrackTextsOfOptions(options);
    if (!texts.PixelSize && !texts.PixelsPerUm && info.PixelSizeUm) {
        texts.PixelSize = NumberText(*info.PixelSizeUm);
    }
    return texts;
}

// The synthetic recording the options ask for; raises SettingsError naming the option.
RenderSettings ReadRender(const LabOptions& options)
{
    const LabOptions::RecordingOptionTexts& t = options.RecordingTexts;
    RenderTexts texts;
    texts.Beads = Typed(t.Beads);
    texts.Frames = Typed(t.Frames);
    if (!t.Size.empty()) {
        const std::size_t x = t.Size.find_first_of("xX");
        if (x == std::string::npos) {
            throw SettingsError(Setting::Width, "«" + t.Size + "» — нужно ШИРИНАxВЫСОТА, например 256x256");
        }
        texts.Width = t.Size.substr(0, x);
        texts.Height = t.Size.substr(x + 1);
    }
    texts.SpotWidth = Typed(t.SpotWidth);
    texts.Photons = Typed(t.Photons);
    texts.Background = Typed(t.Background);
    texts.ReadNoise = Typed(t.ReadNoise);
    texts.Drift = Typed(t.Drift);
    texts.Contrast = Typed(t.Contrast);
    texts.Halo = Typed(t.Halo);
    texts.PixelSize = Typed(options.PixelSizeText);
    texts.PixelsPerUm = Typed(options.PixelsPerUmText);
    texts.FrameInterval = Typed(options.FrameIntervalText);
    texts.FrameRate = Typed(options.FrameRateText);
    texts.Exposure = Typed(options.ExposureText);
    // D by Stokes–Einstein from T, η and a as the lab's boxes take them.
    texts.Bead = options.Texts;
    RenderSettings s = ReadRenderTexts(texts);
    s.Seed = options.Seed ? *options.Seed : ClockSeed();
    return s;
}

} // namespace

int AnalyseRecording(const LabOptions& options, const std::atomic<bool>& interrupted)
{
    LocatingSetup locating;
    try {
        locating = ReadLocatingTexts(LocatingTextsOf(options.RecordingTexts));
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    }
    std::unique_ptr<RecordingReader> reader;
    try {
        reader = RecordingReader::Open(options.Recording, &interrupted, locating.Channel);
    } catch (const RecordingError& error) {
        return Fail(ExitBadInput, error.what());
    } catch (const RecordingStopped&) {
        return Fail(ExitInterrupted, "прервано, файлы не записаны");
    }
    const RecordingInfo info = reader->Info();
    const double fileInterval = info.FrameIntervalS ? *info.FrameIntervalS : std::nan("");
    TrackSetup setup;
    try {
        setup = ReadTrackTexts(TrackTextsOf(options, info), false, fileInterval);
    } catch (const SettingsError& error) {
        const bool sizeGiven = !options.PixelSizeText.empty() || !options.PixelsPerUmText.empty();
        const std::string missing =
            !sizeGiven && !info.PixelSizeUm
                ? "--pixel-size: в записи нет размера пикселя; укажите его в мкм (или --pixels-per-um)"
                : OptionMessage(error);
        return Fail(ExitBadInput, missing);
    }
    if (setup.IntervalFromFile && info.IntervalIsPlaybackRate) {
        std::fprintf(stderr, "altavan-lab: %s: интервал между кадрами взят из частоты кадров видео (%s с); она может "
                             "быть лишь частотой воспроизведения — настоящий интервал задаёт --frame-interval (или --fps)\n",
                     options.Recording.c_str(), Number(fileInterval, 6).c_str());
    }

    // The outputs are opened before the long part, so a path that cannot be written fails at once.
    std::unique_ptr<OutputFile> trajectories;
    std::unique_ptr<OutputFile> msd;
    try {
        if (!options.Trajectories.empty()) {
            trajectories = std::make_unique<OutputFile>(options.Trajectories);
        }
        if (!options.Msd.empty()) {
            msd = std::make_unique<OutputFile>(options.Msd);
        }
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    }

    const RecordingAnalysisSettings settings = AnalysisSettingsOf(locating, setup, options.Threads);
    std::optional<RecordingAnalysis> analysis;
    {
        ProgressLine progress;
        // Frames are counted from the recording's start, to the last one analysed.
        const int64_t total = settings.Part.LastFrame ? *settings.Part.LastFrame + 1 : info.Frames;
        const auto shown = [&](int64_t done) {
            progress.Update([&] { return FrameProgressText(done, total); });
        };
        try {
            analysis = AnalyseRecordingFrames(*reader, options.Recording, settings, shown, interrupted);
        } catch (const RecordingError& error) {
            progress.Clear();
            return Fail(ExitBadInput, error.what());
        } catch (const LinkError& error) {
            progress.Clear();
            return Fail(ExitBadInput, error.what());
        } catch (const NamingError& error) {
            // No tracks, or a part asked for beyond the recording.
            progress.Clear();
            return Fail(ExitBadInput, OptionMessage(error));
        }
    }
    if (!analysis || interrupted.load()) {
        return Fail(ExitInterrupted, "прервано, файлы не записаны");
    }
    // On standard error too, as other warnings are: the summary may be JSON or read by a program.
    if (const std::string gaps = RecordingGapsText(analysis->Gaps, analysis->FramesDeclared, analysis->Frames);
        !gaps.empty()) {
        std::fprintf(stderr, "altavan-lab: %s: %s\n", options.Recording.c_str(), gaps.c_str());
    }
    const TrackFigures& figures = analysis->Figures;
    try {
        if (trajectories) {
            trajectories->Write(TrajectoriesCsv(analysis->Linked, setup.PixelSizeUm, setup.Settings.FrameIntervalS));
            trajectories->Finish();
        }
        if (msd) {
            msd->Write(TracksMsdCsv(figures));
            msd->Finish();
        }
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    }
    const TracksSource source = RecordingSource(options.Recording, info.Kind, setup, *analysis, settings);
    // Also on standard error, where a JSON summary would not show them.
    for (const std::string& warning : SearchRangeWarnings(source, OptionName)) {
        std::fprintf(stderr, "altavan-lab: %s: %s\n", options.Recording.c_str(), warning.c_str());
    }
    return PrintTracksSummary(options, figures, source);
}

int RenderRecording(const LabOptions& options, const std::atomic<bool>& interrupted)
{
    RenderSettings settings;
    try {
        settings = ReadRender(options);
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, OptionMessage(error));
    }
    const std::string& path = options.Render;
    try {
        ProgressLine progress;
        const auto shown = [&](int64_t done) {
            progress.Update([&] { return FrameProgressText(done, settings.Frames); });
        };
        if (!RenderRecordingFile(settings, path, shown, interrupted)) {
            progress.Clear();
            return Fail(ExitInterrupted, "прервано, файлы не записаны");
        }
    } catch (const std::invalid_argument& error) {
        return Fail(ExitBadInput, std::string("--render: ") + error.what());
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    } catch (const RecordingError& error) {
        return Fail(ExitWriteFailure, error.what());
    }
    return PrintSummary(options, RenderedSummary(settings, path));
}

} // namespace altavan
