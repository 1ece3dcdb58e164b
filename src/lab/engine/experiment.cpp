#include "lab/engine/experiment.h"

#include "platform/errors.h"
#include "platform/extended.h"
#include "platform/random.h"
#include "sim/fields.h"
#include "sim/walk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace altavan {

namespace {

// SplitMix64's increment and finaliser.
constexpr uint64_t Golden = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Moves between two looks at the cancel flag: a few microseconds of walking.
constexpr int64_t CancelCheckMoves = 1024;
// Bytes of paths a block aims at, and the most particles it takes.
constexpr int64_t BlockBytes = 1 << 20;
constexpr int64_t MaxBlockParticles = 256;
// How long the calling thread waits for a block before it looks at the cancel flag again.
constexpr auto CancelPoll = std::chrono::milliseconds(20);

// Round() of a position: the same nearest integer, halves to even, without the library call
// for the values a field holds; adding and taking away 2^52 rounds in the current mode.
inline int64_t RoundPosition(double x)
{
    constexpr double Shift = 4503599627370496.0;
    const double magnitude = std::fabs(x);
    if (magnitude < Shift)
        return static_cast<int64_t>(std::copysign((magnitude + Shift) - Shift, x));
    return Round(x);
}

} // namespace

ThreadStartError::ThreadStartError(int number, int wanted, const std::system_error& error)
    : std::runtime_error("не удалось запустить поток " + std::to_string(number) + " из " + std::to_string(wanted) +
                         ": " +
                         (error.code() == std::errc::resource_unavailable_try_again
                              ? std::string("системе не хватает ресурсов (предел числа процессов или памяти)")
                              : error.code().message()))
{
}

SeedStream::SeedStream(uint64_t seed, int64_t particle)
    : State(Mix(seed ^ Mix(static_cast<uint64_t>(particle) + Golden)))
{
}

uint32_t SeedStream::Next()
{
    State += Golden;
    return static_cast<uint32_t>(Mix(State));
}

// The paths of consecutive particles; `Complete` is false when the walk was cancelled.
struct Experiment::Block {
    int64_t Index = 0;
    std::vector<ParticlePath> Paths;
    bool Complete = false;
};

Experiment::Experiment(const ExperimentSettings& settings) : Settings(settings)
{
    if (Settings.Particles < 0 || Settings.Moves < 0)
        throw std::invalid_argument("the numbers of particles and moves must not be negative");
    // The same quantities and the same faults as the walk's start and its first new direction.
    const double meanStep = Settings.Params.MeanStep();
    PixelRadius = Settings.Params.PixelRadius();
    if (Settings.Params.Interval == 0)
        throw InvalidOpError();
    Interval = Settings.Params.Interval;
    const StepBounds bounds = StepLengthBounds(meanStep);
    const int32_t lo = bounds.Low;
    const int32_t hi = bounds.High;
    StepLow = std::min(lo, hi);
    StepSpan = static_cast<uint32_t>(std::max(lo, hi)) - static_cast<uint32_t>(StepLow);
    for (int32_t degrees = 0; degrees < FullCircle; ++degrees) {
        const double angle = DirectionAngle(degrees);
        CosTable[degrees] = Cos(angle);
        SinTable[degrees] = Sin(angle);
    }
    if (Settings.Walls) {
        const Extended size = Fields::Size;
        RightLimit = Round(Sub(size, PixelRadius));
        LeftLimit = Round(PixelRadius);
        RightSetDown = StoreDouble(Sub(size, PixelRadius));
    }
    const int64_t particleBytes = (Settings.Moves + 1) * 3 * int64_t(sizeof(double));
    BlockParticles = std::clamp<int64_t>(BlockBytes / particleBytes, 1, MaxBlockParticles);
}

