// Bytes as a tracks file: parsed into tracks in any of the three layouts; a refusal is the only
// error.
#include "lab/io/tracks/tracks_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    try {
        altavan::ParseTracks(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const altavan::TracksError&) {
    }
    return 0;
}
