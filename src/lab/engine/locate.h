#pragma once

#include "lab/engine/frame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace altavan {

// How beads are found in a frame.
struct LocateSettings {
    // The beads' apparent diameter in pixels, odd: the mask of the centroid and of the local
    // maxima, and the scale of the background taken away.
    int Diameter = 11;
    // The smallest integrated brightness of a bead, in the band-passed frame's units.
    double MinMass = 0;
    // The least distance between two beads in pixels (0: Diameter + 1); of two closer ones the
    // dimmer is dropped.
    double Separation = 0;
    // The width σ of the Gaussian smoothing against noise, in pixels (0: none).
    double NoiseSize = 1;
};

// A bead found in a frame: its centre in pixels (pixel centres at whole numbers, x to the right,
// y down) and its integrated brightness in the band-passed frame.
struct Feature {
    double X = 0;
    double Y = 0;
    double Mass = 0;
};

// The beads of one frame, in raster order of the pixel each was found at. Raises
// std::invalid_argument for settings that cannot work (a diameter that is even or below 3).
std::vector<Feature> Locate(const Frame& frame, const LocateSettings& settings);

// The smallest mass that tells beads from the background's noise peaks in `frames` (a few of a
// recording's first ones will do), for settings' MinMass; settings' own MinMass is ignored. 0
// when the frames have no maxima at all, and as soon as `cancelled` (if given) is set, within a
// frame too.
double AutoMinMass(const std::vector<Frame>& frames, const LocateSettings& settings,
                   const std::atomic<bool>* cancelled = nullptr);

// The memory that reading and locating a recording's frames may take at once, in bytes: a
// quarter of the 4 GiB of a modest school computer, so that the system and the window keep room.
constexpr int64_t FrameMemoryBudget = int64_t(1) << 30;

// The bytes one thread of LocateFrames holds for frames of width × height: its band-passed
// frame (4 bytes a pixel), the rows its filters pass through, and two frames (2 bytes a pixel
// each) waiting for it or being located.
double LocatingThreadBytes(int64_t width, int64_t height, const LocateSettings& settings);

// The threads, at most `asked` (0: all cores), that locate frames of width × height within
// FrameMemoryBudget besides the `readingBytes` that reading a frame takes (the frame included);
// 0 when not even one fits.
int ThreadsWithinBudget(int64_t width, int64_t height, double readingBytes, const LocateSettings& settings,
                        int asked);

// Locates every frame `next` gives (false at the end) on `threads` threads (0: all cores) and
// hands each frame's features to `sink` in frame order on the calling thread, the frame counted
// from 0; returns false when `cancelled` became true, which cuts off the frames being located
// too. The results never depend on the threads.
bool LocateFrames(const std::function<bool(Frame&)>& next, const LocateSettings& settings, int threads,
                  const std::function<void(int64_t frame, std::vector<Feature>&&)>& sink,
                  const std::atomic<bool>& cancelled);

} // namespace altavan
