#pragma once

#include "lab/engine/frame.h"
#include "lab/engine/locate.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace altavan {

// How beads differ from their background: brighter (fluorescence, dark field) or darker
// (bright field, the usual school microscope). Locating finds bright blobs, so dark beads are
// located in the frames turned over.
enum class BeadContrast { Bright, Dark };

// Which of a colour frame's channels becomes its grey: the luma (Rec. 601 weights) or one colour.
enum class ColourChannel { Luma, Red, Green, Blue };

// The frame with each sample turned over within its depth: dark beads become bright ones of the
// same shape, so that their centres are found as well.
void Invert(Frame& frame);

// The least balance ContrastOf trusts, either way: below it the frames may be noise alone, or
// beads whose light halo rivals their dark core (then neither way locates them well).
constexpr double ContrastMargin = 0.5;

// What ContrastOf read from the frames.
struct ContrastReading {
    BeadContrast Contrast = BeadContrast::Bright;
    // How much the band-passed samples' strong deviations lean to the bright side: the cubed
    // deviations above the mean less those below, over both; from −1 (dark beads alone) to 1
    // (bright beads alone), near 0 for noise alone; |Balance| ≥ ContrastMargin where Decided.
    double Balance = 0;
    bool Decided = false;
    // The peaks and pits beyond the noise the balance weighed: none in frames blank or empty.
    int64_t Extremes = 0;
};

// The beads' contrast read from a few of a recording's frames: band-passed at the beads' scale
// (settings' Diameter and NoiseSize) the background is near zero, and the beads are its rare
// strong values, all on one side — the side the cubed deviations lean to, however crowded the
// beads (the gaps between them are broad and shallow, the beads narrow and deep); a halo round
// the beads weighs on the other side. The balance does not depend on how many beads there are.
// Undecided
// as soon as `cancelled` (if given) is set.
ContrastReading ContrastOf(const std::vector<Frame>& frames, const LocateSettings& settings,
                           const std::atomic<bool>* cancelled = nullptr);

} // namespace altavan
