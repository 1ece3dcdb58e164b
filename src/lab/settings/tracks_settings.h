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
// given (a real bead has no default T, η or a).
struct TrackTexts {
    std::optional<std::string> PixelSize;
    std::optional<std::string> FrameInterval;
    std::optional<std::string> Exposure;
    std::optional<std::string> Temperature;
    std::optional<std::string> Viscosity;
    std::optional<std::string> Radius;
    std::optional<std::string> RadiusTolerance;
    bool RemoveDrift = true;
    uint64_t Seed = DefaultTrackSeed;
};

// The names the messages give those texts: options or boxes.
struct TrackTextNames {
    std::string PixelSize;
    std::string FrameInterval;
    std::string Exposure;
    std::string Temperature;
    std::string Viscosity;
    std::string Radius;
    std::string RadiusTolerance;
};

// What the texts give for a file's tracks.
struct TrackSetup {
    TrackSettings Settings;
    // µm per pixel, NaN for positions in µm; whether Δt came from the file; the names of the
    // texts missing for k.
    double PixelSizeUm = 0;
    bool IntervalFromFile = false;
    std::vector<std::string> Missing;
    // A pixel size given for positions already in µm, and so not used.
    bool PixelSizeUnused = false;
};

// Reads the texts for tracks whose positions are in µm or in pixels and whose file may give Δt
// (NaN where not), as the boxes take numbers (comma or point; T a whole number of kelvins);
// raises SettingsError naming the text, in Russian, for one that is bad or missing.
TrackSetup ReadTrackTexts(const TrackTexts& texts, const TrackTextNames& names, bool inMicrometres,
                          double fileIntervalS);

} // namespace altavan
