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
#include <string_view>
#include <utility>

namespace altavan {

namespace {

// The main program's own warning for an empty box.
const char* const EmptyBoxText = "Проверьте, правильно ли вы ввели данные?";

// A text without the blanks around it.
std::string_view Trimmed(const std::string& text)
{
    std::string_view view = text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!view.empty() && blank(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && blank(view.back())) {
        view.remove_suffix(1);
    }
    return view;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A whole number's text read as ReadCount takes it.
struct WholeText {
    bool Empty = false;
    // Digits only after the sign.
    bool Digits = false;
    bool Negative = false;
    // Beyond 2^64 - 1.
    bool Overflow = false;
    uint64_t Magnitude = 0;
};

WholeText ScanWhole(const std::string& text)
{
    WholeText whole;
    std::string_view view = Trimmed(text);
    whole.Empty = view.empty();
    if (!view.empty() && (view.front() == '+' || view.front() == '-')) {
        whole.Negative = view.front() == '-';
        view.remove_prefix(1);
    }
    whole.Digits = !view.empty() && std::all_of(view.begin(), view.end(), IsDigit);
    if (whole.Digits) {
        const auto result = std::from_chars(view.data(), view.data() + view.size(), whole.Magnitude);
        whole.Overflow = result.ec == std::errc::result_out_of_range;
    }
    return whole;
}

} // namespace

double ReadNumber(Setting setting, const std::string& text, Bound bound)
{
    const std::string_view view = Trimmed(text);
    if (view.empty()) {
        throw SettingsError(setting, "значение не задано");
    }
    // The form is checked here; from_chars takes the number with a point and no leading '+'.
    std::string plain;
    std::size_t at = 0;
    if (view[0] == '+' || view[0] == '-') {
        plain += view[0] == '-' ? "-" : "";
        ++at;
    }
    bool digits = false;
    bool mark = false;
    for (; at < view.size(); ++at) {
        if (IsDigit(view[at])) {
            plain += view[at];
            digits = true;
        } else if (!mark && (view[at] == ',' || view[at] == '.')) {
            plain += '.';
            mark = true;
        } else {
            break;
        }
    }
    bool valid = digits;
    if (valid && at < view.size() && (view[at] == 'e' || view[at] == 'E')) {
        plain += 'e';
        ++at;
        if (at < view.size() && (view[at] == '+' || view[at] == '-')) {
            plain += view[at++];
        }
        const std::size_t exponent = at;
        while (at < view.size() && IsDigit(view[at])) {
            plain += view[at++];
        }
        valid = at > exponent;
    }
    valid = valid && at == view.size();
    double value = 0;
    if (valid) {
        const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            throw SettingsError(setting, "«" + text + "» вне пределов чисел с плавающей точкой");
        }
        valid = result.ec == std::errc() && result.ptr == plain.data() + plain.size();
    }
    if (!valid) {
        throw SettingsError(setting, "«" + text + "» — не число");
    }
    if (bound == Bound::AboveZero && !(value > 0)) {
        throw SettingsError(setting, "«" + text + "» — нужно число больше нуля");
    }
    if (bound == Bound::FromZero && value < 0) {
        throw SettingsError(setting, "«" + text + "» — нужно число не меньше нуля");
    }
    // "-0" is zero.
    return value + 0.0;
}

int64_t ReadCount(Setting setting, const std::string& text, int64_t minimum, int64_t maximum)
{
    const WholeText whole = ScanWhole(text);
    if (whole.Empty) {
        throw SettingsError(setting, "значение не задано; нужно целое число от " + std::to_string(minimum) + " до " +
                                         std::to_string(maximum));
    }
    if (!whole.Digits) {
        throw SettingsError(setting, "«" + text + "» — не целое число");
    }
    const uint64_t largest = uint64_t(std::numeric_limits<int64_t>::max());
    const int64_t value = whole.Magnitude > largest ? 0 : int64_t(whole.Magnitude) * (whole.Negative ? -1 : 1);
    if (whole.Overflow || whole.Magnitude > largest || value < minimum || value > maximum) {
        throw SettingsError(setting, "«" + text + "» вне пределов " + std::to_string(minimum) + " … " +
                                         std::to_string(maximum));
    }
    return value;
}

std::optional<double> ReadEitherWay(Setting direct, const std::optional<std::string>& directText, Setting reciprocal,
                                    const std::optional<std::string>& reciprocalText)
{
    if (directText && reciprocalText) {
        throw SettingsError({direct, reciprocal}, "задайте что-то одно: это одна величина в разных единицах");
    }
    const bool inverted = reciprocalText.has_value();
    const std::optional<std::string>& text = inverted ? reciprocalText : directText;
    if (!text) {
        return std::nullopt;
    }
    const Setting setting = inverted ? reciprocal : direct;
    double value = 0;
    try {
        value = ReadNumber(setting, *text, Bound::AboveZero);
    } catch (const SettingsError& error) {
        // "1/24 с" is how a calibration is often written; the other setting takes its 24.
        if (inverted || text->find('/') == std::string::npos) {
            throw;
        }
        throw SettingsError(setting, error.Reason() + "; дробь 1/N задайте числом N в " + Naming(reciprocal));
    }
    if (!inverted) {
        return value;
    }
    if (!std::isfinite(1 / value)) {
        throw SettingsError(setting, "«" + *text + "» — слишком близко к нулю");
    }
    return 1 / value;
}

uint64_t SeedValue(Setting setting, const std::string& text)
{
    const WholeText whole = ScanWhole(text);
    if (!whole.Digits || whole.Negative) {
        throw SettingsError(setting, "«" + text + "» — не целое число от 0 до 18446744073709551615");
    }
    if (whole.Overflow) {
        throw SettingsError(setting, "«" + text + "» вне пределов 0 … 18446744073709551615");
    }
    return whole.Magnitude;
}

void CheckRunSize(int64_t particles, int64_t moves)
{
    if (particles > MaxParticles / moves) {
        throw SettingsError(Setting::Particles, std::to_string(particles) + " частиц по " + std::to_string(moves) +
                                                    " перемещений — слишком много для одного опыта (не больше " +
                                                    std::to_string(MaxParticles) + " перемещений всего)");
    }
}

void CheckExposure(const std::string& text, double exposureS, double frameIntervalS)
{
    if (exposureS > frameIntervalS) {
        throw SettingsError(Setting::Exposure, "экспозиция «" + text + "» с длиннее интервала между кадрами");
    }
}

namespace {

// Converts one text as ReadParameters does; a text it refuses is named with the setting and
// what was expected (`kind`).
template <typename Convert>
auto Converted(Setting setting, const std::string& text, const std::string& kind, Convert convert)
{
    try {
        return convert();
    } catch (const PlatformError&) {
        throw SettingsError(setting, text.empty() ? "значение не задано" : "«" + text + "» — не " + kind);
    }
}

// Refuses a value of zero or less: the model divides by it or takes its root.
template <typename Number>
void RequirePositive(Setting setting, const std::string& text, Number value)
{
    if (!(value > 0)) {
        throw SettingsError(setting, "значение должно быть больше нуля, а не «" + text + "»");
    }
}

// The parameter that raises the mean step most above its value at the default boxes: L̄ grows as
// √(T·t / (η·a)) and in proportion to the scale.
Setting LargestStepCause(const Parameters& params)
{
    const BoxTexts& d = DefaultBoxTexts;
    const std::pair<double, Setting> causes[] = {
        {0.5 * std::log(double(params.Temperature) / StrToInt(d.Temperature)), Setting::Temperature},
        {0.5 * std::log(StrToFloat(d.ParticleRadius, ",") / params.ParticleRadius), Setting::ParticleRadius},
        {0.5 * std::log(StrToFloat(d.Viscosity, ",") / params.Viscosity), Setting::Viscosity},
        {0.5 * std::log(double(params.Interval) / StrToInt(d.Interval)), Setting::Interval},
        {std::log(std::fabs(double(params.Scale)) / StrToInt(d.Scale)), Setting::Scale},
    };
    const auto* largest = &causes[0];
    for (const auto& cause : causes) {
        if (!(cause.first <= largest->first)) {
            largest = &cause;
        }
    }
    return largest->second;
}

// The walk draws a length between Round(L̄ − 4) and Round(L̄ + 4) held in 32-bit integers;
// beyond them the bounds wrap and the draw would range over every 32-bit integer.
void CheckStepLengths(const Parameters& params)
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
    throw SettingsError(LargestStepCause(params), "средний шаг " + shown +
                                                      " пикс. при этих параметрах; длина шага должна умещаться в "
                                                      "±2 147 483 647 пикс.");
}

const std::string Whole = "целое число";
const std::string Real = "число";

} // namespace

