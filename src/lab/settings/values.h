#pragma once

#include "lab/settings/setting.h"
#include "sim/model.h"
#include "sim/run.h"

#include <cstdint>
#include <optional>
#include <string>

namespace altavan {

// Upper bounds that keep a run's memory and counters sane.
constexpr int64_t MaxParticles = 1000000000000LL;
constexpr int64_t MaxMoves = 100000000LL;

// The parameters of the five texts, checked as the main program checks its boxes (empty box, a
// bare "0", then the conversions in the order it reads them) and then by the model; raises
// SettingsError naming the failing parameter, with the reason in Russian (the program's own text
// for an empty box or a bare "0"); zero or less is refused.
Parameters ReadParameterTexts(const BoxTexts& texts);

// One of T, a and η given alone (a real bead's), as the main program's box takes it: the
// program's text for an empty box, its conversion (T a whole number), above zero; raises
// SettingsError naming it.
int32_t WholeParameter(Setting setting, const std::string& text);
double NumberParameter(Setting setting, const std::string& text);

// The numbers a setting takes.
enum class Bound { Any, FromZero, AboveZero };

// The number in a text of the lab's own settings: blanks around it and a leading sign allowed,
// a comma or a point as the decimal mark, an exponent allowed ("1e-3"); refused are blanks
// inside, two marks, an empty text, anything else (NaN, inf) and a number outside `bound`.
// Raises SettingsError naming the setting.
double ReadNumber(Setting setting, const std::string& text, Bound bound);
// A whole number from `minimum` to `maximum`, written in digits with blanks around and a sign
// allowed as for ReadNumber; raises SettingsError naming the setting.
int64_t ReadCount(Setting setting, const std::string& text, int64_t minimum, int64_t maximum);
// A quantity above zero that may be typed as itself or as its reciprocal (µm per pixel or pixels
// per µm, seconds between frames or frames per second), each read as ReadNumber reads it: the
// quantity itself, absent when neither text is given. Raises SettingsError naming both settings
// when both texts are given, or the one given when it is not a number above zero (a fraction
// given as the quantity itself pointed to the reciprocal's setting).
std::optional<double> ReadEitherWay(Setting direct, const std::optional<std::string>& directText, Setting reciprocal,
                                    const std::optional<std::string>& reciprocalText);
// A seed from 0 to 2^64 - 1, written as a count; raises SettingsError naming the setting.
uint64_t SeedValue(Setting setting, const std::string& text);

// Raises SettingsError naming the particles when particles × moves exceed one run's bound.
void CheckRunSize(int64_t particles, int64_t moves);
// Raises SettingsError naming the exposure (as typed) when it is longer than the interval
// between frames.
void CheckExposure(const std::string& text, double exposureS, double frameIntervalS);
// A seed from the clock, for a run whose seed is left open.
uint64_t ClockSeed();

} // namespace altavan
