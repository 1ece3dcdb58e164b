// TIFF stacks with libtiff, page by page: 8- and 16-bit grey, colour and palette pages, strips or
// tiles, and the calibration that ImageJ's description or OME-XML carry.

#include "lab/io/recording/tiff.h"

#include "lab/io/input_file.h"
#include "lab/io/recording/frame_budget.h"
#include "lab/io/recording/temporary_writer.h"
#include "lab/io/system_reason.h"

#include <pugixml.hpp>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>

namespace altavan {

namespace {

// The most of a page decoded at once: a larger strip is decoded in bands of rows, so that a stop
// is seen within a large page.
constexpr int64_t BandBytes = int64_t{4} << 20;

// libtiff's complaints about one file, kept for the message instead of going to stderr.
struct Complaints {
    std::string Last;
};

int Keep(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* complaints = static_cast<Complaints*>(user);
    complaints->Last = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
    return 1;
}

// What libtiff's complaint is about, in Russian: its English text stays out of the message.
std::string ComplaintReason(std::string complaint)
{
    std::transform(complaint.begin(), complaint.end(), complaint.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto says = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* word) { return complaint.find(word) != std::string::npos; });
    };
    if (says({"not a tiff", "bad magic", "bad version", "bad bigtiff", "tiff header"})) {
        return "заголовок файла TIFF повреждён";
    }
    if (says({"memory", "allocat", "beyond the"})) {
        return "не хватает памяти";
    }
    if (says({"not configured", "not supported", "unsupported", "sorry", "handle", "not implemented"})) {
        return "эта разновидность TIFF не поддерживается";
    }
    if (says({"read error", "seek error", "too short", "io error", "cannot read offset"})) {
        return "файл кончается раньше, чем указано в нём";
    }
    if (says({"directory"})) {
        return "каталог страниц оборван или повреждён";
    }
    if (says({"corrupt", "bogus", "invalid", "decod", "premature", "wrong", "incorrect", "mismatch", "sanity"})) {
        return "данные страницы повреждены";
    }
    return "ошибка библиотеки libtiff";
}

int Ignore(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Open options that route libtiff's messages to `complaints` and bound its allocations.
struct Options {
    explicit Options(Complaints& complaints, int64_t maxAllocation)
        : Value(TIFFOpenOptionsAlloc())
    {
        TIFFOpenOptionsSetErrorHandlerExtR(Value, Keep, &complaints);
        TIFFOpenOptionsSetWarningHandlerExtR(Value, Ignore, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(Value, static_cast<tmsize_t>(maxAllocation));
    }
    ~Options() { TIFFOpenOptionsFree(Value); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    TIFFOpenOptions* Value;
};

// Where a stack is read from: the file the registry opened, or bytes held in memory; libtiff
// reads either through the one set of client procedures below.
struct Source {
    std::optional<InputFile> File;
    std::string Bytes;
    uint64_t Position = 0;

    uint64_t Size() const { return File ? File->Size() : Bytes.size(); }
    bool StopAsked() const { return File && File->StopAsked(); }

    // Up to `size` bytes from `offset`; -1 on a failure or a stop.
    int64_t ReadAt(uint64_t offset, void* buffer, uint64_t size)
    {
        if (File) {
            return File->ReadAt(offset, buffer, static_cast<std::size_t>(size));
        }
        if (offset >= Bytes.size()) {
            return 0;
        }
        const uint64_t count = std::min<uint64_t>(size, Bytes.size() - offset);
        std::memcpy(buffer, Bytes.data() + offset, count);
        return static_cast<int64_t>(count);
    }
};

tmsize_t SourceRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<Source*>(handle);
    if (size <= 0) {
        return 0;
    }
    const int64_t read = source->ReadAt(source->Position, buffer, static_cast<uint64_t>(size));
    if (read > 0) {
        source->Position += static_cast<uint64_t>(read);
    }
    return static_cast<tmsize_t>(read);
}

tmsize_t SourceWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SourceSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = source->Position;
    } else if (whence == SEEK_END) {
        base = source->Size();
    }
    // Offsets are unsigned: a step back wraps around, as the arithmetic of libtiff expects.
    source->Position = base + offset;
    return source->Position;
}

int SourceClose(thandle_t)
{
    return 0;
}

toff_t SourceSize(thandle_t handle)
{
    return static_cast<Source*>(handle)->Size();
}

int SourceMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void SourceUnmap(thandle_t, void*, toff_t) {}

// µm in one unit of length as ImageJ and OME name them; 0 for a unit not of length.
double MicrometresPer(std::string unit)
{
    static const std::map<std::string, double> units = {
        {"micron", 1},   {"microns", 1}, {"um", 1},      {"µm", 1},       {"μm", 1},       {"\\u00B5m", 1},
        {"nm", 1e-3},    {"nanometer", 1e-3}, {"mm", 1e3}, {"cm", 1e4},   {"m", 1e6},      {"pm", 1e-6},
    };
    const auto found = units.find(unit);
    return found == units.end() ? 0 : found->second;
}

