#include "lab/settings/tracks_settings.h"

#include "platform/convert.h"
#include "platform/errors.h"

#include <cmath>
#include <limits>

namespace altavan {

namespace {

// A number as the boxes take it, comma or point; above zero, or from zero where `zero` allows.
double PositiveNumber(const std::string& name, const std::string& text, bool zero = false)
{
    if (text.empty()) {
        throw SettingsError(name + ": Проверьте, правильно ли вы ввели данные?");
    }
    double value = 0;
    try {
        value = StrToFloat(text, ".");
    } catch (const PlatformError&) {
        throw SettingsError(name + ": «" + text + "» — не число");
    }
    if (!std::isfinite(value) || value < 0 || (value == 0 && !zero)) {
        throw SettingsError(name + ": значение должно быть " + (zero ? "не меньше нуля" : "больше нуля") + ", а не «" +
                            text + "»");
    }
    return value;
}

// The temperature as the program's box takes it: a whole number of kelvins above zero.
double Kelvins(const std::string& name, const std::string& text)
{
    if (text.empty()) {
        throw SettingsError(name + ": Проверьте, правильно ли вы ввели данные?");
    }
    int32_t kelvins = 0;
    try {
        kelvins = StrToInt(text);
    } catch (const PlatformError&) {
        throw SettingsError(name + ": «" + text + "» — не целое число");
    }
    if (kelvins <= 0) {
        throw SettingsError(name + ": значение должно быть больше нуля, а не «" + text + "»");
    }
    return kelvins;
}

} // namespace

TrackSetup ReadTrackTexts(const TrackTexts& texts, const TrackTextNames& names, bool inMicrometres,
                          double fileIntervalS)
{
    TrackSetup setup;
    TrackSettings& settings = setup.Settings;
    setup.PixelSizeUm = std::numeric_limits<double>::quiet_NaN();
    if (inMicrometres) {
        setup.PixelSizeUnused = texts.PixelSize.has_value();
    } else if (!texts.PixelSize) {
        throw SettingsError(names.PixelSize + ": координаты в файле в пикселях; укажите размер пикселя в мкм");
    } else {
        setup.PixelSizeUm = PositiveNumber(names.PixelSize, *texts.PixelSize);
    }
    if (texts.FrameInterval) {
        settings.FrameIntervalS = PositiveNumber(names.FrameInterval, *texts.FrameInterval);
    } else if (std::isfinite(fileIntervalS)) {
        settings.FrameIntervalS = fileIntervalS;
        setup.IntervalFromFile = true;
    } else {
        throw SettingsError(names.FrameInterval + ": в файле нет времени кадров; укажите интервал между кадрами, с");
    }
    settings.ExposureS = settings.FrameIntervalS;
    if (texts.Exposure) {
        settings.ExposureS = PositiveNumber(names.Exposure, *texts.Exposure, true);
        if (settings.ExposureS > settings.FrameIntervalS) {
            throw SettingsError(names.Exposure + ": экспозиция «" + *texts.Exposure +
                                "» с длиннее интервала между кадрами");
        }
    }
    settings.RemoveDrift = texts.RemoveDrift;
    settings.Seed = texts.Seed;
    if (texts.Temperature) {
        settings.TemperatureK = Kelvins(names.Temperature, *texts.Temperature);
    } else {
        setup.Missing.push_back(names.Temperature);
    }
    if (texts.Viscosity) {
        settings.ViscosityPaS = PositiveNumber(names.Viscosity, *texts.Viscosity);
    } else {
        setup.Missing.push_back(names.Viscosity);
    }
    if (texts.Radius) {
        settings.RadiusUm = PositiveNumber(names.Radius, *texts.Radius);
    } else {
        setup.Missing.push_back(names.Radius);
    }
    if (texts.RadiusTolerance) {
        if (!texts.Radius) {
            throw SettingsError(names.RadiusTolerance + ": нужен и сам радиус, " + names.Radius);
        }
        settings.RadiusToleranceUm = PositiveNumber(names.RadiusTolerance, *texts.RadiusTolerance, true);
        if (settings.RadiusToleranceUm >= settings.RadiusUm) {
            throw SettingsError(names.RadiusTolerance + ": допуск «" + *texts.RadiusTolerance + "» не меньше радиуса");
        }
    }
    return setup;
}

} // namespace altavan
