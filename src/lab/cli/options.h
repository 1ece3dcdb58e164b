#pragma once

#include "lab/engine/experiment.h"
#include "lab/settings/values.h"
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

// What the command line of the lab program asks for.
struct LabOptions {
    // The five parameter texts, taken as the main program's boxes take them; the defaults are
    // the boxes' texts.
    BoxTexts Texts = DefaultBoxTexts;
    // Whether --interval was given (a table's heading gives the interval otherwise).
    bool IntervalGiven = false;
    int64_t Particles = DefaultParticles;
    int64_t Moves = DefaultMoves;
    // Absent: the program takes one from the clock.
    std::optional<uint64_t> Seed;
    bool Walls = true;
    // 0: every core.
    int Threads = 0;
    // The walk of an experiment's particles.
    WalkModel Model = WalkModel::Program;
    // A camera's localisation error (µm) and exposure (s) as typed, for the Brownian walk's
    // synthetic tracks (the exposure also for a tracks file); empty when not given.
    std::string LocalisationErrorText;
    std::string ExposureText;
    // A saved table to analyse instead of an experiment; empty for none.
    std::string Table;
    // A tracks file to analyse instead of an experiment; empty for none. With it the texts of
    // the pixel size (µm, or pixels per µm), the frame interval (s, or frames per second) and the
    // radius's tolerance (µm), each empty when not given; whether the drift is subtracted; which of T, a and η were given (a real
    // bead has no defaults).
    std::string Tracks;
    std::string PixelSizeText;
    std::string PixelsPerUmText;
    std::string FrameIntervalText;
    std::string FrameRateText;
    std::string RadiusToleranceText;
    std::string TemperatureToleranceText;
    std::string ViscosityToleranceText;
    bool RemoveDrift = true;
    // Whether the tracks of stuck beads and the short ones are kept in the estimates.
    bool KeepStuck = false;
    bool TemperatureGiven = false;
    bool RadiusGiven = false;
    bool ViscosityGiven = false;
    // A recording to find tracks in (--recording) or a synthetic one to make (--render); empty
    // for none. Their options' texts as typed, empty when not given.
    std::string Recording;
    std::string Render;
    struct RecordingOptionTexts {
        std::string Diameter;
        std::string MinMass;
        std::string SearchRange;
        std::string Memory;
        std::string MinLength;
        std::string FirstFrame;
        std::string LastFrame;
        std::string Roi;
        std::string Contrast;
        std::string Channel;
        std::string Beads;
        std::string Frames;
        std::string Size;
        std::string SpotWidth;
        std::string Photons;
        std::string Background;
        std::string ReadNoise;
        std::string Drift;
        std::string Halo;
    } RecordingTexts;
    // Where the CSV files go ("-": standard output); empty for none.
    std::string Trajectories;
    std::string Msd;
    bool Json = false;
    bool Help = false;
    bool Version = false;
};

// An option's text as typed, absent when the option was not given: for a text kept as typed,
// when it is empty (an empty value is refused while the options are read); for a parameter's
// text, which has its default, when `given` says so.
std::optional<std::string> Typed(const std::string& text);
std::optional<std::string> Typed(const std::string& text, bool given);

// Reads the arguments after the program's name; raises OptionError for an unknown option, a
// missing value, a bad count or seed, or options that do not go together.
LabOptions ParseOptions(const std::vector<std::string>& args);

// The parameters of the option texts, checked as the main program checks its boxes (empty box,
// a bare "0", then the conversions in the order it reads them) and then by the model; raises
// OptionError naming the option, with the program's own texts.
Parameters ReadLabParameters(const BoxTexts& texts);

} // namespace altavan