// Seconds in one unit of time; 0 for one not known.
double SecondsPer(const std::string& unit)
{
    static const std::map<std::string, double> units = {
        {"s", 1},        {"sec", 1},      {"second", 1}, {"seconds", 1}, {"ms", 1e-3}, {"msec", 1e-3},
        {"µs", 1e-6},    {"μs", 1e-6},    {"us", 1e-6},  {"min", 60},    {"h", 3600},  {"hr", 3600},
    };
    const auto found = units.find(unit);
    return found == units.end() ? 0 : found->second;
}

// A positive finite number from text, as ImageJ and OME write them.
std::optional<double> Positive(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// A number read back from a 32-bit float, to the digits the float holds.
double FloatDigits(double value)
{
    // Divided rather than multiplied back: the quotient of two exact numbers is the closest double.
    const double scale = std::pow(10.0, 6 - std::floor(std::log10(value)));
    return scale > 1 ? std::round(value * scale) / scale : std::round(value * scale) * (1 / scale);
}

// The pages a description announces: images in all, and the channels, depth slices and times
// they go through (1 where it does not say).
struct Dimensions {
    int64_t Images = 0;
    int64_t Channels = 1;
    int64_t Slices = 1;
    int64_t Times = 1;
};

// A count from text; 0 where there is none.
int64_t Count(const std::string& text)
{
    const auto value = Positive(text);
    return value && *value < 1e12 ? static_cast<int64_t>(*value) : 0;
}

// The calibration of an ImageJ description ("ImageJ=…\nimages=100\nunit=micron\nfinterval=0.05\n…");
// the pixel size is the inverse of the resolution, in the description's unit.
Dimensions ReadImageJ(const std::string& description, double xResolution, RecordingInfo& info)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    const double perUnit = MicrometresPer(values["unit"]);
    if (perUnit > 0 && xResolution > 0 && std::isfinite(xResolution)) {
        info.PixelSizeUm = FloatDigits(1 / xResolution) * perUnit;
    }
    if (const auto interval = Positive(values["finterval"])) {
        const std::string timeUnit = values.count("tunit") != 0 ? values["tunit"] : "sec";
        if (const double perSecond = SecondsPer(timeUnit); perSecond > 0) {
            info.FrameIntervalS = *interval * perSecond;
        }
    }
    Dimensions dimensions;
    dimensions.Images = Count(values["images"]);
    dimensions.Channels = std::max<int64_t>(1, Count(values["channels"]));
    dimensions.Slices = std::max<int64_t>(1, Count(values["slices"]));
    dimensions.Times = std::max<int64_t>(1, Count(values["frames"]));
    return dimensions;
}

// An element's name without its namespace prefix.
std::string LocalName(const pugi::xml_node& node)
{
    const std::string name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The calibration of OME-XML: the Pixels element's physical size and time increment.
Dimensions ReadOme(const std::string& description, RecordingInfo& info)
{
    Dimensions dimensions;
    pugi::xml_document document;
    if (!document.load_buffer(description.data(), description.size())) {
        return dimensions;
    }
    const pugi::xml_node pixels =
        document.find_node([](const pugi::xml_node& node) { return LocalName(node) == "Pixels"; });
    if (!pixels) {
        return dimensions;
    }
    // A colour picture is one channel of three samples; channels of their own have an element each.
    for (const pugi::xml_node& child : pixels.children()) {
        dimensions.Channels += LocalName(child) == "Channel" ? 1 : 0;
    }
    dimensions.Channels = std::max<int64_t>(1, dimensions.Channels - 1);
    dimensions.Slices = std::max<int64_t>(1, Count(pixels.attribute("SizeZ").value()));
    dimensions.Times = std::max<int64_t>(1, Count(pixels.attribute("SizeT").value()));
    if (const auto size = Positive(pixels.attribute("PhysicalSizeX").value())) {
        const pugi::xml_attribute unit = pixels.attribute("PhysicalSizeXUnit");
        if (const double perUnit = MicrometresPer(unit ? unit.value() : "µm"); perUnit > 0) {
            info.PixelSizeUm = *size * perUnit;
        }
    }
    if (const auto interval = Positive(pixels.attribute("TimeIncrement").value())) {
        const pugi::xml_attribute unit = pixels.attribute("TimeIncrementUnit");
        if (const double perSecond = SecondsPer(unit ? unit.value() : "s"); perSecond > 0) {
            info.FrameIntervalS = *interval * perSecond;
        }
    }
    return dimensions;
}

// The sample of red, green or blue among a colour pixel's.
std::size_t ChannelIndex(ColourChannel channel)
{
    return channel == ColourChannel::Red ? 0 : channel == ColourChannel::Green ? 1 : 2;
}

// The most bytes one stored byte decodes to under `compression`; 0 where no bound holds.
int64_t MostDecodedPerByte(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        // Every byte of the samples is in the file.
        return 1;
    case COMPRESSION_PACKBITS:
        // A run of 128 equal bytes in 2.
        return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        // Deflate's best: a match of 258 bytes in 2 bits.
        return 1032;
    case COMPRESSION_LZW:
        // Strings of at most ~3840 bytes for codes of 9 to 12 bits, until the table of 4096 is
        // cleared: libtiff's decoder gives at most ~1640:1.
        return 2048;
    case COMPRESSION_JPEG:
        // An 8×8 block of samples takes at least a bit, in colour at most 3 bytes a pixel out.
        return 2048;
    default:
        // LZMA, Zstandard, WebP and the like reach any ratio on a blank page; the budget holds.
        return 0;
    }
}

