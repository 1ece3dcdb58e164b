#pragma once

// What the readers of every kind share: the refusal of a frame that reading and locating cannot
// hold within the memory budget (FrameMemoryBudget, lab/engine/locate.h).

#include "lab/engine/locate.h"

#include <cstdint>
#include <string>

namespace altavan {

// Raises RecordingError naming `name` when a frame of width × height, whose reading holds
// `readingBytes` (the frame included), does not fit the budget beside one thread locating it
// with `settings`; the message gives the frame's size and the largest that fits.
void CheckFrameMemory(const std::string& name, int64_t width, int64_t height, double readingBytes,
                      const LocateSettings& settings = {});

// The most pixels a frame may have when reading takes `readingBytesPerPixel` (the frame
// included): a bound for the decoders' own allocations.
int64_t MostFramePixels(double readingBytesPerPixel);

} // namespace altavan