Parameters ReadParameterTexts(const BoxTexts& texts)
{
    switch (Run::Check(texts)) {
    case Warning::EmptyBox: {
        const Setting setting = texts.Temperature.empty()      ? Setting::Temperature
                                : texts.ParticleRadius.empty() ? Setting::ParticleRadius
                                : texts.Viscosity.empty()      ? Setting::Viscosity
                                                               : Setting::Interval;
        throw SettingsError(setting, EmptyBoxText);
    }
    case Warning::ZeroValue: {
        const Setting setting = texts.ParticleRadius == "0" ? Setting::ParticleRadius
                                : texts.Viscosity == "0"    ? Setting::Viscosity
                                                            : Setting::Interval;
        throw SettingsError(setting, "Вы ввели не допустимое значение! Попробуйте еще раз.");
    }
    case Warning::None:
        break;
    }

    // The order of the main program's ReadParameters, so the first failing text is reported.
    Parameters params;
    params.Temperature =
        Converted(Setting::Temperature, texts.Temperature, Whole, [&] { return StrToInt(texts.Temperature); });
    params.Interval = Converted(Setting::Interval, texts.Interval, Whole, [&] { return StrToInt(texts.Interval); });
    params.ParticleRadius = Converted(Setting::ParticleRadius, texts.ParticleRadius, Real,
                                      [&] { return StrToFloat(texts.ParticleRadius, "."); });
    params.Viscosity =
        Converted(Setting::Viscosity, texts.Viscosity, Real, [&] { return StrToFloat(texts.Viscosity, "."); });
    params.Scale = Converted(Setting::Scale, texts.Scale, Whole, [&] { return StrToInt(texts.Scale); });

    // Zero or negative values give no physical answer (an infinite k, the root of a negative).
    RequirePositive(Setting::Temperature, texts.Temperature, params.Temperature);
    RequirePositive(Setting::ParticleRadius, texts.ParticleRadius, params.ParticleRadius);
    RequirePositive(Setting::Viscosity, texts.Viscosity, params.Viscosity);
    RequirePositive(Setting::Interval, texts.Interval, params.Interval);
    RequirePositive(Setting::Scale, texts.Scale, params.Scale);

    // What the model still cannot compute (an overflow of the step) comes from the four together.
    try {
        params.MeanStep();
        params.PixelRadius();
    } catch (const PlatformError&) {
        throw SettingsError({Setting::Temperature, Setting::ParticleRadius, Setting::Viscosity, Setting::Interval},
                            "при этих значениях длина шага модели не вычисляется");
    }
    CheckStepLengths(params);
    return params;
}

int32_t WholeParameter(Setting setting, const std::string& text)
{
    if (text.empty()) {
        throw SettingsError(setting, EmptyBoxText);
    }
    const int32_t value = Converted(setting, text, Whole, [&] { return StrToInt(text); });
    RequirePositive(setting, text, value);
    return value;
}

double NumberParameter(Setting setting, const std::string& text)
{
    if (text.empty()) {
        throw SettingsError(setting, EmptyBoxText);
    }
    const double value = Converted(setting, text, Real, [&] { return StrToFloat(text, "."); });
    RequirePositive(setting, text, value);
    return value;
}

uint64_t ClockSeed()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace altavan
