#include "lab/io/file_kind.h"

#include "lab/io/recording/recording.h"
#include "lab/io/recording/backends.h"
#include "lab/io/system_reason.h"
#include "lab/io/table/table_reader.h"
#include "lab/io/tracks/tracks_reader.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace altavan {

namespace {

namespace fs = std::filesystem;

// Enough of a file's start for its signature and a tracks file's column names.
constexpr std::size_t StartBytes = 64 * 1024;

// A big-endian 32-bit number at `at`.
uint32_t BigEndian32(std::string_view bytes, std::size_t at)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whether the bytes open a video container FFmpeg reads: AVI's RIFF header, Matroska's EBML
// header, or an MP4 or QuickTime file's first atom (a known type with a size that fits the file;
// 0 runs to the end, 1 gives a 64-bit size after the type).
bool IsVideoStart(std::string_view bytes, std::uintmax_t fileSize)
{
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "AVI ") {
        return true;
    }
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "\x1A\x45\xDF\xA3") {
        return true;
    }
    if (bytes.size() < 8) {
        return false;
    }
    const std::string_view type = bytes.substr(4, 4);
    if (type != "ftyp" && type != "moov" && type != "mdat" && type != "wide" && type != "pnot") {
        return false;
    }
    const uint32_t size = BigEndian32(bytes, 0);
    return size == 0 || size == 1 || (size >= 8 && size <= fileSize);
}

} // namespace

LabFileKind RecogniseFile(const std::string& path)
{
    const fs::path file = fs::u8path(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) {
        return LabFileKind::Unknown;
    }
    if (fs::is_directory(status)) {
        return IsPictureFolder(path) ? LabFileKind::Recording : LabFileKind::Unknown;
    }
    // A pipe or a device would be waited on, or never end.
    if (!fs::is_regular_file(status)) {
        return LabFileKind::Unknown;
    }
    const std::uintmax_t size = fs::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in) {
        return LabFileKind::Unknown;
    }
    std::string start(StartBytes, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    in.close();
    if (start.empty()) {
        return LabFileKind::Unknown;
    }
    if (IsTiffStart(start) || IsVideoStart(start, size)) {
        return LabFileKind::Recording;
    }
    if (TracksLayoutOf(start)) {
        return LabFileKind::Tracks;
    }
    return IsTableFile(path) ? LabFileKind::Table : LabFileKind::Unknown;
}

std::string UnknownFileMessage(const std::string& path)
{
    const fs::path file = fs::u8path(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) {
        return path + ": " + RussianSystemReason(error.value());
    }
    if (fs::is_regular_file(status)) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return path + ": " + RussianSystemReason(errno);
        }
        if (in.peek() == std::ifstream::traits_type::eof()) {
            return path + ": файл пуст";
        }
    }
    return path + ": не запись (стопка TIFF, видео AVI, MP4, MOV, MKV, папка изображений), не треки в CSV "
                  "(x, y, frame, particle; TrackMate; траектории altavan-lab) и не таблица программы altavan";
}

} // namespace altavan
