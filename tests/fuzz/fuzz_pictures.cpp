// Bytes as a folder of pictures read as one recording: the input's pieces between "\n--\n" are
// the files p01, p02, … of a scratch folder, each piece's first byte choosing its extension
// (TIFF, PNG, PGM, BMP or JPEG), so that the pictures may differ in kind, size and depth. The
// folder is opened as a recording and read to its end; a refusal is the only error.
#include "lab/io/recording/recording.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    static const char* const Extensions[] = {".tif", ".png", ".pgm", ".bmp", ".jpg"};
    // A few files are enough to mix kinds; more only slow the fuzzer down.
    constexpr int MostFiles = 6;
    const char* scratch = std::getenv("TMPDIR");
    std::string folder = std::string(scratch != nullptr ? scratch : "/tmp") + "/fuzz_pictures.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("fuzz_pictures: mkdtemp");
        std::abort();
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    for (int file = 1; file <= MostFiles && from < bytes.size(); ++file) {
        const std::size_t end = std::min(bytes.find("\n--\n", from), bytes.size());
        const std::string_view piece = bytes.substr(from, end - from);
        from = end + 4;
        if (piece.empty()) {
            continue;
        }
        const char* extension = Extensions[static_cast<unsigned char>(piece[0]) % std::size(Extensions)];
        std::ofstream(folder + "/p0" + std::to_string(file) + extension, std::ios::binary)
            .write(piece.data() + 1, static_cast<std::streamsize>(piece.size() - 1));
    }
    try {
        auto reader = altavan::RecordingReader::Open(folder);
        altavan::Frame frame;
        while (reader->Next(frame)) {
        }
    } catch (const altavan::RecordingError&) {
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