// The name of a compression with a bound, for its refusal.
std::string CompressionName(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_PACKBITS:
        return "PackBits";
    case COMPRESSION_LZW:
        return "LZW";
    case COMPRESSION_JPEG:
        return "JPEG";
    default:
        return "Deflate";
    }
}

// How one page stores its samples.
struct Page {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t Bits = 0;
    uint16_t Samples = 1;
    uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t Planar = PLANARCONFIG_CONTIG;
    // The frame's depth: a palette page gives 8-bit grey whatever its index size.
    int Depth = 8;
};

class TiffReader : public RecordingReader {
public:
    TiffReader(const std::string& name, int64_t maxPageBytes)
        : Name(name), MaxPageBytes(maxPageBytes)
    {
    }

    ~TiffReader() override
    {
        if (Tiff != nullptr) {
            TIFFClose(Tiff);
        }
    }

    // Reads the file the registry opened.
    void OpenFile(InputFile file)
    {
        Input.File.emplace(std::move(file));
        Open();
    }

    // Reads bytes held in memory.
    void OpenBytes(std::string bytes)
    {
        Input.Bytes = std::move(bytes);
        Open();
    }

    const RecordingInfo& Info() const override { return Information; }

    bool Next(Frame& frame) override
    {
        // A complaint about an earlier page is no reason for this one's failure.
        Said.Last.clear();
        if (Read > 0 && ContiguousStart > 0) {
            if (Read >= Information.Frames) {
                return false;
            }
        } else if (Read > 0) {
            if (TIFFLastDirectory(Tiff)) {
                return false;
            }
            if (!TIFFReadDirectory(Tiff)) {
                Fail("страница " + std::to_string(Read + 1) + " не читается");
            }
        }
        const Page page = Describe();
        if (static_cast<int>(page.Width) != Information.Width || static_cast<int>(page.Height) != Information.Height ||
            page.Depth != Information.BitDepth) {
            throw RecordingError(Name + ": страница " + std::to_string(Read + 1) + " размером " +
                                 std::to_string(page.Width) + "×" + std::to_string(page.Height) + ", " +
                                 std::to_string(page.Depth) + " бит, а первая — " +
                                 std::to_string(Information.Width) + "×" + std::to_string(Information.Height) +
                                 ", " + std::to_string(Information.BitDepth) + " бит");
        }
        if (Read > 0 && ContiguousStart == 0) {
            CheckPage(page);
        }
        ReadPage(page, frame);
        frame.Index = Read++;
        return true;
    }

private:
    // Opens the source with libtiff and reads the first page's layout and the calibration.
    void Open()
    {
        {
            Options options(Said, MaxPageBytes + (1 << 20));
            Tiff = TIFFClientOpenExt(Name.c_str(), "r", &Input, SourceRead, SourceWrite, SourceSeek, SourceClose,
                                     SourceSize, SourceMap, SourceUnmap, options.Value);
        }
        if (Tiff == nullptr) {
            Fail("не открывается как TIFF");
        }
        const Page page = Describe();
        Information.Kind = "TIFF";
        Information.Width = static_cast<int>(page.Width);
        Information.Height = static_cast<int>(page.Height);
        Information.BitDepth = page.Depth;
        const tdir_t pages = TIFFNumberOfDirectories(Tiff);
        Information.Frames = pages;
        char* description = nullptr;
        if (TIFFGetField(Tiff, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description != nullptr) {
            const std::string text(description);
            float xResolution = 0;
            TIFFGetField(Tiff, TIFFTAG_XRESOLUTION, &xResolution);
            Dimensions dimensions;
            if (text.rfind("ImageJ=", 0) == 0) {
                dimensions = ReadImageJ(text, xResolution, Information);
                if (pages == 1 && dimensions.Images > 1) {
                    FindContiguous(page, dimensions.Images);
                }
            } else if (text.find("openmicroscopy.org/Schemas/OME") != std::string::npos) {
                dimensions = ReadOme(text, Information);
            }
            // Pages that take turns between channels or depths are no series of moments.
            if (dimensions.Channels > 1) {
                Fail("страницы чередуют каналы (каналов: " + std::to_string(dimensions.Channels) +
                     ") — нужна запись одного канала");
            }
            if (dimensions.Slices > 1 && dimensions.Times > 1) {
                Fail("страницы чередуют слои по глубине (слоёв: " + std::to_string(dimensions.Slices) +
                     ", моментов: " + std::to_string(dimensions.Times) + ") — нужна запись одного слоя");
            }
        }
        Information.ReadingBytes = CheckPage(page);
    }

    // An ImageJ stack too large for a TIFF's directories has only the first page's: the other
    // pages' samples follow that page's, uncompressed, in one block.
    void FindContiguous(const Page& page, int64_t images)
    {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &compression);
        if (compression != COMPRESSION_NONE || TIFFIsTiled(Tiff) ||
            (page.Planar != PLANARCONFIG_CONTIG && page.Samples > 1)) {
            return;
        }
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        if (!TIFFGetField(Tiff, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(Tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
            offsets == nullptr || counts == nullptr) {
            return;
        }
        const uint64_t pageBytes = static_cast<uint64_t>(RowBytes(page)) * page.Height;
        uint64_t end = offsets[0];
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(Tiff); ++strip) {
            if (offsets[strip] != end) {
                return;
            }
            end += counts[strip];
        }
        if (end - offsets[0] != pageBytes || offsets[0] == 0) {
            return;
        }
        ContiguousStart = offsets[0];
        Information.Frames = images;
    }

    // The bytes of one row of a plane.
    static int64_t RowBytes(const Page& page)
    {
        const uint16_t perPixel = page.Planar == PLANARCONFIG_SEPARATE ? 1 : page.Samples;
        return (int64_t{page.Width} * perPixel * page.Bits + 7) / 8;
    }

    // Reads `size` bytes from `offset` of the file into Buffer, in the machine's byte order.
    void ReadRaw(const Page& page, uint64_t offset, uint64_t size)
    {
        const auto cut = [&] {
            Fail("страница " + std::to_string(Read + 1) + " обрывается: файл короче, чем нужно для " +
                 std::to_string(Information.Frames) + " страниц");
        };
        // A file too short is refused before the page is allocated.
        const uint64_t fileSize = FileSize();
        if (offset > fileSize || size > fileSize - offset) {
            cut();
        }
        Buffer.resize(size);
        const bool whole = Input.ReadAt(offset, Buffer.data(), size) == static_cast<int64_t>(size);
        if (!whole) {
            cut();
        }
        if (page.Bits == 16 && TIFFIsByteSwapped(Tiff)) {
            TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(Buffer.data()), static_cast<tmsize_t>(size / 2));
        }
    }

