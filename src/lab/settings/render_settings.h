#pragma once

#include "lab/engine/render.h"
#include "lab/settings/values.h"
#include "sim/run.h"

#include <optional>
#include <string>

namespace altavan {

// The most frames or beads a synthetic recording takes, and the longest side of its frame.
constexpr int64_t MaxRenderFrames = 100000000;
constexpr int64_t MaxRenderBeads = 1000000;
constexpr int64_t MaxRenderSide = 65535;

// The texts that set up a synthetic recording, as typed in options or boxes; absent where the
// renderer's default is meant.
struct RenderTexts {
    std::optional<std::string> Beads;
    std::optional<std::string> Frames;
    std::optional<std::string> Width;
    std::optional<std::string> Height;
    std::optional<std::string> SpotWidth;
    std::optional<std::string> Photons;
    std::optional<std::string> Background;
    std::optional<std::string> ReadNoise;
    std::optional<std::string> Drift;
    // "bright" or "dark"; the halo's strength, from 0.
    std::optional<std::string> Contrast;
    std::optional<std::string> Halo;
    // Each may be given either way round (TrackTexts), but only one way.
    std::optional<std::string> PixelSize;
    std::optional<std::string> PixelsPerUm;
    std::optional<std::string> FrameInterval;
    std::optional<std::string> FrameRate;
    std::optional<std::string> Exposure;
    // T, a and η, which give D by Stokes–Einstein, as the lab's boxes take them (checked with the
    // lab's interval and scale).
    BoxTexts Bead = DefaultBoxTexts;
};

// The recording the texts ask for (the seed is the caller's); raises SettingsError naming the
// text, in Russian, for one that is bad.
RenderSettings ReadRenderTexts(const RenderTexts& texts);

} // namespace altavan
