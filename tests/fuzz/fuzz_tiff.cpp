// Bytes as a TIFF stack: opened and read to its end; a refusal is the only error.
#include "lab/io/recording/tiff.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    try {
        // Pages up to 4 MiB: large enough for any page of the seeds, small enough to stay fast.
        auto reader = altavan::OpenTiffBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz",
                                             int64_t{4} << 20);
        altavan::Frame frame;
        while (reader->Next(frame)) {
        }
    } catch (const altavan::RecordingError&) {
    }
    return 0;
}
