#pragma once

#include <cstdint>
#include <vector>

namespace altavan {

// One grey frame of a recording: Width × Height samples row by row from the top left, as the
// camera gave them (an 8-bit frame holds 0 … 255, a 16-bit one 0 … 65535).
struct Frame {
    // The frame's number in the recording, from 0.
    int64_t Index = 0;
    int Width = 0;
    int Height = 0;
    int BitDepth = 16;
    std::vector<uint16_t> Pixels;
};

} // namespace altavan
