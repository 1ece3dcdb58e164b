#include "lab/io/file_kind.h"

#include "lab/io/recording/registry.h"
#include "lab/io/system_reason.h"
#include "lab/io/table/table_reader.h"
#include "lab/io/tracks/tracks_reader.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace altavan {

namespace {

namespace fs = std::filesystem;

// Enough of a file's start for its signature and a tracks file's column names.
constexpr std::size_t StartBytes = 64 * 1024;

// One kind of file the lab opens, and how it is told.
struct FileKindRow {
    LabFileKind Kind;
    // Whether a file is of this kind, from its start and size (or from the whole file at `path`).
    bool (*File)(const std::string& path, std::string_view start, std::uintmax_t size);
    // Whether a folder is of this kind; null for a kind that is never a folder.
    bool (*Folder)(const std::string& path);
    // What the message about a file of no kind says it is not.
    const char* Not;
};

// The kinds in the order they are tried: a recording by its signature, as the recordings'
// registry knows them; a tracks file by the tracks reader's column names; a saved table by the
// table reader's heading, last, as it reads the whole file.
const FileKindRow Kinds[] = {
    {LabFileKind::Recording,
     [](const std::string&, std::string_view start, std::uintmax_t size) { return IsRecordingStart(start, size); },
     IsPictureFolder, "не запись (стопка TIFF, видео AVI, MP4, MOV, MKV, MPEG, изображение PNG, JPEG, BMP, папка изображений)"},
    {LabFileKind::Tracks,
     [](const std::string&, std::string_view start, std::uintmax_t) {
         return TracksLayoutOf(std::string(start)).has_value();
     },
     nullptr, "не треки в CSV (x, y, frame, particle; TrackMate; траектории altavan-lab)"},
    {LabFileKind::Table, [](const std::string& path, std::string_view, std::uintmax_t) { return IsTableFile(path); },
     nullptr, "не таблица программы altavan"},
};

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
        for (const FileKindRow& kind : Kinds) {
            if (kind.Folder != nullptr && kind.Folder(path)) {
                return kind.Kind;
            }
        }
        return LabFileKind::Unknown;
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
    for (const FileKindRow& kind : Kinds) {
        if (kind.File(path, start, size)) {
            return kind.Kind;
        }
    }
    return LabFileKind::Unknown;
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
    // "не запись (…), не треки в CSV (…) и не таблица программы altavan"
    std::string message = path + ": ";
    const std::size_t count = std::size(Kinds);
    for (std::size_t i = 0; i < count; ++i) {
        message += i == 0 ? "" : i + 1 == count ? " и " : ", ";
        message += Kinds[i].Not;
    }
    return message;
}

} // namespace altavan
