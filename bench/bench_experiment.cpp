// Moves per second of the lab program's engine, in the program's walk and in the Brownian one: one
// thread and all cores, the paths handed over in particle order as the program takes them.
// Usage: bench_experiment [particles] [moves] (default 1000 x 10000). Prints figures; judges none.

#include "lab/engine/experiment.h"
#include "lab/engine/statistics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <time.h>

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

// An experiment of the default parameters, walls on, seed 1.
ExperimentSettings BenchSettings(int64_t particles, int64_t moves, int threads, WalkModel model)
{
    ExperimentSettings settings;
    settings.Model = model;
    settings.Params = DefaultParameters();
    settings.Particles = particles;
    settings.Moves = moves;
    settings.Seed = 1;
    settings.Threads = threads;
    return settings;
}

// Moves per second of one experiment; with `statistics` the sink also collects the figures.
double MovesPerSecond(int64_t particles, int64_t moves, int threads, bool statistics,
                      WalkModel model = WalkModel::Program)
{
    const ExperimentSettings settings = BenchSettings(particles, moves, threads, model);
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

// The processor time of one move on one thread, the best of three runs: other programs on a busy
// machine lengthen the wall-clock time but hardly this.
double CpuNanosecondsPerMove(int64_t particles, int64_t moves, WalkModel model)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        Experiment experiment(BenchSettings(particles, moves, 1, model));
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        experiment.Run([](const ParticlePath&) {});
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const double nanoseconds = double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
        const double perMove = nanoseconds / double(particles * moves);
        best = run == 0 ? perMove : std::min(best, perMove);
    }
    return best;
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
    std::printf("brownian, one thread: %.4g moves/s\n", MovesPerSecond(particles, moves, 1, false, WalkModel::Brownian));
    std::printf("brownian, all cores (%u): %.4g moves/s\n", cores,
                MovesPerSecond(particles, moves, 0, false, WalkModel::Brownian));
    std::printf("one thread, CPU ns a move (best of 3): program %.3g, brownian %.3g\n",
                CpuNanosecondsPerMove(particles, moves, WalkModel::Program),
                CpuNanosecondsPerMove(particles, moves, WalkModel::Brownian));
    return 0;
}
