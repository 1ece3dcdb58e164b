#pragma once

#include "sim/model.h"
#include "sim/run.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace altavan {

// A setting of an experiment that cannot be used; the message starts with the setting's name
// (an option or a box, as the caller named it) and says why.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Upper bounds that keep a run's memory and counters sane.
constexpr int64_t MaxParticles = 1000000000000LL;
constexpr int64_t MaxMoves = 100000000LL;

// The names that errors give the five parameters: options, or a window's boxes.
struct ParameterNames {
    std::string Temperature;
    std::string ParticleRadius;
    std::string Viscosity;
    std::string Interval;
    std::string Scale;
};

// The parameters of the five texts, checked as the main program checks its boxes (empty box, a
// bare "0", then the conversions in the order it reads them) and then by the model; raises
// SettingsError whose message starts with the failing parameter's name, then the reason in
// Russian (the program's own text for an empty box or a bare "0"); zero or less is refused.
Parameters ReadParameterTexts(const BoxTexts& texts, const ParameterNames& names);

// A whole number from 1 to `maximum`; raises SettingsError naming the setting.
int64_t PositiveCount(const std::string& name, const std::string& text, int64_t maximum);
// A finite number of zero or more, with a decimal comma or point; raises SettingsError naming the
// setting.
double NonNegativeNumber(const std::string& name, const std::string& text);
// A finite number above zero, with a decimal comma or point; raises SettingsError naming the
// setting.
double PositiveValue(const std::string& name, const std::string& text);
// A seed from 0 to 2^64 - 1; raises SettingsError naming the setting.
uint64_t SeedValue(const std::string& name, const std::string& text);
// Raises SettingsError naming the setting when particles × moves exceed one run's bound.
void CheckRunSize(const std::string& name, int64_t particles, int64_t moves);
// A seed from the clock, for a run whose seed is left open.
uint64_t ClockSeed();

} // namespace altavan
