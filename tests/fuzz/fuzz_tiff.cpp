// Bytes as a TIFF stack: opened and read to its end; a refusal is the only error. Pages are
// bounded by the program's own memory budget, so that a page the budget would let through and
// the fuzzer's memory limit (run_fuzz.sh) would not is a finding.
#include "lab/engine/locate.h"
#include "lab/io/recording/tiff.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    try {
        auto reader = altavan::OpenTiffBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz",
                                             altavan::FrameMemoryBudget);
        altavan::Frame frame;
        while (reader->Next(frame)) {
        }
    } catch (const altavan::RecordingError&) {
    }
    return 0;
}
