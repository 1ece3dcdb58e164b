#pragma once

#include "lab/engine/contrast.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace altavan {

// The largest bead's diameter, frames a bead may go unseen and track's length the texts take.
constexpr int64_t MaxDiameter = 1001;
constexpr int64_t MaxMemory = 1000;
constexpr int64_t MaxTrackLength = 100000000;
// The largest frame number the texts take.
constexpr int64_t MaxFrameNumber = 999999999999LL;

// A rectangle of a frame in pixels: its top left corner and its size.
struct PixelRegion {
    int64_t X = 0;
    int64_t Y = 0;
    int64_t Width = 0;
    int64_t Height = 0;
};

// The part of a recording analysed: the frames from FirstFrame to LastFrame (absent: to the end),
// counted from 0, and the region of each frame (absent: all of it).
struct RecordingPart {
    int64_t FirstFrame = 0;
    std::optional<int64_t> LastFrame;
    std::optional<PixelRegion> Region;
};

// The texts that set up locating beads in a recording and linking them, as typed in options or
// boxes; absent where the default is meant (for the minimum mass: chosen from the frames).
struct LocatingTexts {
    std::optional<std::string> Diameter;
    std::optional<std::string> MinMass;
    std::optional<std::string> SearchRange;
    std::optional<std::string> Memory;
    std::optional<std::string> MinLength;
    // Frame numbers from 0; the region as "X,Y,W,H" in pixels.
    std::optional<std::string> FirstFrame;
    std::optional<std::string> LastFrame;
    std::optional<std::string> Roi;
    // "auto", "bright" or "dark"; "luma", "red", "green" or "blue".
    std::optional<std::string> Contrast;
    std::optional<std::string> Channel;
};

// What the texts give.
struct LocatingSetup {
    LocateSettings Locate;
    LinkSettings Link;
    // No minimum mass given: Locate.MinMass is to be chosen from the frames (AutoMinMass).
    bool AutoMinMass = true;
    RecordingPart Part;
    // No search range given, or "auto": it is found from the steps (LinkAutoRange).
    bool AutoSearchRange = true;
    // The beads' contrast; absent: read from the recording's first frames (ContrastOf).
    std::optional<BeadContrast> Contrast;
    ColourChannel Channel = ColourChannel::Luma;
};

// Reads the texts: a diameter odd, from 3 to 1001 pixels; a minimum mass of 0 or more; a search
// range above 0, or "auto" ("авто"; lower, upper or title case); a memory of 0 to 1000 frames; a
// minimum length of 1 to 10^8 positions; frame numbers from 0, the last not before the first; a
// region whose corner is not left of or above the frame and whose sides are at least 1 pixel; a
// contrast and a channel of the words above. A text given empty is refused. Raises
// SettingsError naming the text, in Russian.
LocatingSetup ReadLocatingTexts(const LocatingTexts& texts);

// Raises SettingsError naming the setting when the part asks for a frame beyond a recording of
// `frames` frames (below 0: not known), or for a region reaching outside its width × height.
void CheckRecordingPart(const RecordingPart& part, int width, int height, int64_t frames);

} // namespace altavan
