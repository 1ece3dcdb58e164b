// The choice of reader or writer for a recording, and the reader of a folder or numbered
// sequence of pictures, which reads its files one after another.

#include "lab/io/recording/recording.h"
#include "lab/io/recording/backends.h"
#include "lab/io/system_reason.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace altavan {

namespace {

namespace fs = std::filesystem;

// A file's extension in small letters, without the dot.
std::string Extension(const fs::path& file)
{
    std::string extension = file.extension().u8string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsTiffName(const std::string& extension)
{
    return extension == "tif" || extension == "tiff";
}

// Pictures FFmpeg decodes, one per file.
bool IsPictureName(const std::string& extension)
{
    static const std::set<std::string> pictures = {"png", "jpg", "jpeg", "bmp", "pgm", "ppm", "pnm", "jp2"};
    return pictures.count(extension) != 0;
}

bool IsVideoName(const std::string& extension)
{
    static const std::set<std::string> videos = {"avi", "mp4", "m4v", "mov", "mkv", "webm", "mpg", "mpeg", "wmv", "ogv"};
    return videos.count(extension) != 0;
}

// A file name cut around the number at the end of its stem: "cell_0012.tif" → "cell_", 12, ".tif".
struct Numbered {
    std::string Prefix;
    std::string Suffix;
    unsigned long long Number = 0;
    bool Valid = false;
};

Numbered SplitNumber(const fs::path& file)
{
    Numbered split;
    const std::string stem = file.stem().u8string();
    std::size_t digits = stem.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1])) != 0) {
        --digits;
    }
    // More than 18 digits is no frame number.
    if (digits == stem.size() || stem.size() - digits > 18) {
        return split;
    }
    split.Prefix = stem.substr(0, digits);
    split.Suffix = file.extension().u8string();
    split.Number = std::stoull(stem.substr(digits));
    split.Valid = true;
    return split;
}

// Orders names as people do: "img2" before "img10".
bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digitA && digitB) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])) != 0) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])) != 0) {
                ++endB;
            }
            // Compare the numbers without their leading zeros: by length, then digit by digit.
            std::string numberA = a.substr(i, endA - i);
            std::string numberB = b.substr(j, endB - j);
            numberA.erase(0, std::min(numberA.find_first_not_of('0'), numberA.size()));
            numberB.erase(0, std::min(numberB.find_first_not_of('0'), numberB.size()));
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size();
            }
            if (numberA != numberB) {
                return numberA < numberB;
            }
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) {
                return a[i] < b[j];
            }
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// The files after `first` in its folder numbered as it is ("cell_0013.tif" after
// "cell_0012.tif"), with it, in the order of their numbers.
std::vector<fs::path> SequenceFrom(const fs::path& first)
{
    const Numbered start = SplitNumber(first);
    if (!start.Valid) {
        return {first};
    }
    std::vector<std::pair<unsigned long long, fs::path>> members;
    std::error_code error;
    const fs::path folder = first.has_parent_path() ? first.parent_path() : fs::path(".");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const Numbered other = SplitNumber(entry.path());
        if (other.Valid && other.Prefix == start.Prefix && other.Suffix == start.Suffix &&
            other.Number >= start.Number && entry.is_regular_file(error)) {
            members.emplace_back(other.Number, entry.path());
        }
    }
    if (members.empty()) {
        return {first};
    }
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : NaturalLess(a.second.u8string(), b.second.u8string());
    });
    std::vector<fs::path> files;
    for (auto& member : members) {
        files.push_back(std::move(member.second));
    }
    return files;
}

// The picture files of a folder in natural order.
std::vector<fs::path> PicturesIn(const fs::path& folder, const std::string& name)
{
    std::error_code error;
    std::vector<fs::path> files;
    fs::directory_iterator entries(folder, error);
    if (error) {
        throw RecordingError(name + ": " + RussianSystemReason(error.value()));
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string extension = Extension(entry.path());
        if ((IsTiffName(extension) || IsPictureName(extension)) && entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return NaturalLess(a.filename().u8string(), b.filename().u8string()); });
    return files;
}

// One file of a sequence: a TIFF by its first bytes, any other picture by FFmpeg.
std::unique_ptr<RecordingReader> OpenPicture(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char start[4] = {};
    in.read(start, sizeof start);
    if (IsTiffStart(std::string_view(start, static_cast<std::size_t>(in.gcount())))) {
        return OpenTiffFile(file.u8string());
    }
    return OpenVideoFile(file.u8string());
}

// The frames of several picture files, one file after another.
class SequenceReader : public RecordingReader {
public:
    SequenceReader(std::vector<fs::path> files, std::unique_ptr<RecordingReader> first)
        : Files(std::move(files)), Current(std::move(first))
    {
        Information = Current->Info();
        Information.Kind = "изображения";
        Information.IntervalIsPlaybackRate = false;
        Information.Frames = Information.Frames == 1 ? static_cast<int64_t>(Files.size()) : -1;
    }

