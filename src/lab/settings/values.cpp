#include "lab/settings/values.h"

#include "platform/convert.h"
#include "platform/errors.h"
#include "sim/walk.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace altavan {

int64_t PositiveCount(const std::string& name, const std::string& text, int64_t maximum)
{
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty()) {
        throw SettingsError(name + ": значение не задано; нужно целое число от 1 до " + std::to_string(maximum));
    }
    if (result.ec == std::errc::invalid_argument || result.ptr != text.data() + text.size()) {
        throw SettingsError(name + ": «" + text + "» — не целое число");
    }
    if (result.ec == std::errc::result_out_of_range || value < 1 || value > maximum) {
        throw SettingsError(name + ": «" + text + "» вне пределов 1 … " + std::to_string(maximum));
    }
    return value;
}

double NonNegativeNumber(const std::string& name, const std::string& text)
{
    std::string point = text;
    std::replace(point.begin(), point.end(), ',', '.');
    double value = 0;
    const auto result = std::from_chars(point.data(), point.data() + point.size(), value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != point.data() + point.size() ||
        !std::isfinite(value)) {
        throw SettingsError(name + ": «" + text + "» — не число");
    }
    if (result.ec == std::errc::result_out_of_range) {
        throw SettingsError(name + ": «" + text + "» вне пределов чисел с плавающей точкой");
    }
    if (value < 0) {
        throw SettingsError(name + ": «" + text + "» — нужно число не меньше нуля");
    }
    return value;
}

double PositiveValue(const std::string& name, const std::string& text)
{
    const double value = NonNegativeNumber(name, text);
    if (value <= 0) {
        throw SettingsError(name + ": «" + text + "» — нужно число больше нуля");
    }
    return value;
}

uint64_t SeedValue(const std::string& name, const std::string& text)
{
    uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != text.data() + text.size()) {
        throw SettingsError(name + ": «" + text + "» — не целое число от 0 до 18446744073709551615");
    }
    if (result.ec == std::errc::result_out_of_range) {
        throw SettingsError(name + ": «" + text + "» вне пределов 0 … 18446744073709551615");
    }
    return value;
}

void CheckRunSize(const std::string& name, int64_t particles, int64_t moves)
{
    if (particles > MaxParticles / moves) {
        throw SettingsError(name + ": " + std::to_string(particles) + " частиц по " + std::to_string(moves) +
                            " перемещений — слишком много для одного опыта (не больше " +
                            std::to_string(MaxParticles) + " перемещений всего)");
    }
}

namespace {

// Converts one text as ReadParameters does; a text it refuses is named with the setting and
// what was expected (`kind`).
template <typename Convert>
auto Converted(const std::string& name, const std::string& text, const std::string& kind, Convert convert)
{
    try {
        return convert();
    } catch (const PlatformError&) {
        throw SettingsError(name + (text.empty() ? ": значение не задано" : ": «" + text + "» — не " + kind));
    }
}

// Refuses a value of zero or less: the model divides by it or takes its root.
template <typename Number>
void RequirePositive(const std::string& name, const std::string& text, Number value)
{
    if (!(value > 0)) {
        throw SettingsError(name + ": значение должно быть больше нуля, а не «" + text + "»");
    }
}

// The parameter that raises the mean step most above its value at the default boxes: L̄ grows as
// √(T·t / (η·a)) and in proportion to the scale.
const std::string& LargestStepCause(const Parameters& params, const ParameterNames& names)
{
    const BoxTexts& d = DefaultBoxTexts;
    const std::pair<double, const std::string*> causes[] = {
        {0.5 * std::log(double(params.Temperature) / StrToInt(d.Temperature)), &names.Temperature},
        {0.5 * std::log(StrToFloat(d.ParticleRadius, ",") / params.ParticleRadius), &names.ParticleRadius},
        {0.5 * std::log(StrToFloat(d.Viscosity, ",") / params.Viscosity), &names.Viscosity},
        {0.5 * std::log(double(params.Interval) / StrToInt(d.Interval)), &names.Interval},
        {std::log(std::fabs(double(params.Scale)) / StrToInt(d.Scale)), &names.Scale},
    };
    const auto* largest = &causes[0];
    for (const auto& cause : causes) {
        if (!(cause.first <= largest->first)) {
            largest = &cause;
        }
    }
    return *largest->second;
}

// The walk draws a length between Round(L̄ − 4) and Round(L̄ + 4) held in 32-bit integers;
// beyond them the bounds wrap and the draw would range over every 32-bit integer.
void CheckStepLengths(const Parameters& params, const ParameterNames& names)
{
    const long double mean = params.MeanStep();
    const long double low = std::nearbyint(mean - StepSpread);
    const long double high = std::nearbyint(mean + StepSpread);
    if (low >= std::numeric_limits<int32_t>::min() && high <= std::numeric_limits<int32_t>::max()) {
        return;
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, double(mean), std::chars_format::general, 3);
    std::string shown(text, written.ptr);
    if (const auto point = shown.find('.'); point != std::string::npos) {
        shown[point] = ',';
    }
    throw SettingsError(LargestStepCause(params, names) + ": средний шаг " + shown +
                        " пикс. при этих параметрах; длина шага должна умещаться в ±2 147 483 647 пикс.");
}

} // namespace

