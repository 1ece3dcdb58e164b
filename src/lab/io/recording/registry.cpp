// The recordings' registry: the kinds of recording file in one table, and the choice of reader
// or writer made from it. The back-ends know nothing of each other nor of this table.

#include "lab/io/recording/registry.h"

#include "lab/io/input_file.h"
#include "lab/io/recording/picture_decoders.h"
#include "lab/io/recording/pictures.h"
#include "lab/io/recording/recording.h"
#include "lab/io/recording/tiff.h"
#include "lab/io/recording/video.h"
#include "lab/io/same_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

namespace altavan {

namespace {

namespace fs = std::filesystem;

// Whether the bytes open a TIFF file (classic or BigTIFF, either byte order).
bool IsTiffStart(std::string_view bytes, std::uintmax_t)
{
    if (bytes.size() < 4) {
        return false;
    }
    const bool little = bytes.substr(0, 2) == "II" && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
    const bool big = bytes.substr(0, 2) == "MM" && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
    return little || big;
}

// AVI's RIFF header.
bool IsAviStart(std::string_view bytes, std::uintmax_t)
{
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "AVI ";
}

// Matroska's EBML header.
bool IsMatroskaStart(std::string_view bytes, std::uintmax_t)
{
    return bytes.size() >= 4 && bytes.substr(0, 4) == "\x1A\x45\xDF\xA3";
}

// An MP4 or QuickTime file's first atom: a known type with a size that fits the file (0 runs to
// the end, 1 gives a 64-bit size after the type), so that text with such a word at its fifth
// byte is not taken for a video.
bool IsIsoMediaStart(std::string_view bytes, std::uintmax_t fileSize)
{
    if (bytes.size() < 8) {
        return false;
    }
    const std::string_view type = bytes.substr(4, 4);
    if (type != "ftyp" && type != "moov" && type != "mdat" && type != "wide" && type != "pnot") {
        return false;
    }
    uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        size = size << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return size == 0 || size == 1 || (size >= 8 && size <= fileSize);
}

// Whether the bytes begin with `signature`.
bool Starts(std::string_view bytes, std::string_view signature)
{
    return bytes.substr(0, signature.size()) == signature;
}

// MPEG program stream's pack header, or an MPEG-1/2 video stream's sequence header.
bool IsMpegStart(std::string_view bytes, std::uintmax_t)
{
    return Starts(bytes, std::string_view("\0\0\x01\xBA", 4)) || Starts(bytes, std::string_view("\0\0\x01\xB3", 4));
}

// MPEG transport stream: a sync byte at the start of each of the first three packets of 188
// bytes (or 192, with a time stamp before each), so that one byte alone is not taken for it.
bool IsTransportStreamStart(std::string_view bytes, std::uintmax_t)
{
    for (const std::size_t packet : {std::size_t{188}, std::size_t{192}}) {
        const std::size_t first = packet - 188;
        if (bytes.size() > first + 2 * packet && bytes[first] == 0x47 && bytes[first + packet] == 0x47 &&
            bytes[first + 2 * packet] == 0x47) {
            return true;
        }
    }
    return false;
}

// ASF's header object (WMV).
bool IsAsfStart(std::string_view bytes, std::uintmax_t)
{
    return Starts(bytes, std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16));
}

// An Ogg page (Theora video; an Ogg of sound alone is refused by the reader as having no video).
bool IsOggStart(std::string_view bytes, std::uintmax_t)
{
    return Starts(bytes, std::string_view("OggS\0", 5));
}

bool IsPngStart(std::string_view bytes, std::uintmax_t)
{
    return Starts(bytes, "\x89PNG\r\n\x1A\n");
}

bool IsJpegStart(std::string_view bytes, std::uintmax_t)
{
    return Starts(bytes, "\xFF\xD8\xFF");
}

// A BMP's file header: "BM", reserved zeros, and a known size of the header that follows.
bool IsBmpStart(std::string_view bytes, std::uintmax_t)
{
    if (bytes.size() < 18 || !Starts(bytes, "BM") || bytes.substr(6, 4) != std::string_view("\0\0\0\0", 4)) {
        return false;
    }
    const unsigned info = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8;
    return bytes.substr(16, 2) == std::string_view("\0\0", 2) &&
           (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124);
}

// A PNM picture (PBM, PGM, PPM; as text or binary): "P1" to "P6", a blank, then the width or a
// comment.
bool IsPnmStart(std::string_view bytes, std::uintmax_t)
{
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6' ||
        std::isspace(static_cast<unsigned char>(bytes[2])) == 0) {
        return false;
    }
    std::size_t at = 2;
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])) != 0) {
        ++at;
    }
    return at < bytes.size() && (bytes[at] == '#' || std::isdigit(static_cast<unsigned char>(bytes[at])) != 0);
}

