#include "lab/settings/tracks_settings.h"

#include "lab/engine/physics.h"

#include <cmath>
#include <limits>

namespace altavan {

namespace {

// A tolerance ± of a setting: a number from 0, below the setting itself, which must be given too
// (`needed` says so, `genitive` names the setting's quantity in the genitive).
struct ToleranceOf {
    Setting Of;
    const char* Needed;
    const char* Genitive;
};
double Tolerance(Setting setting, const std::string& text, const ToleranceOf& of, bool given, double value)
{
    if (!given) {
        throw SettingsError(setting, std::string(of.Needed) + ", " + Naming(of.Of));
    }
    const double tolerance = ReadNumber(setting, text, Bound::FromZero);
    if (tolerance >= value) {
        throw SettingsError(setting, "допуск «" + text + "» не меньше " + of.Genitive);
    }
    return tolerance;
}

// η of water at the sample's temperature, which must then be given (the default is no water's).
void ReadWater(TrackSettings& settings, const TrackTexts& texts)
{
    if (!texts.Temperature) {
        throw SettingsError(Setting::Viscosity, "вязкость воды берётся при температуре образца: задайте и " +
                                                    Naming(Setting::Temperature));
    }
    const double t = settings.TemperatureK;
    if (!(t >= physics::WaterViscosityLowK && t <= physics::WaterViscosityHighK)) {
        throw SettingsError(Setting::Viscosity, "вязкость воды известна только от 0 до 100 °C (273,15 … 373,15 К), а " +
                                                    Naming(Setting::Temperature) + " — «" + *texts.Temperature + "»");
    }
    settings.ViscosityOfWater = true;
    settings.ViscosityPaS = physics::WaterViscosity(t);
}

} // namespace

bool IsWater(const std::string& text)
{
    return text == "water" || text == "вода";
}

TrackSetup ReadTrackTexts(const TrackTexts& texts, bool inMicrometres, double fileIntervalS)
{
    TrackSetup setup;
    TrackSettings& settings = setup.Settings;
    setup.PixelSizeUm = std::numeric_limits<double>::quiet_NaN();
    if (inMicrometres) {
        if (texts.PixelSize || texts.PixelsPerUm) {
            setup.Warnings.push_back(Naming(texts.PixelSize ? Setting::PixelSize : Setting::PixelsPerUm) +
                                     ": координаты в файле уже в мкм, размер пикселя не нужен");
        }
    } else if (const std::optional<double> size =
                   ReadEitherWay(Setting::PixelSize, texts.PixelSize, Setting::PixelsPerUm, texts.PixelsPerUm)) {
        setup.PixelSizeUm = *size;
    } else {
        throw SettingsError(Setting::PixelSize,
                            "координаты в файле в пикселях; укажите размер пикселя в мкм или число пикселей на мкм");
    }
    if (const std::optional<double> interval =
            ReadEitherWay(Setting::FrameInterval, texts.FrameInterval, Setting::FrameRate, texts.FrameRate)) {
        settings.FrameIntervalS = *interval;
    } else if (std::isfinite(fileIntervalS)) {
        settings.FrameIntervalS = fileIntervalS;
        setup.IntervalFromFile = true;
    } else {
        throw SettingsError(Setting::FrameInterval,
                            "в файле нет времени кадров; укажите интервал между кадрами, с, или частоту кадров, кадр/с");
    }
    settings.ExposureS = settings.FrameIntervalS;
    settings.ExposureKnown = texts.Exposure.has_value();
    if (texts.Exposure) {
        settings.ExposureS = ReadNumber(Setting::Exposure, *texts.Exposure, Bound::FromZero);
        CheckExposure(*texts.Exposure, settings.ExposureS, settings.FrameIntervalS);
    }
    settings.RemoveDrift = texts.RemoveDrift;
    settings.LeaveOutStuck = !texts.KeepStuck;
    settings.Seed = texts.Seed;
    if (texts.Temperature) {
        settings.TemperatureK = WholeParameter(Setting::Temperature, *texts.Temperature);
    } else {
        setup.Missing.push_back(Setting::Temperature);
    }
    if (texts.Viscosity && IsWater(*texts.Viscosity)) {
        ReadWater(settings, texts);
    } else if (texts.Viscosity) {
        settings.ViscosityPaS = NumberParameter(Setting::Viscosity, *texts.Viscosity);
    } else {
        setup.Missing.push_back(Setting::Viscosity);
    }
    if (texts.Radius) {
        settings.RadiusUm = NumberParameter(Setting::ParticleRadius, *texts.Radius);
    } else {
        setup.Missing.push_back(Setting::ParticleRadius);
    }
    if (texts.RadiusTolerance) {
        settings.RadiusToleranceUm =
            Tolerance(Setting::RadiusTolerance, *texts.RadiusTolerance,
                      {Setting::ParticleRadius, "нужен и сам радиус", "радиуса"}, texts.Radius.has_value(), settings.RadiusUm);
    }
    if (texts.TemperatureTolerance) {
        settings.TemperatureToleranceK =
            Tolerance(Setting::TemperatureTolerance, *texts.TemperatureTolerance,
                      {Setting::Temperature, "нужна и сама температура", "температуры"}, texts.Temperature.has_value(),
                      settings.TemperatureK);
    }
    if (texts.ViscosityTolerance) {
        if (settings.ViscosityOfWater) {
            throw SettingsError(Setting::ViscosityTolerance,
                                "у вязкости воды свой допуск — через температуру; задайте " +
                                    Naming(Setting::TemperatureTolerance));
        }
        settings.ViscosityTolerancePaS =
            Tolerance(Setting::ViscosityTolerance, *texts.ViscosityTolerance,
                      {Setting::Viscosity, "нужна и сама вязкость", "вязкости"}, texts.Viscosity.has_value(),
                      settings.ViscosityPaS);
    }
    return setup;
}

} // namespace altavan
