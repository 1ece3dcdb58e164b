#include "lab/io/file_kind.h"

#include "lab/io/input_file.h"
#include "lab/io/recording/registry.h"
#include "lab/io/table/table_reader.h"
#include "lab/io/tracks/tracks_reader.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace altavan {

namespace {

// Enough of a file's start for its signature and a tracks file's column names.
constexpr std::size_t StartBytes = 64 * 1024;

// One kind of file the lab opens, and how it is told.
struct FileKindRow {
    LabFileKind Kind;
    // Whether a file is of this kind, from its start (or from the whole of the opened file).
    bool (*File)(InputFile& file, std::string_view start);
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
     [](InputFile& file, std::string_view start) { return IsRecordingStart(start, file.Size()); },
     IsPictureFolder, "не запись (стопка TIFF, видео AVI, MP4, MOV, MKV, MPEG, изображение PNG, JPEG, BMP, папка изображений)"},
    {LabFileKind::Tracks,
     [](InputFile&, std::string_view start) { return TracksLayoutOf(std::string(start)).has_value(); },
     nullptr, "не треки в CSV (x, y, frame, particle; TrackMate; траектории altavan-lab)"},
    {LabFileKind::Table, [](InputFile& file, std::string_view) { return IsTableFile(file); },
     nullptr, "не таблица программы altavan"},
};

} // namespace

LabFileKind RecogniseFile(const std::string& path)
{
    // A pipe or a device would be waited on, or never end: refused as it opens.
    std::optional<InputFile> file;
    try {
        file.emplace(path, true);
    } catch (const InputError&) {
        return LabFileKind::Unknown;
    }
    if (file->IsFolder()) {
        for (const FileKindRow& kind : Kinds) {
            if (kind.Folder != nullptr && kind.Folder(path)) {
                return kind.Kind;
            }
        }
        return LabFileKind::Unknown;
    }
    std::string start(StartBytes, '\0');
    const int64_t read = file->ReadAt(0, start.data(), start.size());
    if (read <= 0) {
        return LabFileKind::Unknown;
    }
    start.resize(static_cast<std::size_t>(read));
    for (const FileKindRow& kind : Kinds) {
        if (kind.File(*file, start)) {
            return kind.Kind;
        }
    }
    return LabFileKind::Unknown;
}

std::string UnknownFileMessage(const std::string& path)
{
    try {
        InputFile file(path, true);
        char first = 0;
        const int64_t read = file.IsFolder() ? 1 : file.ReadAt(0, &first, 1);
        if (read < 0) {
            return path + ": " + file.Reason();
        }
        if (read == 0) {
            return path + ": файл пуст";
        }
    } catch (const InputError& error) {
        return error.what();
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