// JPEG 2000: the JP2 file's signature box, or a bare codestream's first two markers.
bool IsJpeg2000Start(std::string_view bytes, std::uintmax_t)
{
    return Starts(bytes, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || Starts(bytes, "\xFF\x4F\xFF\x51");
}

std::unique_ptr<RecordingWriter> CreateAvi(const std::string& path, int width, int height, int bitDepth, double,
                                           double frameIntervalS)
{
    return CreateVideoWriter(path, "avi", width, height, bitDepth, frameIntervalS);
}

std::unique_ptr<RecordingWriter> CreateMatroska(const std::string& path, int width, int height, int bitDepth,
                                                double, double frameIntervalS)
{
    return CreateVideoWriter(path, "matroska", width, height, bitDepth, frameIntervalS);
}

// One kind of recording file.
struct RecordingFormat {
    // Whether a file's start and size carry this kind's signature; null for a kind known by its
    // extension alone.
    bool (*Signature)(std::string_view start, std::uintmax_t fileSize);
    // Its extensions in small letters, without the dot: a file without a known signature is read
    // by them, and a recording written by them.
    std::vector<std::string> Extensions;
    // Whether a file of it may be one picture of a folder or of a numbered sequence.
    bool Picture;
    // The back-end's reader of one file of this kind, opened already; raises RecordingError.
    std::unique_ptr<RecordingReader> (*Open)(InputFile file);
    // The back-end's writer for its extensions; null for a kind the lab does not write.
    std::unique_ptr<RecordingWriter> (*Create)(const std::string& path, int width, int height, int bitDepth,
                                               double pixelSizeUm, double frameIntervalS);
    // The refusal of a file named as this kind but without its signature; null where the reader
    // tells by itself.
    const char* Unsigned;
    // The reader of one picture of a folder or a sequence by the decoders kept across its files;
    // null where each file is opened by Open.
    std::unique_ptr<RecordingReader> (*OpenInSequence)(InputFile file, PictureDecoders& decoders) = nullptr;

    bool HasExtension(const std::string& extension) const
    {
        return std::find(Extensions.begin(), Extensions.end(), extension) != Extensions.end();
    }
};

// The kinds, those known by their signatures first; a file's signature is looked for before its
// extension, so that a recording is read whatever its name.
const std::vector<RecordingFormat>& Formats()
{
    static const std::vector<RecordingFormat> formats = {
        {IsTiffStart, {"tif", "tiff"}, true, OpenTiffFile, CreateTiffWriter,
         "не файл TIFF (нет его подписи в начале)"},
        {IsAviStart, {"avi"}, false, OpenVideoFile, CreateAvi, nullptr},
        {IsMatroskaStart, {"mkv"}, false, OpenVideoFile, CreateMatroska, nullptr},
        {IsIsoMediaStart, {"mp4", "m4v", "mov"}, false, OpenVideoFile, nullptr, nullptr},
        // Other videos FFmpeg reads (WebM is Matroska, and known by that signature).
        {nullptr, {"webm"}, false, OpenVideoFile, nullptr, nullptr},
        {IsMpegStart, {"mpg", "mpeg"}, false, OpenVideoFile, nullptr, nullptr},
        {IsTransportStreamStart, {}, false, OpenVideoFile, nullptr, nullptr},
        {IsAsfStart, {"wmv"}, false, OpenVideoFile, nullptr, nullptr},
        {IsOggStart, {"ogv"}, false, OpenVideoFile, nullptr, nullptr},
        // Pictures FFmpeg decodes, one per file.
        {IsPngStart, {"png"}, true, OpenVideoFile, nullptr, nullptr, OpenPngPicture},
        {IsJpegStart, {"jpg", "jpeg"}, true, OpenVideoFile, nullptr, nullptr, OpenJpegPicture},
        {IsBmpStart, {"bmp"}, true, OpenVideoFile, nullptr, nullptr, OpenBmpPicture},
        {IsPnmStart, {"pgm", "ppm", "pnm"}, true, OpenVideoFile, nullptr, nullptr},
        {IsJpeg2000Start, {"jp2"}, true, OpenVideoFile, nullptr, nullptr},
    };
    return formats;
}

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

// The kind of a file by its signature, else by its extension; null for neither.
const RecordingFormat* FormatOf(const fs::path& file, std::string_view start, std::uintmax_t fileSize)
{
    for (const RecordingFormat& format : Formats()) {
        if (format.Signature != nullptr && format.Signature(start, fileSize)) {
            return &format;
        }
    }
    const std::string extension = Extension(file);
    for (const RecordingFormat& format : Formats()) {
        if (format.HasExtension(extension)) {
            return &format;
        }
    }
    return nullptr;
}

const char* const Expected = " (ожидается стопка TIFF, видео AVI, MP4, MOV или MKV, папка или нумерованная "
                             "последовательность изображений)";

// `path` opened to read, a folder too where `folders`; raises RecordingError.
InputFile OpenToRead(const std::string& path, bool folders, const std::atomic<bool>* stop)
{
    InputFile input = OpenInputAs<RecordingError>(path, folders);
    input.StopOn(stop);
    return input;
}

// A file of a recording opened by the reader of its kind, with that kind; the signature is read
// from the file as opened, and the reader reads it so. A picture of a sequence is read by the
// decoders `kept` (may be null) where its kind has them. Raises RecordingError.
std::pair<std::unique_ptr<RecordingReader>, const RecordingFormat*> OpenFile(InputFile file,
                                                                            PictureDecoders* kept = nullptr)
{
    const std::string path = file.Name();
    char start[RecordingSignatureBytes] = {};
    const int64_t read = file.ReadAt(0, start, sizeof start);
    if (read < 0) {
        if (file.StopAsked()) {
            throw RecordingStopped();
        }
        throw RecordingError(path + ": " + file.Reason());
    }
    const std::string_view bytes(start, static_cast<std::size_t>(read));
    if (bytes.empty()) {
        throw RecordingError(path + ": файл пуст — это не запись");
    }
    const std::uintmax_t size = file.Size();
    const RecordingFormat* format = FormatOf(fs::u8path(path), bytes, size);
    if (format == nullptr) {
        throw RecordingError(path + ": не запись" + Expected);
    }
    const bool signedFile = format->Signature != nullptr && format->Signature(bytes, size);
    if (!signedFile && format->Unsigned != nullptr) {
        throw RecordingError(path + ": " + format->Unsigned);
    }
    if (kept != nullptr && format->OpenInSequence != nullptr) {
        return {format->OpenInSequence(std::move(file), *kept), format};
    }
    return {format->Open(std::move(file)), format};
}

// The pictures as the registry knows them, for the pictures' back-end.
const PictureFormats& Pictures()
{
    static const PictureFormats pictures = {
        [](const fs::path& file) {
            const std::string extension = Extension(file);
            return std::any_of(Formats().begin(), Formats().end(), [&](const RecordingFormat& format) {
                return format.Picture && format.HasExtension(extension);
            });
        },
        [](const fs::path& file, const std::atomic<bool>* stop, PictureDecoders* kept) {
            return OpenFile(OpenToRead(file.u8string(), false, stop), kept).first;
        },
    };
    return pictures;
}

} // namespace