    // The current page's layout, refused where it holds no grey or colour picture this reads.
    Page Describe()
    {
        Page page;
        uint16_t format = SAMPLEFORMAT_UINT;
        if (!TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &page.Width) || !TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &page.Height) ||
            page.Width == 0 || page.Height == 0) {
            Fail("у страницы нет размера");
        }
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_BITSPERSAMPLE, &page.Bits);
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &page.Samples);
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_PLANARCONFIG, &page.Planar);
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLEFORMAT, &format);
        if (!TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &page.Photometric)) {
            page.Photometric = page.Samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        }
        if (page.Photometric == PHOTOMETRIC_YCBCR) {
            uint16_t compression = COMPRESSION_NONE;
            TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &compression);
            if (compression != COMPRESSION_JPEG) {
                Fail("цвета YCbCr без сжатия JPEG не поддерживаются");
            }
            // The JPEG codec gives such pages as RGB.
            TIFFSetField(Tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            page.Photometric = PHOTOMETRIC_RGB;
        }
        if (page.Bits != 8 && page.Bits != 16 && !(page.Photometric == PHOTOMETRIC_PALETTE && page.Bits == 4)) {
            Fail("глубина " + std::to_string(page.Bits) + " бит на отсчёт не поддерживается (нужно 8 или 16)");
        }
        if (format != SAMPLEFORMAT_UINT) {
            Fail("отсчёты не целые без знака (числа с плавающей точкой или со знаком не поддерживаются)");
        }
        const bool grey = page.Photometric == PHOTOMETRIC_MINISBLACK || page.Photometric == PHOTOMETRIC_MINISWHITE;
        const bool colour = page.Photometric == PHOTOMETRIC_RGB && page.Samples >= 3;
        const bool palette = page.Photometric == PHOTOMETRIC_PALETTE && page.Samples == 1;
        if ((!grey && !colour && !palette) || page.Samples == 0) {
            Fail("цветовая модель " + std::to_string(page.Photometric) + " не поддерживается");
        }
        page.Depth = palette ? 8 : page.Bits;
        return page;
    }

    // Refuses the current page before anything of its size is allocated: a strip or tile past
    // the file's end, a page larger than its stored bytes can decode to, a frame that reading and
    // locating cannot hold within the memory budget. Gives the bytes reading the page holds, the
    // frame included.
    int64_t CheckPage(const Page& page)
    {
        const bool tiled = TIFFIsTiled(Tiff) != 0;
        const uint32_t chunks = tiled ? TIFFNumberOfTiles(Tiff) : TIFFNumberOfStrips(Tiff);
        const uint64_t fileSize = FileSize();
        // The bytes the pieces occupy, each counted once: in order one after another they are
        // their sum, else (pieces may share their bytes) their union.
        uint64_t occupied = 0;
        uint64_t end = 0;
        bool ordered = true;
        uint64_t largest = 0;
        for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
            const uint64_t offset = TIFFGetStrileOffset(Tiff, chunk);
            const uint64_t count = TIFFGetStrileByteCount(Tiff, chunk);
            if (count == 0) {
                continue;
            }
            if (offset > fileSize || count > fileSize - offset) {
                Fail("страница " + std::to_string(Read + 1) + " обрывается: " + (tiled ? "плитка " : "полоса ") +
                     std::to_string(chunk + 1) + " из " + std::to_string(chunks) + " лежит за концом файла (" +
                     std::to_string(fileSize) + " байт)");
            }
            ordered = ordered && offset >= end;
            occupied += count;
            end = offset + count;
            largest = std::max(largest, count);
        }
        if (!ordered) {
            occupied = Union(chunks);
        }

        // The decoded page in libtiff's pieces, and the buffer one piece is decoded into.
        const double planes = page.Planar == PLANARCONFIG_SEPARATE ? page.Samples : 1;
        double piece = 0;
        double decoded = 0;
        if (tiled) {
            piece = static_cast<double>(std::max<tmsize_t>(0, TIFFTileSize(Tiff)));
            decoded = piece * chunks;
        } else {
            uint32_t rowsPerStrip = page.Height;
            TIFFGetFieldDefaulted(Tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, page.Height);
            piece = static_cast<double>(RowBytes(page)) * rowsPerStrip;
            decoded = static_cast<double>(RowBytes(page)) * page.Height * planes;
        }
        const double pixels = static_cast<double>(page.Width) * page.Height;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &compression);
        const bool plain = compression == COMPRESSION_NONE || compression == COMPRESSION_PACKBITS ||
                           compression == COMPRESSION_LZW || compression == COMPRESSION_DEFLATE ||
                           compression == COMPRESSION_ADOBE_DEFLATE;
        // The frame, the decoded piece (a whole page for a stack in one block), the largest stored
        // piece as libtiff reads it, the planes of separate samples kept until all are read, and
        // room for other codecs' own buffers (a progressive JPEG's coefficients).
        const double reading = pixels * sizeof(uint16_t) +
                               std::max(piece, ContiguousStart > 0 ? decoded : 0.0) + static_cast<double>(largest) +
                               (planes > 1 ? pixels * page.Samples * sizeof(uint16_t) : 0.0) +
                               (plain ? 0.0 : 2 * piece);
        CheckFrameMemory(Name, page.Width, page.Height, reading);

        const int64_t ratio = MostDecodedPerByte(compression);
        if (ratio > 0 && decoded > static_cast<double>(occupied) * ratio) {
            const std::string what = "страница " + std::to_string(Read + 1) + " размером " +
                                     std::to_string(page.Width) + "×" + std::to_string(page.Height);
            if (compression == COMPRESSION_NONE) {
                Fail(what + " без сжатия занимает " + std::to_string(static_cast<uint64_t>(decoded)) +
                     " байт, а в файле её данных " + std::to_string(occupied) + " байт — файл испорчен");
            }
            Fail(what + " не может храниться в " + std::to_string(occupied) + " байтах файла: сжатие " +
                 CompressionName(compression) + " уменьшает данные не больше чем в " + std::to_string(ratio) +
                 " раз — файл испорчен");
        }
        return static_cast<int64_t>(reading);
    }

    // The bytes the current page's first `chunks` strips or tiles occupy in the file, those
    // that several share counted once.
    uint64_t Union(uint32_t chunks) const
    {
        std::vector<std::pair<uint64_t, uint64_t>> stored;
        for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
            const uint64_t offset = TIFFGetStrileOffset(Tiff, chunk);
            stored.emplace_back(offset, offset + TIFFGetStrileByteCount(Tiff, chunk));
        }
        std::sort(stored.begin(), stored.end());
        uint64_t occupied = 0;
        uint64_t end = 0;
        for (const auto& [from, to] : stored) {
            occupied += to - std::max(from, std::min(end, to));
            end = std::max(end, to);
        }
        return occupied;
    }

    // The file's size in bytes, as libtiff reads it.
    uint64_t FileSize() const { return TIFFGetSizeProc(Tiff)(TIFFClientdata(Tiff)); }

    // Decodes the current page into `frame` as grey: each row as it comes, or, where each sample
    // has a plane of its own, once all the planes are read.
    void ReadPage(const Page& page, Frame& frame)
    {
        const uint16_t planes = page.Planar == PLANARCONFIG_SEPARATE ? page.Samples : 1;
        const uint16_t perPixel = planes == 1 ? page.Samples : 1;
        const std::size_t pixels = std::size_t{page.Width} * page.Height;
        Palette palette;
        if (page.Photometric == PHOTOMETRIC_PALETTE &&
            !TIFFGetField(Tiff, TIFFTAG_COLORMAP, &palette.Red, &palette.Green, &palette.Blue)) {
            Fail("у страницы с палитрой нет палитры");
        }
        frame.Width = Information.Width;
        frame.Height = Information.Height;
        frame.BitDepth = Information.BitDepth;
        frame.Pixels.resize(pixels);
        // Samples of each plane, row by row, where there are planes.
        Samples.assign(planes > 1 ? pixels * page.Samples : 0, 0);
        const int64_t rowBytes = RowBytes(page);
        auto store = [&](const uint8_t* row, uint16_t plane, uint32_t y, uint32_t x0, uint32_t count) {
            const std::size_t at = std::size_t{y} * page.Width + x0;
            const std::size_t values = std::size_t{count} * perPixel;
            Row.resize(values);
            uint16_t* out = planes > 1 ? Samples.data() + plane * pixels + at : Row.data();
            if (page.Bits == 16) {
                std::memcpy(out, row, values * 2);
            } else if (page.Bits == 8) {
                std::copy(row, row + values, out);
            } else {
                for (std::size_t i = 0; i < values; ++i) {
                    out[i] = (row[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F;
                }
            }
            if (planes == 1) {
                ToGrey(page, palette, Row.data(), perPixel, 1, count, frame.Pixels.data() + at);
            }
        };
        if (TIFFIsTiled(Tiff)) {
            uint32_t tileWidth = 0;
            uint32_t tileHeight = 0;
            TIFFGetField(Tiff, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(Tiff, TIFFTAG_TILELENGTH, &tileHeight);
            const tmsize_t tileBytes = TIFFTileSize(Tiff);
            const int64_t tileRowBytes = (int64_t{tileWidth} * perPixel * page.Bits + 7) / 8;
            if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes * tileHeight > tileBytes) {
                Fail("плитки страницы без размера");
            }
            if (tileBytes > MaxPageBytes) {
                Fail("плитки страницы слишком велики");
            }
            Buffer.resize(static_cast<std::size_t>(tileBytes));
            for (uint16_t plane = 0; plane < planes; ++plane) {
                for (uint32_t y = 0; y < page.Height; y += tileHeight) {
                    for (uint32_t x = 0; x < page.Width; x += tileWidth) {
                        CheckStop();
                        if (TIFFReadEncodedTile(Tiff, TIFFComputeTile(Tiff, x, y, 0, plane), Buffer.data(),
                                                tileBytes) < 0) {
                            Fail("плитка страницы " + std::to_string(Read + 1) + " не читается");
                        }
                        const uint32_t width = std::min(tileWidth, page.Width - x);
                        for (uint32_t row = 0; row < tileHeight && y + row < page.Height; ++row) {
                            store(Buffer.data() + row * tileRowBytes, plane, y + row, x, width);
                        }
                    }
                }
            }
        } else if (Read > 0 && ContiguousStart > 0) {
            const uint64_t pageBytes = static_cast<uint64_t>(rowBytes) * page.Height;
            ReadRaw(page, ContiguousStart + static_cast<uint64_t>(Read) * pageBytes, pageBytes);
            for (uint32_t row = 0; row < page.Height; ++row) {
                store(Buffer.data() + row * rowBytes, 0, row, 0, page.Width);
            }
        } else {
            uint32_t rowsPerStrip = page.Height;
            TIFFGetFieldDefaulted(Tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, page.Height);
            const uint32_t strips = (page.Height + rowsPerStrip - 1) / rowsPerStrip;
            // A strip larger than a band is decoded row by row, so that a stop is seen within it.
            const bool byRows = rowBytes * rowsPerStrip > BandBytes;
            const int64_t bandRows = std::max<int64_t>(1, BandBytes / rowBytes);
            Buffer.resize(static_cast<std::size_t>(byRows ? std::max<int64_t>(rowBytes, TIFFScanlineSize64(Tiff))
                                                          : rowBytes * rowsPerStrip));
            for (uint16_t plane = 0; plane < planes; ++plane) {
                for (uint32_t y = 0; byRows && y < page.Height; ++y) {
                    if (y % bandRows == 0) {
                        CheckStop();
                    }
                    if (TIFFReadScanline(Tiff, Buffer.data(), y, plane) < 0) {
                        Fail("страница " + std::to_string(Read + 1) + " не читается");
                    }
                    store(Buffer.data(), plane, y, 0, page.Width);
                }
                for (uint32_t strip = 0; !byRows && strip < strips; ++strip) {
                    CheckStop();
                    const uint32_t y = strip * rowsPerStrip;
                    const uint32_t rows = std::min(rowsPerStrip, page.Height - y);
                    const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * rows);
                    if (TIFFReadEncodedStrip(Tiff, plane * strips + strip, Buffer.data(), wanted) < wanted) {
                        Fail("страница " + std::to_string(Read + 1) + " не читается");
                    }
                    for (uint32_t row = 0; row < rows; ++row) {
                        store(Buffer.data() + row * rowBytes, plane, y + row, 0, page.Width);
                    }
                }
            }
        }
        if (planes > 1) {
            ToGrey(page, palette, Samples.data(), 1, pixels, pixels, frame.Pixels.data());
        }
    }

    // A palette page's colours.
    struct Palette {
        uint16_t* Red = nullptr;
        uint16_t* Green = nullptr;
        uint16_t* Blue = nullptr;
    };

    // `count` pixels as grey into `out`, sample c of pixel i at samples[i * step + c * planeStep]:
    // colour by the luma weights or the channel chosen, palette entries likewise.
    void ToGrey(const Page& page, const Palette& palette, const uint16_t* samples, std::size_t step,
                std::size_t planeStep, std::size_t count, uint16_t* out) const
    {
        if (page.Photometric == PHOTOMETRIC_PALETTE) {
            const uint16_t* const colours[] = {palette.Red, palette.Green, palette.Blue};
            for (std::size_t i = 0; i < count; ++i) {
                const uint16_t index = samples[i * step];
                const uint32_t luma =
                    Channel == ColourChannel::Luma
                        ? (299u * palette.Red[index] + 587u * palette.Green[index] + 114u * palette.Blue[index] + 500) / 1000
                        : colours[ChannelIndex(Channel)][index];
                out[i] = static_cast<uint16_t>(luma >> 8);
            }
        } else if (page.Photometric == PHOTOMETRIC_RGB && Channel != ColourChannel::Luma) {
            const std::size_t c = ChannelIndex(Channel);
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = samples[i * step + c * planeStep];
            }
        } else if (page.Photometric == PHOTOMETRIC_RGB) {
            for (std::size_t i = 0; i < count; ++i) {
                const uint16_t* pixel = samples + i * step;
                out[i] = static_cast<uint16_t>(
                    (299u * pixel[0] + 587u * pixel[planeStep] + 114u * pixel[2 * planeStep] + 500) / 1000);
            }
        } else if (page.Photometric == PHOTOMETRIC_MINISWHITE) {
            const uint32_t top = (1u << page.Bits) - 1;
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = static_cast<uint16_t>(top - samples[i * step]);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = samples[i * step];
            }
        }
    }

    // Raises RecordingStopped once the reading was asked to stop.
    void CheckStop() const
    {
        if (Input.StopAsked()) {
            throw RecordingStopped();
        }
    }

    // Raises the error for this file, with the reason libtiff gave where it gave one; a read that
    // failed because it was asked to stop raises RecordingStopped instead.
    [[noreturn]] void Fail(const std::string& what)
    {
        CheckStop();
        std::string message = Name + ": " + what;
        if (!Said.Last.empty()) {
            message += " (" + ComplaintReason(Said.Last) + ")";
        }
        throw RecordingError(message);
    }

    std::string Name;
    int64_t MaxPageBytes;
    Complaints Said;
    Source Input;
    // Where the first page's samples begin in a stack with one directory; 0 in others.
    uint64_t ContiguousStart = 0;
    TIFF* Tiff = nullptr;
    RecordingInfo Information;
    int64_t Read = 0;
    std::vector<uint8_t> Buffer;
    // One row's samples, and a page's where each sample has a plane of its own.
    std::vector<uint16_t> Row;
    std::vector<uint16_t> Samples;
};

