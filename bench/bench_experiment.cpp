// Moves per second of the lab program's engine: one thread and all cores, the paths handed over
// in particle order as the program takes them. Usage: bench_experiment [particles] [moves]
// (default 1000 x 10000). Prints figures; judges none.

#include "lab/engine/experiment.h"
#include "lab/engine/statistics.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace altavan;

namespace {

// The main program's default parameters.
Parameters DefaultParameters()
{
    Parameters params;
    params.Temperature = 500;
    params.ParticleRadius = 0.35;
    params.Viscosity = 1e-3;
    params.Interval = 5;
    params.Scale = 5;
    return params;
}

// Moves per second of one experiment; with `statistics` the sink also collects the figures.
double MovesPerSecond(int64_t particles, int64_t moves, int threads, bool statistics)
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = particles;
    settings.Moves = moves;
    settings.Seed = 1;
    settings.Threads = threads;
    Experiment experiment(settings);
    Statistics collected(settings.Params, moves, settings.Model, settings.Walls);
    int64_t handed = 0;
    const auto start = std::chrono::steady_clock::now();
    experiment.Run([&](const ParticlePath& path) {
        handed += static_cast<int64_t>(path.Step.size());
        if (statistics) {
            collected.Add(path);
        }
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (handed != particles * moves) {
        std::fprintf(stderr, "bench_experiment: %lld moves handed over of %lld\n", static_cast<long long>(handed),
                     static_cast<long long>(particles * moves));
        std::exit(1);
    }
    return static_cast<double>(handed) / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t particles = argc > 1 ? std::atoll(argv[1]) : 1000;
    const int64_t moves = argc > 2 ? std::atoll(argv[2]) : 10000;
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%lld particles x %lld moves, default parameters, walls on\n", static_cast<long long>(particles),
                static_cast<long long>(moves));
    std::printf("one thread: %.4g moves/s\n", MovesPerSecond(particles, moves, 1, false));
    std::printf("all cores (%u): %.4g moves/s\n", cores, MovesPerSecond(particles, moves, 0, false));
    std::printf("all cores with the statistics: %.4g moves/s\n", MovesPerSecond(particles, moves, 0, true));
    return 0;
}