Parameters ReadParameterTexts(const BoxTexts& texts, const ParameterNames& names)
{
    switch (Run::Check(texts)) {
    case Warning::EmptyBox: {
        const std::string& name = texts.Temperature.empty()      ? names.Temperature
                                    : texts.ParticleRadius.empty() ? names.ParticleRadius
                                    : texts.Viscosity.empty()      ? names.Viscosity
                                                                   : names.Interval;
        throw SettingsError(name + ": Проверьте, правильно ли вы ввели данные?");
    }
    case Warning::ZeroValue: {
        const std::string& name = texts.ParticleRadius == "0" ? names.ParticleRadius
                                    : texts.Viscosity == "0"    ? names.Viscosity
                                                                : names.Interval;
        throw SettingsError(name + ": Вы ввели не допустимое значение! Попробуйте еще раз.");
    }
    case Warning::None:
        break;
    }

    // The order of the main program's ReadParameters, so the first failing text is reported.
    Parameters params;
    const std::string whole = "целое число";
    const std::string number = "число";
    params.Temperature =
        Converted(names.Temperature, texts.Temperature, whole, [&] { return StrToInt(texts.Temperature); });
    params.Interval = Converted(names.Interval, texts.Interval, whole, [&] { return StrToInt(texts.Interval); });
    params.ParticleRadius = Converted(names.ParticleRadius, texts.ParticleRadius, number,
                                      [&] { return StrToFloat(texts.ParticleRadius, "."); });
    params.Viscosity =
        Converted(names.Viscosity, texts.Viscosity, number, [&] { return StrToFloat(texts.Viscosity, "."); });
    params.Scale = Converted(names.Scale, texts.Scale, whole, [&] { return StrToInt(texts.Scale); });

    // Zero or negative values give no physical answer (an infinite k, the root of a negative).
    RequirePositive(names.Temperature, texts.Temperature, params.Temperature);
    RequirePositive(names.ParticleRadius, texts.ParticleRadius, params.ParticleRadius);
    RequirePositive(names.Viscosity, texts.Viscosity, params.Viscosity);
    RequirePositive(names.Interval, texts.Interval, params.Interval);
    RequirePositive(names.Scale, texts.Scale, params.Scale);

    // What the model still cannot compute (an overflow of the step) comes from the four together.
    const std::string together =
        names.Temperature + ", " + names.ParticleRadius + ", " + names.Viscosity + ", " + names.Interval;
    try {
        params.MeanStep();
        params.PixelRadius();
    } catch (const PlatformError&) {
        throw SettingsError(together + ": при этих значениях длина шага модели не вычисляется");
    }
    CheckStepLengths(params, names);
    return params;
}

uint64_t ClockSeed()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace altavan
