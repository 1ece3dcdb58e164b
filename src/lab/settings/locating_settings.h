#pragma once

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

// The texts that set up locating beads in a recording and linking them, as typed in options or
// boxes; absent where the default is meant (for the minimum mass: chosen from the frames).
struct LocatingTexts {
    std::optional<std::string> Diameter;
    std::optional<std::string> MinMass;
    std::optional<std::string> SearchRange;
    std::optional<std::string> Memory;
    std::optional<std::string> MinLength;
};

// What the texts give.
struct LocatingSetup {
    LocateSettings Locate;
    LinkSettings Link;
    // No minimum mass given: Locate.MinMass is to be chosen from the frames (AutoMinMass).
    bool AutoMinMass = true;
    // No search range given, or "auto": it is found from the steps (LinkAutoRange).
    bool AutoSearchRange = true;
};

// Reads the texts: a diameter odd, from 3 to 1001 pixels; a minimum mass of 0 or more; a search
// range above 0, or "auto" ("авто"; lower, upper or title case); a memory of 0 to 1000 frames; a minimum length of 1 to 10^8 positions. A text
// given empty is refused. Raises SettingsError naming the text, in Russian.
LocatingSetup ReadLocatingTexts(const LocatingTexts& texts);

} // namespace altavan
