#include "lab/cli/recording_command.h"

#include "lab/cli/command.h"
#include "lab/cli/progress.h"
#include "lab/cli/tracks_command.h"
#include "lab/engine/experiment.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/engine/settings.h"
#include "lab/engine/tracks.h"
#include "lab/engine/tracks_settings.h"
#include "lab/formats/csv.h"
#include "lab/formats/figures_text.h"
#include "lab/formats/output_file.h"
#include "lab/formats/recording.h"
#include "lab/formats/recording_analysis.h"
#include "lab/formats/tracks_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace altavan {

namespace {

// The most frames or beads a count option takes.
constexpr int64_t MaxFrames = 100000000;
constexpr int64_t MaxBeads = 1000000;
constexpr int64_t MaxMemory = 1000;

// A number above zero; raises SettingsError naming the option.
double PositiveValue(const std::string& option, const std::string& text)
{
    const double value = NonNegativeNumber(option, text);
    if (value <= 0) {
        throw SettingsError(option + ": «" + text + "» — нужно число больше нуля");
    }
    return value;
}

// A number with either sign (the drift); raises SettingsError naming the option.
double AnyValue(const std::string& option, const std::string& text)
{
    const bool negative = !text.empty() && text[0] == '-';
    const double size = NonNegativeNumber(option, negative ? text.substr(1) : text);
    return negative ? -size : size;
}

// Keeps a progress line of frames on standard error while a terminal shows it.
class FrameProgress {
public:
    FrameProgress() : Shown(ErrorIsTerminal()) {}
    ~FrameProgress() { Clear(); }
    // Frame `done` of `total` (unknown below zero) is through.
    void Show(int64_t done, int64_t total)
    {
        if (!Shown || done % 10 != 0) {
            return;
        }
        if (total > 0) {
            std::fprintf(stderr, "\r\033[Kкадр %lld из %lld (%lld %%)", static_cast<long long>(done),
                         static_cast<long long>(total), static_cast<long long>(100 * done / total));
        } else {
            std::fprintf(stderr, "\r\033[Kкадр %lld", static_cast<long long>(done));
        }
    }
    // Takes the line away.
    void Clear()
    {
        if (Shown) {
            std::fputs("\r\033[K", stderr);
        }
    }

private:
    bool Shown;
};

// The recording options' settings for locating and linking; raises SettingsError.
void ReadLocating(const LabOptions::RecordingOptionTexts& texts, LocateSettings& locate, LinkSettings& link)
{
    if (!texts.Diameter.empty()) {
        locate.Diameter = static_cast<int>(PositiveCount("--diameter", texts.Diameter, 1001));
        if (locate.Diameter % 2 == 0 || locate.Diameter < 3) {
            throw SettingsError("--diameter: «" + texts.Diameter + "» — нужно нечётное число пикселей, не меньше 3");
        }
    }
    if (!texts.MinMass.empty()) {
        locate.MinMass = NonNegativeNumber("--min-mass", texts.MinMass);
    }
    if (!texts.SearchRange.empty()) {
        link.SearchRange = PositiveValue("--search-range", texts.SearchRange);
    }
    if (!texts.Memory.empty()) {
        link.Memory = texts.Memory == "0" ? 0 : static_cast<int>(PositiveCount("--memory", texts.Memory, MaxMemory));
    }
    if (!texts.MinLength.empty()) {
        link.MinLength = static_cast<int>(PositiveCount("--min-length", texts.MinLength, MaxFrames));
    }
}

// The options' texts for the tracks found in a recording whose info may give the pixel size and
// the interval.
TrackTexts TrackTextsOf(const LabOptions& options, const RecordingInfo& info)
{
    TrackTexts texts = TrackTextsOfOptions(options);
    if (!texts.PixelSize && info.PixelSizeUm) {
        texts.PixelSize = NumberText(*info.PixelSizeUm);
    }
    return texts;
}

// Whether `path` ends in `suffix`, whatever the letters' case.
bool EndsWith(const std::string& path, const std::string& suffix)
{
    if (path.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The synthetic recording the options ask for; raises SettingsError or OptionError naming the
// option.
RenderSettings ReadRender(const LabOptions& options)
{
    const LabOptions::RecordingOptionTexts& t = options.RecordingTexts;
    RenderSettings s;
    if (!t.Beads.empty()) {
        s.Beads = t.Beads == "0" ? 0 : static_cast<int>(PositiveCount("--beads", t.Beads, MaxBeads));
    }
    if (!t.Frames.empty()) {
        s.Frames = PositiveCount("--frames", t.Frames, MaxFrames);
    }
    if (!t.Size.empty()) {
        const std::size_t x = t.Size.find_first_of("xX");
        if (x == std::string::npos) {
            throw SettingsError("--size: «" + t.Size + "» — нужно ШИРИНАxВЫСОТА, например 256x256");
        }
        s.Width = static_cast<int>(PositiveCount("--size", t.Size.substr(0, x), 65535));
        s.Height = static_cast<int>(PositiveCount("--size", t.Size.substr(x + 1), 65535));
    }
    if (!t.SpotWidth.empty()) {
        s.SpotWidthPx = PositiveValue("--spot-width", t.SpotWidth);
    }
    if (!t.Photons.empty()) {
        s.Photons = PositiveValue("--photons", t.Photons);
    }
    if (!t.Background.empty()) {
        s.Background = NonNegativeNumber("--background", t.Background);
    }
    if (!t.ReadNoise.empty()) {
        s.ReadNoise = NonNegativeNumber("--read-noise", t.ReadNoise);
    }
    if (!t.Drift.empty()) {
        s.DriftPxPerFrame = AnyValue("--drift", t.Drift);
    }
    if (!options.PixelSizeText.empty()) {
        s.PixelSizeUm = PositiveValue("--pixel-size", options.PixelSizeText);
    }
    if (!options.FrameIntervalText.empty()) {
        s.FrameIntervalS = PositiveValue("--frame-interval", options.FrameIntervalText);
    }
    if (!options.ExposureText.empty()) {
        s.ExposureS = NonNegativeNumber("--exposure", options.ExposureText);
        if (s.ExposureS > s.FrameIntervalS) {
            throw SettingsError("--exposure: экспозиция «" + options.ExposureText + "» с длиннее интервала между кадрами");
        }
    }
    // D by Stokes–Einstein from T, η and a as the lab's boxes take them.
    s.DiffusionUm2PerS = ModelDiffusion(ReadLabParameters(options.Texts)) * 1e12;
    s.Seed = options.Seed ? *options.Seed : ClockSeed();
    return s;
}

} // namespace

int AnalyseRecording(const LabOptions& options, const std::atomic<bool>& interrupted)
{
    LocateSettings locate;
    LinkSettings link;
    try {
        ReadLocating(options.RecordingTexts, locate, link);
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, error.what());
    }
    std::unique_ptr<RecordingReader> reader;
    try {
        reader = RecordingReader::Open(options.Recording);
    } catch (const RecordingError& error) {
        return Fail(ExitBadInput, error.what());
    }
    const RecordingInfo info = reader->Info();
    const double fileInterval = info.FrameIntervalS ? *info.FrameIntervalS : std::nan("");
    const TrackTextNames names{"--pixel-size", "--frame-interval", "--exposure", "--temperature",
                               "--viscosity", "--radius", "--radius-tolerance"};
    TrackSetup setup;
    try {
        setup = ReadTrackTexts(TrackTextsOf(options, info), names, false, fileInterval);
    } catch (const SettingsError& error) {
        const std::string missing = options.PixelSizeText.empty() && !info.PixelSizeUm
                                        ? "--pixel-size: в записи нет размера пикселя; укажите его в мкм"
                                        : error.what();
        return Fail(ExitBadInput, missing);
    }
    if (setup.IntervalFromFile && info.IntervalIsPlaybackRate) {
        std::fprintf(stderr, "altavan-lab: %s: интервал между кадрами взят из частоты кадров видео (%s с); она может "
                             "быть лишь частотой воспроизведения — настоящий интервал задаёт --frame-interval\n",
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

    RecordingAnalysisSettings settings;
    settings.Locate = locate;
    settings.Link = link;
    settings.Tracks = setup.Settings;
    settings.PixelSizeUm = setup.PixelSizeUm;
    settings.Threads = options.Threads;
    settings.AutoMinMass = options.RecordingTexts.MinMass.empty();
    std::optional<RecordingAnalysis> analysis;
    {
        FrameProgress progress;
        try {
            analysis = AnalyseRecordingFrames(*reader, options.Recording, settings,
                                              [&](int64_t done) { progress.Show(done, info.Frames); }, interrupted);
        } catch (const RecordingError& error) {
            progress.Clear();
            return Fail(ExitBadInput, error.what());
        } catch (const LinkError& error) {
            progress.Clear();
            return Fail(ExitBadInput, options.Recording + ": " + error.what());
        } catch (const NoTracksError& error) {
            progress.Clear();
            return Fail(ExitBadInput, error.what());
        }
    }
    if (!analysis || interrupted.load()) {
        return Fail(ExitInterrupted, "прервано, файлы не записаны");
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
    TracksSource source = SourceOf(options.Recording, TracksFile{}, setup);
    source.FromRecording = true;
    source.RecordingKind = info.Kind;
    source.Frames = analysis->Frames;
    source.Localisations = analysis->Localisations;
    source.MinMass = analysis->MinMass;
    source.MinMassAuto = settings.AutoMinMass;
    const std::string text = options.Json ? TracksSummaryJson(figures, source) : TracksSummaryText(figures, source);
    std::FILE* stream = options.Msd == "-" || options.Trajectories == "-" ? stderr : stdout;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        return Fail(ExitWriteFailure, "не удаётся вывести сводку");
    }
    return ExitDone;
}

int RenderRecording(const LabOptions& options, const std::atomic<bool>& interrupted)
{
    RenderSettings settings;
    try {
        settings = ReadRender(options);
    } catch (const SettingsError& error) {
        return Fail(ExitBadInput, error.what());
    } catch (const OptionError& error) {
        return Fail(ExitBadInput, error.what());
    }
    const std::string& path = options.Render;
    if (EndsWith(path, ".mkv") || EndsWith(path, ".avi")) {
        settings.BitDepth = 8;
    } else if (EndsWith(path, ".tif") || EndsWith(path, ".tiff")) {
        settings.BitDepth = 16;
    } else {
        return Fail(ExitBadInput, "--render: «" + path + "» — запись делается в .tif, .tiff, .mkv или .avi");
    }
    std::unique_ptr<Renderer> renderer;
    try {
        renderer = std::make_unique<Renderer>(settings);
    } catch (const std::invalid_argument& error) {
        return Fail(ExitBadInput, std::string("--render: ") + error.what());
    }
    try {
        OutputFile truthFile(path + ".truth.csv");
        std::unique_ptr<RecordingWriter> writer = RecordingWriter::Create(
            path, settings.Width, settings.Height, settings.BitDepth, settings.PixelSizeUm, settings.FrameIntervalS);
        truthFile.Write("particle,frame,t_s,x_um,y_um,x_px,y_px\n");
        FrameProgress progress;
        Frame frame;
        std::vector<TruePosition> truth;
        std::string rows;
        while (renderer->Next(frame, truth)) {
            if (interrupted.load()) {
                // The writer and the truth's file, never finished, leave nothing behind.
                progress.Clear();
                truthFile.Abandon();
                return Fail(ExitInterrupted, "прервано, файлы не записаны");
            }
            writer->Add(frame);
            rows.clear();
            for (const TruePosition& bead : truth) {
                rows += std::to_string(bead.Bead) + ',' + std::to_string(bead.Frame) + ',';
                AppendNumber(rows, double(bead.Frame) * settings.FrameIntervalS);
                for (const double value : {bead.X * settings.PixelSizeUm, bead.Y * settings.PixelSizeUm, bead.X, bead.Y}) {
                    rows += ',';
                    AppendNumber(rows, value);
                }
                rows += '\n';
            }
            truthFile.Write(rows);
            progress.Show(frame.Index + 1, settings.Frames);
        }
        writer->Finish();
        truthFile.Finish();
    } catch (const OutputError& error) {
        return Fail(ExitWriteFailure, error.what());
    } catch (const RecordingError& error) {
        return Fail(ExitWriteFailure, error.what());
    }
    std::printf("Записано: %s (%d x %d, кадров %lld, бусин %d, %d бит), истинные положения: %s.truth.csv\n"
                "D = %s мкм²/с, размер пикселя %s мкм, интервал %s с, зерно %llu\n",
                path.c_str(), settings.Width, settings.Height, static_cast<long long>(settings.Frames), settings.Beads,
                settings.BitDepth, path.c_str(), Number(settings.DiffusionUm2PerS, 4).c_str(),
                Number(settings.PixelSizeUm, 6).c_str(), Number(settings.FrameIntervalS, 6).c_str(),
                static_cast<unsigned long long>(settings.Seed));
    return ExitDone;
}

} // namespace altavan
