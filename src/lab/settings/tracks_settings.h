#pragma once

#include "lab/settings/values.h"
#include "lab/engine/tracks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace altavan {

// The bootstrap's seed when none is given: the same file gives the same intervals.
constexpr uint64_t DefaultTrackSeed = 1;

// The texts that set up an analysis of tracks, as typed in options or boxes; absent when not
// given (a real bead has no default T, η or a). The pixel's size and the interval may each be
// given either way round, but only one way.
struct TrackTexts {
    std::optional<std::string> PixelSize;
    std::optional<std::string> PixelsPerUm;
    std::optional<std::string> FrameInterval;
    std::optional<std::string> FrameRate;
    std::optional<std::string> Exposure;
    std::optional<std::string> Temperature;
    std::optional<std::string> Viscosity;
    std::optional<std::string> Radius;
    std::optional<std::string> RadiusTolerance;
    std::optional<std::string> TemperatureTolerance;
    std::optional<std::string> ViscosityTolerance;
    bool RemoveDrift = true;
    // Whether the tracks of stuck beads and the short ones are kept in the estimates.
    bool KeepStuck = false;
    uint64_t Seed = DefaultTrackSeed;
};

// What the texts give for a file's tracks.
struct TrackSetup {
    TrackSettings Settings;
    // µm per pixel, NaN for positions in µm; whether Δt came from the file; the settings
    // missing for k.
    double PixelSizeUm = 0;
    bool IntervalFromFile = false;
    std::vector<Setting> Missing;
    // Warnings about settings given but not used (a pixel size for positions already in µm).
    std::vector<SettingsText> Warnings;
};

// Whether a viscosity's text asks for water's at the sample's temperature: "water" or "вода".
bool IsWater(const std::string& text);

// Reads the texts for tracks whose positions are in µm or in pixels and whose file may give Δt
// (NaN where not): T, η and a as the main program's boxes take them, the others as the lab's
// numbers (ReadNumber), the viscosity water's at T when IsWater; raises SettingsError naming the text, in Russian, for one that is bad or
// missing.
TrackSetup ReadTrackTexts(const TrackTexts& texts, bool inMicrometres, double fileIntervalS);

} // namespace altavan
