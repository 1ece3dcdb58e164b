#include "lab/cli/tracks_command.h"

#include "lab/cli/command.h"
#include "lab/engine/tracks.h"
#include "lab/formats/output_file.h"
#include "lab/formats/tracks_reader.h"
#include "lab/formats/tracks_report.h"
#include "platform/convert.h"
#include "platform/errors.h"

#include <cmath>
#include <cstdio>

namespace altavan {

namespace {

// The default seed of the bootstrap: the same file gives the same intervals.
constexpr uint64_t DefaultTracksSeed = 1;

// Prints "altavan-lab: <message>" on standard error and gives the exit code.
int Refuse(int code, const std::string& message)
{
    std::fprintf(stderr, "altavan-lab: %s\n", message.c_str());
    return code;
}

// A number of an option's text, comma or point as the decimal mark, as the boxes take them;
// raises OptionError naming the option unless it is above zero (or zero where `zero` allows).
double OptionNumber(const std::string& option, const std::string& text, bool zero = false)
{
    if (text.empty()) {
        throw OptionError(option + ": Проверьте, правильно ли вы ввели данные?");
    }
    double value = 0;
    try {
        value = StrToFloat(text, ".");
    } catch (const PlatformError&) {
        throw OptionError(option + ": «" + text + "» — не число");
    }
    if (!std::isfinite(value) || value < 0 || (value == 0 && !zero)) {
        throw OptionError(option + ": значение должно быть " + (zero ? "не меньше нуля" : "больше нуля") + ", а не «" +
                          text + "»");
    }
    return value;
}

// The temperature as the program's box takes it: a whole number of kelvins above zero.
double TemperatureNumber(const std::string& text)
{
    if (text.empty()) {
        throw OptionError("--temperature: Проверьте, правильно ли вы ввели данные?");
    }
    int32_t kelvins = 0;
    try {
        kelvins = StrToInt(text);
    } catch (const PlatformError&) {
        throw OptionError("--temperature: «" + text + "» — не целое число");
    }
    if (kelvins <= 0) {
        throw OptionError("--temperature: значение должно быть больше нуля, а не «" + text + "»");
    }
    return kelvins;
}

// The settings and the summary's source from the options and the file; raises OptionError.
void ReadTrackOptions(const LabOptions& options, TracksFile& file, TrackSettings& settings, TracksSource& source)
{
    if (file.InMicrometres) {
        if (!options.PixelSizeText.empty()) {
            std::fprintf(stderr, "altavan-lab: --pixel-size: координаты в файле уже в мкм, размер пикселя не нужен\n");
        }
    } else {
        if (options.PixelSizeText.empty()) {
            throw OptionError("--pixel-size: координаты в файле в пикселях; укажите размер пикселя в мкм");
        }
        source.PixelSizeUm = OptionNumber("--pixel-size", options.PixelSizeText);
        ScaleTracks(file.Tracks, source.PixelSizeUm);
    }
    if (!options.FrameIntervalText.empty()) {
        settings.FrameIntervalS = OptionNumber("--frame-interval", options.FrameIntervalText);
    } else if (std::isfinite(file.FrameIntervalS)) {
        settings.FrameIntervalS = file.FrameIntervalS;
        source.IntervalFromFile = true;
    } else {
        throw OptionError("--frame-interval: в файле нет времени кадров; укажите интервал между кадрами, с");
    }
    settings.ExposureS = settings.FrameIntervalS;
    if (!options.ExposureText.empty()) {
        settings.ExposureS = OptionNumber("--exposure", options.ExposureText, true);
        if (settings.ExposureS > settings.FrameIntervalS) {
            throw OptionError("--exposure: экспозиция «" + options.ExposureText + "» с длиннее интервала между кадрами");
        }
    }
    source.ExposureS = settings.ExposureS;
    settings.RemoveDrift = options.RemoveDrift;
    settings.Seed = options.Seed ? *options.Seed : DefaultTracksSeed;
    source.Seed = settings.Seed;
    source.Replicates = settings.Replicates;
    if (options.TemperatureGiven) {
        settings.TemperatureK = TemperatureNumber(options.Texts.Temperature);
    } else {
        source.Missing.push_back("--temperature");
    }
    if (options.ViscosityGiven) {
        settings.ViscosityPaS = OptionNumber("--viscosity", options.Texts.Viscosity);
    } else {
        source.Missing.push_back("--viscosity");
    }
    if (options.RadiusGiven) {
        settings.RadiusUm = OptionNumber("--radius", options.Texts.ParticleRadius);
    } else {
        source.Missing.push_back("--radius");
    }
    if (!options.RadiusToleranceText.empty()) {
        if (!options.RadiusGiven) {
            throw OptionError("--radius-tolerance: нужен и сам радиус, --radius");
        }
        settings.RadiusToleranceUm = OptionNumber("--radius-tolerance", options.RadiusToleranceText, true);
        if (settings.RadiusToleranceUm >= settings.RadiusUm) {
            throw OptionError("--radius-tolerance: допуск «" + options.RadiusToleranceText + "» не меньше радиуса");
        }
    }
    source.TemperatureK = settings.TemperatureK;
    source.ViscosityPaS = settings.ViscosityPaS;
    source.RadiusUm = settings.RadiusUm;
    source.RadiusToleranceUm = settings.RadiusToleranceUm;
}

} // namespace

int AnalyseTracksFile(const LabOptions& options)
{
    TracksFile file;
    try {
        file = ReadTracksFile(options.Tracks);
    } catch (const TracksError& error) {
        return Refuse(ExitBadInput, error.what());
    }
    TrackSettings settings;
    TracksSource source;
    source.File = options.Tracks;
    source.Layout = file.Layout;
    source.ProgramModel = file.ProgramModel;
    source.DistinctSteps = file.DistinctSteps;
    source.Unlinked = file.Unlinked;
    try {
        ReadTrackOptions(options, file, settings, source);
    } catch (const OptionError& error) {
        return Refuse(ExitBadInput, error.what());
    }
    if (file.ProgramModel) {
        std::fprintf(stderr, "altavan-lab: %s: траектории модели программы altavan, а не плоское броуновское "
                             "движение: D получится в 1,5 раза больше\n", options.Tracks.c_str());
    }
    TrackFigures figures;
    try {
        figures = AnalyseTracks(file.Tracks, settings);
    } catch (const std::invalid_argument&) {
        return Refuse(ExitBadInput, options.Tracks + ": ни в одном треке нет двух смещений подряд между соседними "
                                                     "кадрами — D не оценить");
    }
    if (!options.Msd.empty()) {
        try {
            OutputFile msd(options.Msd);
            msd.Write(TracksMsdCsv(figures));
            msd.Finish();
        } catch (const OutputError& error) {
            return Refuse(ExitWriteFailure, error.what());
        }
    }
    const std::string text = options.Json ? TracksSummaryJson(figures, source) : TracksSummaryText(figures, source);
    std::FILE* stream = options.Msd == "-" ? stderr : stdout;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        return Refuse(ExitWriteFailure, "не удаётся вывести сводку");
    }
    return ExitDone;
}

} // namespace altavan