// The text for a number that a reader gives back exactly.
std::string Exact(double value)
{
    // In the C locale whatever the process's: ImageJ reads a decimal point.
    for (int digits = 15;; digits = 17) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << std::setprecision(digits) << value;
        if (digits == 17 || Positive(text.str()) == value) {
            return text.str();
        }
    }
}

class TiffWriter : public TemporaryWriter {
public:
    TiffWriter(const std::string& path, int width, int height, int bitDepth, double pixelSizeUm,
               double frameIntervalS)
        : TemporaryWriter(path, width, height, bitDepth), PixelSizeUm(pixelSizeUm), FrameIntervalS(frameIntervalS)
    {
        Options options(Said, int64_t{1} << 31);
        // libtiff writes through the writer's file; it never opens a name.
        Tiff = TIFFClientOpenExt(Path.c_str(), "w", this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                 UnmapProc, options.Value);
        if (Tiff == nullptr) {
            Failed();
        }
        // ImageJ's calibration; the pixel size goes in the resolution (pixels per unit). The
        // count of moments is known only at Finish, which rewrites the description with it.
        Description = ImageJDescription(0);
        PageBytes.resize(std::size_t{static_cast<std::size_t>(Width)} * Height * (BitDepth / 8));
    }

    ~TiffWriter() override
    {
        if (Tiff != nullptr) {
            TIFFClose(Tiff);
        }
    }