bool IsRecordingStart(std::string_view start, std::uintmax_t fileSize)
{
    return std::any_of(Formats().begin(), Formats().end(), [&](const RecordingFormat& format) {
        return format.Signature != nullptr && format.Signature(start, fileSize);
    });
}

bool IsPictureFolder(const std::string& path)
{
    std::error_code error;
    if (!fs::is_directory(fs::u8path(path), error)) {
        return false;
    }
    try {
        return !PicturesInFolder(fs::u8path(path), path, Pictures()).empty();
    } catch (const RecordingError&) {
        return false;
    }
}

bool WritesOverRecording(const std::string& output, const std::string& path)
{
    if (WritesOver(output, path)) {
        return true;
    }
    std::error_code error;
    if (!fs::is_directory(fs::u8path(path), error)) {
        return false;
    }
    try {
        const std::vector<fs::path> frames = PicturesInFolder(fs::u8path(path), path, Pictures());
        return std::any_of(frames.begin(), frames.end(),
                           [&](const fs::path& frame) { return WritesOver(output, frame.u8string()); });
    } catch (const RecordingError&) {
        // A folder that cannot be listed has no frames to write over.
        return false;
    }
}

std::unique_ptr<RecordingReader> RecordingReader::Open(const std::string& path, const std::atomic<bool>* stop,
                                                       ColourChannel channel)
{
    InputFile input = OpenToRead(path, true, stop);
    std::unique_ptr<RecordingReader> reader;
    if (input.IsFolder()) {
        reader = OpenPictureFolder(path, Pictures(), stop);
    } else {
        auto [file, format] = OpenFile(std::move(input));
        // A single picture may begin a numbered sequence; a stack of pages is a recording itself.
        reader = format->Picture && file->Info().Frames == 1
                     ? PictureOrSequence(fs::u8path(path), std::move(file), Pictures(), stop)
                     : std::move(file);
    }
    reader->UseChannel(channel);
    return reader;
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
    for (const RecordingFormat& format : Formats()) {
        if (format.Create != nullptr && format.HasExtension(extension)) {
            return format.Create(path, width, height, bitDepth, pixelSizeUm, frameIntervalS);
        }
    }
    throw RecordingError(path + ": запись пишется в .tif, .tiff (стопка TIFF) или .mkv, .avi (видео FFV1)");
}

} // namespace altavan
