// Bytes as a video or a single picture that FFmpeg decodes: written to a scratch file (the reader
// opens files by their path), opened and read to its end; a refusal is the only error. The
// reader bounds its frames by the program's memory budget, which the fuzzer's memory limit
// (run_fuzz.sh) checks.
#include "lab/io/input_file.h"
#include "lab/io/recording/video.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/fuzz_video.XXXXXX";
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) {
        std::perror("fuzz_video: mkstemp");
        std::abort();
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = write(descriptor, data + done, size - done);
        if (written <= 0) {
            std::perror("fuzz_video: write");
            std::abort();
        }
        done += static_cast<std::size_t>(written);
    }
    close(descriptor);
    try {
        auto reader = altavan::OpenVideoFile(altavan::InputFile(path));
        altavan::Frame frame;
        while (reader->Next(frame)) {
        }
    } catch (const altavan::RecordingError&) {
    }
    unlink(path.c_str());
    return 0;
}