    const RecordingInfo& Info() const override { return Information; }

    bool Next(Frame& frame) override
    {
        while (true) {
            if (Current == nullptr) {
                if (++File >= Files.size()) {
                    return false;
                }
                Current = OpenPicture(Files[File]);
                const RecordingInfo& info = Current->Info();
                if (info.Width != Information.Width || info.Height != Information.Height ||
                    info.BitDepth != Information.BitDepth) {
                    throw RecordingError(Files[File].u8string() + ": изображение " + std::to_string(info.Width) + "×" +
                                         std::to_string(info.Height) + ", " + std::to_string(info.BitDepth) +
                                         " бит, а первое в последовательности — " +
                                         std::to_string(Information.Width) + "×" +
                                         std::to_string(Information.Height) + ", " +
                                         std::to_string(Information.BitDepth) + " бит");
                }
            }
            if (Current->Next(frame)) {
                frame.Index = Read++;
                return true;
            }
            Current.reset();
        }
    }

private:
    std::vector<fs::path> Files;
    std::size_t File = 0;
    std::unique_ptr<RecordingReader> Current;
    RecordingInfo Information;
    int64_t Read = 0;
};

// A single picture, or the sequence it begins when others are numbered after it.
std::unique_ptr<RecordingReader> PictureOrSequence(const fs::path& file, std::unique_ptr<RecordingReader> reader)
{
    std::vector<fs::path> files = SequenceFrom(file);
    if (files.size() < 2) {
        return reader;
    }
    return std::make_unique<SequenceReader>(std::move(files), std::move(reader));
}

const char* const Expected = " (ожидается стопка TIFF, видео AVI, MP4, MOV или MKV, папка или нумерованная "
                             "последовательность изображений)";

} // namespace

std::unique_ptr<RecordingReader> RecordingReader::Open(const std::string& path)
{
    const fs::path file = fs::u8path(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) {
        throw RecordingError(path + ": " + RussianSystemReason(error.value()));
    }
    if (fs::is_directory(status)) {
        std::vector<fs::path> files = PicturesIn(file, path);
        if (files.empty()) {
            throw RecordingError(path + ": в папке нет изображений (TIFF, PNG, JPEG, BMP, PGM)");
        }
        auto first = OpenPicture(files.front());
        return std::make_unique<SequenceReader>(std::move(files), std::move(first));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw RecordingError(path + ": " + RussianSystemReason(errno));
    }
    char start[8] = {};
    in.read(start, sizeof start);
    const std::string_view bytes(start, static_cast<std::size_t>(in.gcount()));
    in.close();
    if (bytes.empty()) {
        throw RecordingError(path + ": файл пуст — это не запись");
    }
    const std::string extension = Extension(file);
    if (IsTiffStart(bytes)) {
        auto reader = OpenTiffFile(path);
        if (reader->Info().Frames != 1) {
            return reader;
        }
        return PictureOrSequence(file, std::move(reader));
    }
    if (IsPictureName(extension)) {
        return PictureOrSequence(file, OpenVideoFile(path));
    }
    if (IsVideoName(extension)) {
        return OpenVideoFile(path);
    }
    if (IsTiffName(extension)) {
        throw RecordingError(path + ": не файл TIFF (нет его подписи в начале)");
    }
    throw RecordingError(path + ": не запись" + Expected);
}

bool IsPictureFolder(const std::string& path)
{
    std::error_code error;
    if (!fs::is_directory(fs::u8path(path), error)) {
        return false;
    }
    try {
        return !PicturesIn(fs::u8path(path), path).empty();
    } catch (const RecordingError&) {
        return false;
    }
}

std::unique_ptr<RecordingWriter> RecordingWriter::Create(const std::string& path, int width, int height, int bitDepth,
                                                         double pixelSizeUm, double frameIntervalS)
{
    if (width <= 0 || height <= 0 || (bitDepth != 8 && bitDepth != 16)) {
        throw RecordingError(path + ": кадр " + std::to_string(width) + "×" + std::to_string(height) + ", " +
                             std::to_string(bitDepth) + " бит не записать (нужен размер больше нуля, 8 или 16 бит)");
    }
    if (!(std::isfinite(pixelSizeUm) && pixelSizeUm > 0 && std::isfinite(frameIntervalS) && frameIntervalS > 0)) {
        throw RecordingError(path + ": размер пикселя и время между кадрами должны быть больше нуля");
    }
    const std::string extension = Extension(fs::u8path(path));
    if (IsTiffName(extension)) {
        return CreateTiffWriter(path, width, height, bitDepth, pixelSizeUm, frameIntervalS);
    }
    if (extension == "mkv" || extension == "avi") {
        return CreateVideoWriter(path, extension == "mkv" ? "matroska" : "avi", width, height, bitDepth,
                                 frameIntervalS);
    }
    throw RecordingError(path + ": запись пишется в .tif, .tiff (стопка TIFF) или .mkv, .avi (видео FFV1)");
}

} // namespace altavan