// Mirrors Walk::Move followed by Walk::HitWalls operation for operation, in extended precision
// with each result stored as a double, so that the positions are bit for bit the walk's. The
// velocity is needed only after a wall, so it is worked out there from the last new direction.
template <bool Walls>
bool Experiment::WalkParticle(int64_t particle, ParticlePath& path)
{
    const int64_t moves = Settings.Moves;
    path.Particle = particle;
    path.X.resize(size_t(moves + 1));
    path.Y.resize(size_t(moves + 1));
    path.Step.resize(size_t(moves));
    double* xs = path.X.data();
    double* ys = path.Y.data();
    double* steps = path.Step.data();

    SeedStream seeds(Settings.Seed, particle);
    double x = Fields::Size / 2;
    double y = Fields::Size / 2;
    double vx = 0;
    double vy = 0;
    bool bounced = false;
    bool velocityDue = false;
    int32_t degrees = 0;
    double length = 0;
    const auto velocity = [&] {
        if (!velocityDue)
            return;
        const long double perSecond = static_cast<long double>(length) / Interval;
        vx = static_cast<double>(CosTable[degrees] * perSecond);
        vy = static_cast<double>(SinTable[degrees] * perSecond);
        velocityDue = false;
    };

    xs[0] = x;
    ys[0] = y;
    int64_t n = 0;
    while (n < moves) {
        const int64_t end = std::min(moves, n + CancelCheckMoves);
        const int64_t begin = n;
        for (; n < end; ++n) {
            if (!Walls || !bounced) {
                // The re-seed, then the angle and the length as the first two draws.
                uint32_t seed = seeds.Next();
                seed = RandomGenerator::NextSeed(seed);
                degrees = static_cast<int32_t>((uint64_t(FullCircle) * seed) >> 32);
                seed = RandomGenerator::NextSeed(seed);
                const uint32_t draw = static_cast<uint32_t>((uint64_t(StepSpan) * seed) >> 32);
                length = static_cast<int32_t>(static_cast<uint32_t>(StepLow) + draw);
                steps[n] = length;
                x = static_cast<double>(CosTable[degrees] * static_cast<long double>(length) + x);
                y = static_cast<double>(SinTable[degrees] * static_cast<long double>(length) + y);
                velocityDue = true;
            } else {
                steps[n] = std::numeric_limits<double>::quiet_NaN();
                x = static_cast<double>(Interval * vx + x);
                y = static_cast<double>(Interval * vy + y);
            }
            if (Walls) {
                bounced = false;
                if (RoundPosition(x) > RightLimit) {
                    velocity();
                    x = RightSetDown;
                    vx = -vx;
                    bounced = true;
                }
                if (RoundPosition(x) < LeftLimit) {
                    velocity();
                    x = PixelRadius;
                    vx = -vx;
                    bounced = true;
                }
                if (RoundPosition(y) > RightLimit) {
                    velocity();
                    y = RightSetDown;
                    vy = -vy;
                    bounced = true;
                }
                if (RoundPosition(y) < LeftLimit) {
                    velocity();
                    y = PixelRadius;
                    vy = -vy;
                    bounced = true;
                }
            }
            xs[n + 1] = x;
            ys[n + 1] = y;
        }
        Done.fetch_add(end - begin, std::memory_order_relaxed);
        if (Cancelled.load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

bool Experiment::WalkBlock(int64_t index, Block& block)
{
    const int64_t first = index * BlockParticles;
    const int64_t count = std::min(BlockParticles, Settings.Particles - first);
    block.Index = index;
    block.Complete = false;
    block.Paths.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const bool walked = Settings.Walls ? WalkParticle<true>(first + i, block.Paths[size_t(i)])
                                           : WalkParticle<false>(first + i, block.Paths[size_t(i)]);
        if (!walked)
            return false;
    }
    block.Complete = true;
    return true;
}

bool Experiment::Deliver(const Block& block, const std::function<void(const ParticlePath&)>& sink)
{
    for (const ParticlePath& path : block.Paths) {
        if (Cancelled.load(std::memory_order_relaxed))
            return false;
        sink(path);
    }
    return true;
}

bool Experiment::Run(const std::function<void(const ParticlePath&)>& sink)
{
    Done.store(0, std::memory_order_relaxed);
    if (Cancelled.load())
        return false;
    const int64_t blocks = (Settings.Particles + BlockParticles - 1) / BlockParticles;
    int threads = Settings.Threads > 0 ? Settings.Threads : int(std::thread::hardware_concurrency());
    threads = int(std::clamp<int64_t>(threads, 1, std::max<int64_t>(blocks, 1)));
    return threads == 1 ? RunHere(sink) : RunWorkers(sink, threads);
}

bool Experiment::RunHere(const std::function<void(const ParticlePath&)>& sink)
{
    Block block;
    for (int64_t index = 0; index * BlockParticles < Settings.Particles; ++index) {
        if (!WalkBlock(index, block) || !Deliver(block, sink))
            return false;
    }
    return !Cancelled.load();
}

// The workers take the blocks in order and walk them; the calling thread hands them to the sink
// in the same order. A worker takes a new block only while fewer than `window` blocks wait to be
// handed over, so the memory does not grow with the number of particles.
bool Experiment::RunWorkers(const std::function<void(const ParticlePath&)>& sink, int threads)
{
    const int64_t blocks = (Settings.Particles + BlockParticles - 1) / BlockParticles;
    const int64_t window = 2 * int64_t(threads);
    std::mutex mutex;
    std::condition_variable changed;
    int64_t nextBlock = 0;
    int64_t delivered = 0;
    bool stop = false;
    std::exception_ptr failure;
    std::map<int64_t, std::unique_ptr<Block>> ready;
    std::vector<std::unique_ptr<Block>> spare;

    const auto work = [&] {
        for (;;) {
            std::unique_ptr<Block> block;
            int64_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || nextBlock >= blocks || nextBlock < delivered + window; });
                if (stop || nextBlock >= blocks)
                    return;
                index = nextBlock++;
                if (!spare.empty()) {
                    block = std::move(spare.back());
                    spare.pop_back();
                }
            }
            if (!block)
                block = std::make_unique<Block>();
            try {
                WalkBlock(index, *block);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            ready[index] = std::move(block);
            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    bool complete = true;
    std::exception_ptr sinkFailure;
    try {
        for (int i = 0; i < threads; ++i) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error& error) {
                throw ThreadStartError(i + 1, threads, error);
            }
        }
        for (int64_t index = 0; index < blocks && complete; ++index) {
            std::unique_ptr<Block> block;
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (!stop && ready.count(index) == 0 && !Cancelled.load())
                    changed.wait_for(lock, CancelPoll);
                if (stop || Cancelled.load()) {
                    complete = false;
                    break;
                }
                block = std::move(ready[index]);
                ready.erase(index);
            }
            complete = block->Complete && Deliver(*block, sink);
            std::lock_guard<std::mutex> lock(mutex);
            ++delivered;
            spare.push_back(std::move(block));
            changed.notify_all();
        }
    } catch (...) {
        sinkFailure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    if (sinkFailure)
        std::rethrow_exception(sinkFailure);
    if (failure)
        std::rethrow_exception(failure);
    return complete && !Cancelled.load();
}

void Experiment::Cancel()
{
    Cancelled.store(true);
}

int64_t Experiment::MovesDone() const
{
    return Done.load(std::memory_order_relaxed);
}

int64_t Experiment::MovesTotal() const
{
    return Settings.Particles * Settings.Moves;
}

} // namespace altavan
