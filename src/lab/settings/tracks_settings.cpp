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
        if (texts.PixelSize) {
            setup.Warnings.push_back(Naming(Setting::PixelSize) +
                                     ": координаты в файле уже в мкм, размер пикселя не нужен");
        }
    } else if (!texts.PixelSize) {
        throw SettingsError(Setting::PixelSize, "координаты в файле в пикселях; укажите размер пикселя в мкм");
    } else {
        setup.PixelSizeUm = ReadNumber(Setting::PixelSize, *texts.PixelSize, Bound::AboveZero);
    }
    if (texts.FrameInterval) {
        settings.FrameIntervalS = ReadNumber(Setting::FrameInterval, *texts.FrameInterval, Bound::AboveZero);
    } else if (std::isfinite(fileIntervalS)) {
        settings.FrameIntervalS = fileIntervalS;
        setup.IntervalFromFile = true;
    } else {
        throw SettingsError(Setting::FrameInterval, "в файле нет времени кадров; укажите интервал между кадрами, с");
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
