#pragma once

#include "sim/model.h"
#include "sim/run.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace altavan {

// Bad input on the command line; the message names the option and says why.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Upper bounds that keep a run's memory and counters sane.
constexpr int64_t MaxParticles = 1000000000000LL;
constexpr int64_t MaxMoves = 100000000LL;

// What the command line of the lab program asks for.
struct LabOptions {
    // The five parameter texts, taken as the main program's boxes take them; the defaults are
    // the boxes' texts.
    BoxTexts Texts{"500", "0,35", "1e-3", "5", "5"};
    // Whether --interval was given (a table's heading gives the interval otherwise).
    bool IntervalGiven = false;
    int64_t Particles = 100;
    int64_t Moves = 1000;
    // Absent: the program takes one from the clock.
    std::optional<uint64_t> Seed;
    bool Walls = true;
    // 0: every core.
    int Threads = 0;
    // A saved table to analyse instead of an experiment; empty for none.
    std::string Table;
    // Where the CSV files go ("-": standard output); empty for none.
    std::string Trajectories;
    std::string Msd;
    bool Json = false;
    bool Help = false;
    bool Version = false;
};

// Reads the arguments after the program's name; raises OptionError for an unknown option, a
// missing value, a bad count or seed, or options that do not go together.
LabOptions ParseOptions(const std::vector<std::string>& args);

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
// OptionError whose message starts with the failing parameter's name, then the program's text.
Parameters ReadParameterTexts(const BoxTexts& texts, const ParameterNames& names);

// A whole number from 1 to `maximum`; raises OptionError naming the option.
int64_t PositiveCount(const std::string& option, const std::string& text, int64_t maximum);
// A seed from 0 to 2^64 - 1; raises OptionError naming the option.
uint64_t SeedValue(const std::string& option, const std::string& text);
// Raises OptionError naming the option when particles × moves exceed one run's bound.
void CheckRunSize(const std::string& option, int64_t particles, int64_t moves);

// The parameters of the option texts, checked as the main program checks its boxes (empty box,
// a bare "0", then the conversions in the order it reads them) and then by the model; raises
// OptionError naming the option, with the program's own texts.
Parameters ReadLabParameters(const BoxTexts& texts);

// The text of --help.
std::string HelpText();

} // namespace altavan
