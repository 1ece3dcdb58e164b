#include "lab/settings/tracks_settings.h"

#include <cmath>
#include <limits>

namespace altavan {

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
    if (texts.Viscosity) {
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
        if (!texts.Radius) {
            throw SettingsError(Setting::RadiusTolerance, "нужен и сам радиус, " + Naming(Setting::ParticleRadius));
        }
        settings.RadiusToleranceUm = ReadNumber(Setting::RadiusTolerance, *texts.RadiusTolerance, Bound::FromZero);
        if (settings.RadiusToleranceUm >= settings.RadiusUm) {
            throw SettingsError(Setting::RadiusTolerance, "допуск «" + *texts.RadiusTolerance + "» не меньше радиуса");
        }
    }
    return setup;
}

} // namespace altavan
