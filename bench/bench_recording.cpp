// Frames per second of a recording's frames read from its file: locating and linking beads on
// one thread and on all cores (with the settings bench/locate_scipy.py uses), or reading alone.
// Usage:
//   bench_recording FILE            locate + link, one thread and all cores
//   bench_recording --decode FILE   reading and decoding alone
//   bench_recording --pictures FILE FOLDER STACK
//                                   FILE's frames as colour PNG pictures in FOLDER (greenish,
//                                   scaled to 8 bits from FILE's top sample), then the frames the
//                                   program reads from that folder as the 8-bit TIFF stack STACK
// FILE is any recording the program reads (bench/bench_recording.sh renders a 512 × 512 16-bit
// TIFF stack of 100 beads, and the same as a video). Prints figures; judges none.

#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/io/recording/recording.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

using namespace altavan;

namespace {

// The settings both this and the SciPy version use.
LocateSettings Settings()
{
    LocateSettings settings;
    settings.Diameter = 11;
    settings.MinMass = 600;
    return settings;
}

struct Run {
    double FramesPerSecond = 0;
    double FeaturesPerFrame = 0;
    std::size_t Tracks = 0;
};

// Seconds since `start`.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Locates and links the recording on `threads` threads (0: all cores), reading it from its file.
Run LocateAndLink(const std::string& path, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<RecordingReader> reader = RecordingReader::Open(path);
    Linker linker({5, 3, 10});
    int64_t frames = 0, features = 0;
    std::atomic<bool> cancelled{false};
    LocateFrames([&](Frame& frame) { return reader->Next(frame); }, Settings(), threads,
                 [&](int64_t frame, std::vector<Feature>&& found) {
                     linker.Add(frame, found);
                     ++frames;
                     features += int64_t(found.size());
                 },
                 cancelled);
    const std::size_t tracks = linker.Finish().size();
    return {double(frames) / Since(start), double(features) / double(std::max<int64_t>(frames, 1)), tracks};
}

// Reads every frame of the recording and does nothing else.
void Decode(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<RecordingReader> reader = RecordingReader::Open(path);
    Frame frame;
    int64_t frames = 0;
    while (reader->Next(frame))
        ++frames;
    std::printf("decode: %.1f frames/s (%lld frames of %d x %d)\n", double(frames) / Since(start),
                static_cast<long long>(frames), reader->Info().Width, reader->Info().Height);
}

// Writes the frames of `path` as colour pictures frame_0000.png... in `folder`, which exists,
// then what the program reads from the folder as the TIFF stack `stack`.
void Pictures(const std::string& path, const std::string& folder, const std::string& stack)
{
    std::vector<Frame> frames;
    uint16_t top = 1;
    {
        const std::unique_ptr<RecordingReader> reader = RecordingReader::Open(path);
        for (Frame frame; reader->Next(frame);) {
            top = std::max(top, *std::max_element(frame.Pixels.begin(), frame.Pixels.end()));
            frames.push_back(frame);
        }
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        QImage picture(frame.Width, frame.Height, QImage::Format_RGB888);
        for (int y = 0; y < frame.Height; ++y) {
            uchar* out = picture.scanLine(y);
            for (int x = 0; x < frame.Width; ++x) {
                const int grey = frame.Pixels[std::size_t(y) * frame.Width + x] * 255 / top;
                out[3 * x] = uchar(grey * 4 / 5);
                out[3 * x + 1] = uchar(grey);
                out[3 * x + 2] = uchar(grey * 3 / 5);
            }
        }
        const QString name = QString::fromStdString(folder) + QString::asprintf("/frame_%04zu.png", f);
        if (!picture.save(name, "PNG")) {
            throw RecordingError(name.toStdString() + ": not written");
        }
    }
    const std::unique_ptr<RecordingReader> pictures = RecordingReader::Open(folder);
    const std::unique_ptr<RecordingWriter> writer =
        RecordingWriter::Create(stack, pictures->Info().Width, pictures->Info().Height, 8, 0.2, 0.02);
    for (Frame frame; pictures->Next(frame);) {
        writer->Add(frame);
    }
    writer->Finish();
}

} // namespace

int main(int argc, char** argv)
{
    const bool decode = argc == 3 && std::string(argv[1]) == "--decode";
    const bool pictures = argc == 5 && std::string(argv[1]) == "--pictures";
    if (argc != 2 && !decode && !pictures) {
        std::fprintf(stderr, "usage: bench_recording [--decode] FILE | --pictures FILE FOLDER STACK\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    try {
        if (pictures) {
            Pictures(argv[2], argv[3], argv[4]);
            return 0;
        }
        if (decode) {
            Decode(path);
            return 0;
        }
        const Run one = LocateAndLink(path, 1);
        std::printf("one thread: %.1f frames/s (%.1f beads per frame, %zu tracks)\n", one.FramesPerSecond,
                    one.FeaturesPerFrame, one.Tracks);
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        const Run all = LocateAndLink(path, 0);
        std::printf("all cores (%d): %.1f frames/s (%.1f beads per frame, %zu tracks)\n", cores, all.FramesPerSecond,
                    all.FeaturesPerFrame, all.Tracks);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_recording: %s\n", error.what());
        return 1;
    }
    return 0;
}