    void Add(const Frame& frame) override
    {
        CheckSize(frame);
        // A classic TIFF's offsets end at 4 GiB; a page's directory and tags take under 1 KiB.
        if ((Pages + 1) * static_cast<int64_t>(PageBytes.size() + 1024) > (int64_t{1} << 32)) {
            throw RecordingError(Path + ": стопка TIFF больше 4 ГиБ не записывается — запишите меньше кадров или видео .mkv");
        }
        TIFFSetField(Tiff, TIFFTAG_SUBFILETYPE, 0);
        TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Width));
        TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Height));
        TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(BitDepth));
        TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
        TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(Tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(Height));
        TIFFSetField(Tiff, TIFFTAG_XRESOLUTION, static_cast<float>(1 / PixelSizeUm));
        TIFFSetField(Tiff, TIFFTAG_YRESOLUTION, static_cast<float>(1 / PixelSizeUm));
        TIFFSetField(Tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        if (Pages == 0) {
            TIFFSetField(Tiff, TIFFTAG_IMAGEDESCRIPTION, Description.c_str());
        }
        const uint32_t top = BitDepth == 8 ? 255 : 65535;
        if (BitDepth == 8) {
            for (std::size_t i = 0; i < frame.Pixels.size(); ++i) {
                PageBytes[i] = static_cast<uint8_t>(std::min<uint32_t>(frame.Pixels[i], top));
            }
        } else {
            std::memcpy(PageBytes.data(), frame.Pixels.data(), PageBytes.size());
        }
        if (TIFFWriteEncodedStrip(Tiff, 0, PageBytes.data(), static_cast<tmsize_t>(PageBytes.size())) < 0 ||
            !TIFFWriteDirectory(Tiff)) {
            Failed();
        }
        ++Pages;
    }

