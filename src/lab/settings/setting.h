#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace altavan {

// Every setting of the lab, whichever interface takes it. Messages carry these instead of names:
// the command line words them as its options, the window as its boxes.
enum class Setting {
    // The five parameters of the main program's boxes.
    Temperature,
    ParticleRadius,
    Viscosity,
    Interval,
    Scale,
    // An experiment.
    Particles,
    Moves,
    Threads,
    Seed,
    Model,
    Walls,
    LocalisationError,
    Exposure,
    // Tracks of real beads.
    PixelSize,
    // The pixel's size given the other way round, as microscopes often state it.
    PixelsPerUm,
    FrameInterval,
    // The interval given as a camera's frame rate.
    FrameRate,
    RemoveDrift,
    KeepStuck,
    RadiusTolerance,
    // The tolerances of T and η for k's interval.
    TemperatureTolerance,
    ViscosityTolerance,
    // Locating and linking beads in a recording.
    Diameter,
    MinMass,
    SearchRange,
    Memory,
    MinLength,
    // The part of a recording analysed: its frames (from 0) and a rectangle of each frame.
    FirstFrame,
    LastFrame,
    Roi,
    // Whether the beads are brighter or darker than the background, and the colour channel the
    // frames' grey is taken from.
    Contrast,
    Channel,
    // A synthetic recording.
    Beads,
    Frames,
    Width,
    Height,
    SpotWidth,
    Photons,
    Background,
    ReadNoise,
    Drift,
    // The light ring round a synthetic bead.
    Halo,
};
constexpr int SettingCount = int(Setting::Halo) + 1;

// An interface's name of each setting.
using SettingNames = std::string (*)(Setting setting);

// The setting's name when no interface words it: what() of the errors below.
std::string SettingTitle(Setting setting);

// A text that names settings: plain pieces with settings between them, worded by an interface.
class SettingsText {
public:
    SettingsText() = default;
    SettingsText(std::string text);
    SettingsText(const char* text);
    // The names of the settings, joined with ", ".
    static SettingsText Naming(std::vector<Setting> settings);

    SettingsText& operator+=(const SettingsText& more);
    friend SettingsText operator+(SettingsText text, const SettingsText& more) { return text += more; }

    // The text with each setting given its name in `names`.
    std::string Worded(SettingNames names) const;

private:
    // Literal text when Settings is empty, otherwise the settings' names.
    struct Piece {
        std::string Text;
        std::vector<Setting> Settings;
    };
    std::vector<Piece> Pieces;
};

// The names of settings in a text.
inline SettingsText Naming(Setting setting)
{
    return SettingsText::Naming({setting});
}

// An error whose message names settings; each interface words it with its own names (what()
// holds it worded with SettingTitle).
class NamingError : public std::runtime_error {
public:
    explicit NamingError(SettingsText message);
    const SettingsText& Message() const { return Text; }
    std::string Worded(SettingNames names) const { return Text.Worded(names); }

private:
    SettingsText Text;
};

// A setting that cannot be used: the settings at fault and why, in Russian; worded as
// "name, name: reason".
class SettingsError : public NamingError {
public:
    SettingsError(Setting setting, SettingsText reason);
    SettingsError(std::vector<Setting> settings, SettingsText reason);
    const std::vector<Setting>& Settings() const { return Fields; }
    const SettingsText& Reason() const { return Why; }

private:
    std::vector<Setting> Fields;
    SettingsText Why;
};

} // namespace altavan
