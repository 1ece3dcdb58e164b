// The pictures' back-end: the files of a folder, or of a numbered sequence, read one after
// another as the frames of one recording, each by the reader the registry gives.

#include "lab/io/recording/pictures.h"

#include "lab/io/system_reason.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace altavan {

namespace {

namespace fs = std::filesystem;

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

// The frames of several picture files, one file after another, with the decoders of their
// formats kept from one to the next.
class SequenceReader : public RecordingReader {
public:
    SequenceReader(std::vector<fs::path> files, std::unique_ptr<RecordingReader> first, PictureFormats formats,
                   const std::atomic<bool>* stop, std::unique_ptr<PictureDecoders> decoders)
        : Files(std::move(files)), Current(std::move(first)), Formats(std::move(formats)), Stop(stop),
          Decoders(std::move(decoders))
    {
        Information = Current->Info();
        Information.Kind = "изображения";
        Information.IntervalIsPlaybackRate = false;
        Information.Frames = Information.Frames == 1 ? static_cast<int64_t>(Files.size()) : -1;
    }

    const RecordingInfo& Info() const override { return Information; }

    RecordingGaps Gaps() const override
    {
        RecordingGaps gaps = Before;
        if (Current != nullptr) {
            const RecordingGaps current = Current->Gaps();
            gaps.Cut = gaps.Cut || current.Cut;
            gaps.Skipped += current.Skipped;
        }
        return gaps;
    }

    bool Next(Frame& frame) override
    {
        while (true) {
            if (Current == nullptr) {
                if (++File >= Files.size()) {
                    return false;
                }
                if (Stop != nullptr && Stop->load()) {
                    throw RecordingStopped();
                }
                // A picture decoded as it opens takes the channel from its decoders, others
                // from UseChannel.
                if (Decoders != nullptr) {
                    Decoders->Channel = Channel;
                }
                Current = Formats.Open(Files[File], Stop, Decoders.get());
                Current->UseChannel(Channel);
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
            Before = Gaps();
            Current.reset();
        }
    }

    void UseChannel(ColourChannel channel) override
    {
        Channel = channel;
        if (Current != nullptr) {
            Current->UseChannel(channel);
        }
    }

private:
    std::vector<fs::path> Files;
    std::size_t File = 0;
    std::unique_ptr<RecordingReader> Current;
    PictureFormats Formats;
    const std::atomic<bool>* Stop;
    std::unique_ptr<PictureDecoders> Decoders;
    RecordingInfo Information;
    int64_t Read = 0;
    // What the files read before the current one left out.
    RecordingGaps Before;
};

} // namespace

std::vector<fs::path> PicturesInFolder(const fs::path& folder, const std::string& name, const PictureFormats& formats)
{
    std::error_code error;
    std::vector<fs::path> files;
    fs::directory_iterator entries(folder, error);
    if (error) {
        throw RecordingError(name + ": " + RussianSystemReason(error.value()));
    }
    for (const fs::directory_entry& entry : entries) {
        if (formats.IsPictureName(entry.path()) && entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return NaturalLess(a.filename().u8string(), b.filename().u8string()); });
    return files;
}

std::unique_ptr<RecordingReader> OpenPictureFolder(const std::string& path, const PictureFormats& formats,
                                                   const std::atomic<bool>* stop)
{
    std::vector<fs::path> files = PicturesInFolder(fs::u8path(path), path, formats);
    if (files.empty()) {
        throw RecordingError(path + ": в папке нет изображений (TIFF, PNG, JPEG, BMP, PGM)");
    }
    auto decoders = std::make_unique<PictureDecoders>();
    auto first = formats.Open(files.front(), stop, decoders.get());
    return std::make_unique<SequenceReader>(std::move(files), std::move(first), formats, stop, std::move(decoders));
}

std::unique_ptr<RecordingReader> PictureOrSequence(const fs::path& file, std::unique_ptr<RecordingReader> reader,
                                                   const PictureFormats& formats, const std::atomic<bool>* stop)
{
    std::vector<fs::path> files = SequenceFrom(file);
    if (files.size() < 2) {
        return reader;
    }
    return std::make_unique<SequenceReader>(std::move(files), std::move(reader), formats, stop,
                                            std::make_unique<PictureDecoders>());
}

} // namespace altavan
