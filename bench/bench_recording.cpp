// Frames per second of locating and linking beads in a synthetic 512 × 512 16-bit recording of
// 100 beads (seeded random walks, Gaussian spots with shot noise), read from a file frame by
// frame: one thread and all cores. The file stays for bench/locate_scipy.py to read the same
// frames. Usage: bench_recording FILE [frames] (default 200): FILE gets the frames as raw 16-bit
// little-endian samples, row by row. Prints figures; judges none.

#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/support/spots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

using namespace altavan;

namespace {

constexpr int Side = 512;
constexpr int Beads = 100;

// The settings both this and the SciPy version use.
LocateSettings Settings()
{
    LocateSettings settings;
    settings.Diameter = 11;
    settings.MinMass = 600;
    return settings;
}

void WriteRecording(const std::string& path, int frames)
{
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> place(20, Side - 20);
    std::normal_distribution<double> step(0, 0.7);
    std::vector<Spot> spots;
    for (int i = 0; i < Beads; ++i)
        spots.push_back({place(random), place(random), 2000});
    std::ofstream out(path, std::ios::binary);
    for (int f = 0; f < frames; ++f) {
        const Frame frame = RenderSpots(Side, Side, spots, 1.5, 100, &random);
        out.write(reinterpret_cast<const char*>(frame.Pixels.data()), std::streamsize(frame.Pixels.size() * 2));
        for (Spot& spot : spots) {
            spot.X = std::clamp(spot.X + step(random), 8.0, Side - 9.0);
            spot.Y = std::clamp(spot.Y + step(random), 8.0, Side - 9.0);
        }
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

struct Run {
    double FramesPerSecond = 0;
    double FeaturesPerFrame = 0;
    std::size_t Tracks = 0;
};

// Locates and links the recording on `threads` threads, reading it as a program reads a file.
Run LocateAndLink(const std::string& path, int threads)
{
    std::ifstream in(path, std::ios::binary);
    int64_t index = 0;
    const auto next = [&](Frame& frame) {
        frame.Width = Side;
        frame.Height = Side;
        frame.BitDepth = 16;
        frame.Index = index++;
        frame.Pixels.resize(std::size_t(Side) * Side);
        return bool(in.read(reinterpret_cast<char*>(frame.Pixels.data()), std::streamsize(frame.Pixels.size() * 2)));
    };
    Linker linker({5, 3, 10});
    int64_t frames = 0, features = 0;
    std::atomic<bool> cancelled{false};
    const auto start = std::chrono::steady_clock::now();
    LocateFrames(next, Settings(), threads,
                 [&](int64_t frame, std::vector<Feature>&& found) {
                     linker.Add(frame, found);
                     ++frames;
                     features += int64_t(found.size());
                 },
                 cancelled);
    const std::size_t tracks = linker.Finish().size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {double(frames) / seconds, double(features) / double(frames), tracks};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_recording FILE [frames]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 200;
    WriteRecording(path, frames);
    std::printf("recording: %d frames of %d x %d, 16 bit, %d beads\n", frames, Side, Side, Beads);
    const Run one = LocateAndLink(path, 1);
    std::printf("one thread: %.1f frames/s (%.1f beads per frame, %zu tracks)\n", one.FramesPerSecond,
                one.FeaturesPerFrame, one.Tracks);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const Run all = LocateAndLink(path, 0);
    std::printf("all cores (%d): %.1f frames/s (%.1f beads per frame, %zu tracks)\n", cores, all.FramesPerSecond,
                all.FeaturesPerFrame, all.Tracks);
    return 0;
}