protected:
    void Complete() override
    {
        if (!TIFFFlush(Tiff)) {
            Failed();
        }
        TIFFClose(Tiff);
        Tiff = nullptr;
        if (Pages > 0) {
            CountMoments();
        }
    }

private:
    // ImageJ's description of a series of `frames` moments (0: not yet known), always of the same
    // length: the count's line takes room left blank at the end until Finish fills it in. Without
    // "frames=" ImageJ takes the pages for depth slices; "images=" stays out, since ImageJ then
    // expects the pages' samples in one block, and here each page's directory lies between them.
    std::string ImageJDescription(int64_t frames) const
    {
        const std::string count = frames > 0 ? "frames=" + std::to_string(frames) + "\n" : "";
        std::string text = "ImageJ=1.11a\n" + count + "unit=micron\nfinterval=" + Exact(FrameIntervalS) + "\nloop=false\n";
        // "frames=", 19 digits and the line's end.
        constexpr std::size_t CountRoom = 27;
        text.resize(text.size() - count.size() + CountRoom, ' ');
        return text;
    }

    // Writes the number of pages into the first page's description, in place: the first
    // directory stays at the start, so that a copy cut short still opens.
    void CountMoments()
    {
        const std::string counted = ImageJDescription(Pages);
        // libtiff writes a classic TIFF in the machine's byte order: the header's first directory,
        // then its entries of tag, type, count and offset.
        const auto read = [&](uint64_t at, auto& value) {
            return SeekTo(static_cast<int64_t>(at), SEEK_SET) >= 0 &&
                   ReadBytes(&value, sizeof value) == static_cast<int64_t>(sizeof value);
        };
        uint32_t directory = 0;
        uint16_t entries = 0;
        if (read(4, directory) && read(directory, entries)) {
            for (uint32_t e = 0; e < entries; ++e) {
                const uint64_t entry = uint64_t{directory} + 2 + 12 * uint64_t{e};
                uint16_t tag = 0;
                uint32_t length = 0, offset = 0;
                if (!read(entry, tag) || !read(entry + 4, length) || !read(entry + 8, offset)) {
                    break;
                }
                if (tag == TIFFTAG_IMAGEDESCRIPTION && length == counted.size() + 1) {
                    if (SeekTo(offset, SEEK_SET) >= 0 && WriteBytes(counted.data(), counted.size())) {
                        return;
                    }
                    break;
                }
            }
        }
        Failed();
    }

    // Raises the error of a failed write, with the system's reason where there is one.
    [[noreturn]] void Failed()
    {
        std::string message = Path + ": запись не удалась";
        if (SystemError != 0) {
            message += ": " + RussianSystemReason(SystemError);
        } else if (!Said.Last.empty()) {
            message += ": " + ComplaintReason(Said.Last);
        }
        throw RecordingError(message);
    }

    // libtiff's calls on its file, which go to the writer's own; closing is left to the writer.
    static tmsize_t ReadProc(thandle_t writer, void* data, tmsize_t size)
    {
        auto* self = static_cast<TiffWriter*>(writer);
        return size < 0 ? -1 : static_cast<tmsize_t>(self->ReadBytes(data, static_cast<std::size_t>(size)));
    }
    static tmsize_t WriteProc(thandle_t writer, void* data, tmsize_t size)
    {
        auto* self = static_cast<TiffWriter*>(writer);
        return size >= 0 && self->WriteBytes(data, static_cast<std::size_t>(size)) ? size : -1;
    }
    static toff_t SeekProc(thandle_t writer, toff_t offset, int whence)
    {
        // A step back from the current position comes as a huge unsigned offset.
        const int64_t position = static_cast<TiffWriter*>(writer)->SeekTo(static_cast<int64_t>(offset), whence);
        return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
    }
    static int CloseProc(thandle_t) { return 0; }
    static toff_t SizeProc(thandle_t writer)
    {
        const int64_t size = static_cast<TiffWriter*>(writer)->Size();
        return size < 0 ? 0 : static_cast<toff_t>(size);
    }
    // Not mapped: libtiff reads and writes through the calls above.
    static int MapProc(thandle_t, void**, toff_t*) { return 0; }
    static void UnmapProc(thandle_t, void*, toff_t) {}

    double PixelSizeUm;
    double FrameIntervalS;
    Complaints Said;
    TIFF* Tiff = nullptr;
    std::string Description;
    // One page's samples as they are stored.
    std::vector<uint8_t> PageBytes;
    int64_t Pages = 0;
};

} // namespace

std::unique_ptr<RecordingReader> OpenTiffFile(InputFile file)
{
    // A page of a scientific camera is a few MiB; 1 GiB leaves room and refuses nonsense sizes.
    auto reader = std::make_unique<TiffReader>(file.Name(), int64_t{1} << 30);
    reader->OpenFile(std::move(file));
    return reader;
}

std::unique_ptr<RecordingReader> OpenTiffBytes(std::string bytes, const std::string& name, int64_t maxPageBytes)
{
    auto reader = std::make_unique<TiffReader>(name, maxPageBytes);
    reader->OpenBytes(std::move(bytes));
    return reader;
}

std::unique_ptr<RecordingWriter> CreateTiffWriter(const std::string& path, int width, int height, int bitDepth,
                                                  double pixelSizeUm, double frameIntervalS)
{
    return std::make_unique<TiffWriter>(path, width, height, bitDepth, pixelSizeUm, frameIntervalS);
}

} // namespace altavan
