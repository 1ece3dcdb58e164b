#include "lab/engine/experiment.h"

#include "lab/engine/physics.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "platform/random.h"
#include "sim/fields.h"
#include "sim/walk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace altavan {

namespace {

// Moves between two looks at the cancel flag: a few microseconds of walking.
constexpr int64_t CancelCheckMoves = 1024;
// Bytes of paths a block aims at, and the most particles it takes.
constexpr int64_t BlockBytes = 1 << 20;
constexpr int64_t MaxBlockParticles = 256;
// Bytes of pieces walked ahead of the one being handed over, and the bytes the block being
// handed over may hold of its own beyond them; pieces kept for reuse.
constexpr int64_t BufferBytes = 64 << 20;
constexpr int64_t CurrentBlockBytes = 4 << 20;
constexpr size_t MaxSparePieces = 64;

// The bytes of a piece of `moves` moves: two coordinates per frame and a step per move.
constexpr int64_t PieceBytes(int64_t moves)
{
    return (moves + 1) * 2 * int64_t(sizeof(double)) + moves * int64_t(sizeof(double)) + 128;
}
// 1/√12 and 1/√3: the spread of a Brownian path's mean over an interval from its start (beside
// the half of its increment) and from its end, in units of the increment's deviation.
constexpr double InverseRootTwelve = 0.2886751345948129;
constexpr double BlurOfFrameZero = 0.5773502691896258;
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

double ModelDiffusion(const Parameters& params)
{
    return physics::StokesEinsteinDiffusion(params.Temperature, params.Viscosity, params.ParticleRadius);
}

double BrownianDeviationPx(const Parameters& params)
{
    const double metres = std::sqrt(2 * ModelDiffusion(params) * params.Interval);
    return metres * params.Scale / static_cast<double>(MetresPerPixel);
}

double FoldBetween(double x, double low, double high)
{
    // The square's mirror images repeat every two widths.
    const double span = high - low;
    double offset = std::fmod(x - low, 2 * span);
    if (offset < 0)
        offset += 2 * span;
    return std::clamp(low + (offset > span ? 2 * span - offset : offset), low, high);
}

// Where a particle's walk stands between two pieces of its path.
struct Experiment::Walker {
    Walker(uint64_t seed, int64_t particle) : Particle(particle), Seeds(seed, particle) {}
    int64_t Particle;
    SeedStream Seeds;
    // Moves walked so far: the frame the next piece starts from.
    int64_t Frame = 0;
    // The last recorded position, and in the Brownian walk with a camera the true one.
    double X = Fields::Size / 2;
    double Y = Fields::Size / 2;
    double TrueX = Fields::Size / 2;
    double TrueY = Fields::Size / 2;
    double Vx = 0;
    double Vy = 0;
    bool Bounced = false;
    bool VelocityDue = false;
    int32_t Degrees = 0;
    double Length = 0;
};

// The walked pieces of consecutive particles waiting to be handed over, in order; `Walked` once
// its worker is done, `Complete` unless the walk was cancelled.
struct Experiment::Block {
    std::deque<std::unique_ptr<ParticlePath>> Pieces;
    // Bytes of the pieces held or being walked.
    int64_t Bytes = 0;
    bool Walked = false;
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
    const double exposure = Settings.ExposureSeconds;
    const double noise = Settings.LocalisationErrorUm;
    if (!(noise >= 0 && noise < std::numeric_limits<double>::infinity()) ||
        !(exposure >= 0 && exposure <= Settings.Params.Interval))
        throw std::invalid_argument("the localisation error or the exposure is out of its range");
    HasCamera = noise > 0 || exposure > 0;
    if (HasCamera && Settings.Model != WalkModel::Brownian)
        throw std::invalid_argument("a camera's noise and blur belong to the Brownian walk");
    if (exposure > 0 && Settings.Walls)
        throw std::invalid_argument("motion blur is sampled without walls only");
    if (Settings.Model == WalkModel::Brownian) {
        BrownianDeviation = BrownianDeviationPx(Settings.Params);
        const double interval = Settings.Params.Interval;
        GapDeviation = BrownianDeviation * std::sqrt((interval - exposure) / interval);
        ExposureDeviation = BrownianDeviation * std::sqrt(exposure / interval);
        NoiseDeviation = noise * Settings.Params.Scale / static_cast<double>(MicrometresPerPixel);
        SquareLow = PixelRadius;
        SquareHigh = Fields::Size - PixelRadius;
        if (Settings.Walls && !(SquareLow < SquareHigh)) {
            // No room to move between the walls.
            SquareLow = SquareHigh = Fields::Size / 2;
            BrownianDeviation = 0;
            GapDeviation = 0;
        }
    }
    const int64_t particleBytes = PieceBytes(std::min(Settings.Moves, PieceMoves));
    BlockParticles = std::clamp<int64_t>(BlockBytes / particleBytes, 1, MaxBlockParticles);
}

int64_t Experiment::StartPiece(const Walker& walker, ParticlePath& piece) const
{
    const int64_t moves = std::min(PieceMoves, Settings.Moves - walker.Frame);
    piece.Particle = walker.Particle;
    piece.FirstFrame = walker.Frame;
    piece.X.resize(size_t(moves + 1));
    piece.Y.resize(size_t(moves + 1));
    piece.Step.resize(size_t(moves));
    piece.X[0] = walker.X;
    piece.Y[0] = walker.Y;
    return moves;
}

template <typename Move>
bool Experiment::WalkMoves(int64_t moves, Move move)
{
    int64_t n = 0;
    while (n < moves) {
        const int64_t end = std::min(moves, n + CancelCheckMoves);
        const int64_t begin = n;
        for (; n < end; ++n)
            move(n);
        Done.fetch_add(end - begin, std::memory_order_relaxed);
        if (Cancelled.load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

// Mirrors Walk::Move followed by Walk::HitWalls operation for operation, in extended precision
// with each result stored as a double, so that the positions are bit for bit the walk's. The
// velocity is needed only after a wall, so it is worked out there from the last new direction.
template <bool Walls>
bool Experiment::WalkPiece(Walker& walker, ParticlePath& piece)
{
    const int64_t moves = StartPiece(walker, piece);
    double* xs = piece.X.data();
    double* ys = piece.Y.data();
    double* steps = piece.Step.data();

    // The state in locals while walking, as the compiler keeps them in registers.
    SeedStream seeds = walker.Seeds;
    double x = walker.X;
    double y = walker.Y;
    double vx = walker.Vx;
    double vy = walker.Vy;
    bool bounced = walker.Bounced;
    bool velocityDue = walker.VelocityDue;
    int32_t degrees = walker.Degrees;
    double length = walker.Length;
    const auto velocity = [&] {
        if (!velocityDue)
            return;
        const long double perSecond = static_cast<long double>(length) / Interval;
        vx = static_cast<double>(CosTable[degrees] * perSecond);
        vy = static_cast<double>(SinTable[degrees] * perSecond);
        velocityDue = false;
    };

    const bool walked = WalkMoves(moves, [&](int64_t n) {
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
    });
    if (!walked)
        return false;
    walker.Seeds = seeds;
    walker.Frame += moves;
    walker.X = x;
    walker.Y = y;
    walker.Vx = vx;
    walker.Vy = vy;
    walker.Bounced = bounced;
    walker.VelocityDue = velocityDue;
    walker.Degrees = degrees;
    walker.Length = length;
    return true;
}

// Each move adds independent Gaussian displacements along x and y (x drawn first), then the walls
// mirror the position back into the square; the step is the distance moved. With a camera, for
// each axis in turn: the path to the exposure's start, then over the exposure its increment and
// mean drawn together, then the noise; a step is then the distance between recorded positions.
template <bool Walls, bool Camera>
bool Experiment::WalkBrownianPiece(Walker& walker, ParticlePath& piece)
{
    NormalDeviates normal(walker.Seeds);
    // What the camera records of a position: `mean` over the exposure, plus the noise.
    const auto record = [&](double& position, double mean) {
        position = mean + NoiseDeviation * normal.Next();
    };
    // Frame 0: the mean over the exposure that ends with the true path at the centre (the path
    // before it is a Brownian path back in time).
    if (Camera && walker.Frame == 0) {
        record(walker.X, walker.TrueX + ExposureDeviation * BlurOfFrameZero * normal.Next());
        record(walker.Y, walker.TrueY + ExposureDeviation * BlurOfFrameZero * normal.Next());
    }
    const int64_t moves = StartPiece(walker, piece);
    double* xs = piece.X.data();
    double* ys = piece.Y.data();
    double* steps = piece.Step.data();

    const double deviation = Camera ? GapDeviation : BrownianDeviation;
    const double low = SquareLow;
    const double high = SquareHigh;
    const bool blur = ExposureDeviation > 0;
    double x = walker.X;
    double y = walker.Y;
    double trueX = walker.TrueX;
    double trueY = walker.TrueY;
    // One axis of a move with a camera: `truth` moves on, `seen` is recorded.
    const auto exposed = [&](double& truth, double& seen) {
        double start = truth + deviation * normal.Next();
        if (Walls)
            start = MirrorBetween(start, low, high);
        double mean = start;
        truth = start;
        if (blur) {
            // Over an exposure of variance s² = 2Dt_E the increment is s·z₁ and the path's mean
            // lies s·(z₁/2 + z₂/√12) from the start: variances s² and s²/3, covariance s²/2.
            const double z1 = normal.Next();
            const double z2 = normal.Next();
            truth = start + ExposureDeviation * z1;
            mean = start + ExposureDeviation * (0.5 * z1 + InverseRootTwelve * z2);
        }
        record(seen, mean);
    };
    const bool walked = WalkMoves(moves, [&](int64_t n) {
        double nextX = 0;
        double nextY = 0;
        if constexpr (Camera) {
            exposed(trueX, nextX);
            exposed(trueY, nextY);
        } else {
            nextX = x + deviation * normal.Next();
            nextY = y + deviation * normal.Next();
            if (Walls) {
                nextX = MirrorBetween(nextX, low, high);
                nextY = MirrorBetween(nextY, low, high);
            }
        }
        const double dx = nextX - x;
        const double dy = nextY - y;
        steps[n] = std::sqrt(dx * dx + dy * dy);
        x = nextX;
        y = nextY;
        xs[n + 1] = x;
        ys[n + 1] = y;
    });
    if (!walked)
        return false;
    walker.Seeds = normal.Source();
    walker.Frame += moves;
    walker.X = x;
    walker.Y = y;
    walker.TrueX = trueX;
    walker.TrueY = trueY;
    return true;
}

bool Experiment::WalkNextPiece(Walker& walker, ParticlePath& piece)
{
    if (Settings.Model == WalkModel::Brownian && HasCamera)
        return Settings.Walls ? WalkBrownianPiece<true, true>(walker, piece)
                              : WalkBrownianPiece<false, true>(walker, piece);
    if (Settings.Model == WalkModel::Brownian)
        return Settings.Walls ? WalkBrownianPiece<true, false>(walker, piece)
                              : WalkBrownianPiece<false, false>(walker, piece);
    return Settings.Walls ? WalkPiece<true>(walker, piece) : WalkPiece<false>(walker, piece);
}

int64_t Experiment::BlockFirst(int64_t index) const
{
    return index * BlockParticles;
}

int64_t Experiment::BlockCount(int64_t index) const
{
    return std::min(BlockParticles, Settings.Particles - BlockFirst(index));
}

bool Experiment::Run(const std::function<void(const ParticlePath&)>& sink)
{
    Done.store(0, std::memory_order_relaxed);
    if (Cancelled.load())
        return false;
    const int64_t blocks = (Settings.Particles + BlockParticles - 1) / BlockParticles;
    const int threads = int(std::clamp<int64_t>(WorkerThreads(Settings.Threads), 1, std::max<int64_t>(blocks, 1)));
    return threads == 1 ? RunHere(sink) : RunWorkers(sink, threads);
}

bool Experiment::RunHere(const std::function<void(const ParticlePath&)>& sink)
{
    ParticlePath piece;
    for (int64_t particle = 0; particle < Settings.Particles; ++particle) {
        Walker walker(Settings.Seed, particle);
        do {
            if (!WalkNextPiece(walker, piece))
                return false;
            sink(piece);
        } while (walker.Frame < Settings.Moves);
    }
    return !Cancelled.load();
}

// The workers take the blocks in order and walk them piece by piece; the calling thread hands
// the pieces to the sink in the same order. A worker takes a new block only while fewer than
// `window` blocks wait to be handed over, and walks a piece only while the pieces held stay
// within BufferBytes (the block being handed over within CurrentBlockBytes of its own), so the
// memory grows neither with the number of particles nor with the moves.
bool Experiment::RunWorkers(const std::function<void(const ParticlePath&)>& sink, int threads)
{
    const int64_t blocks = (Settings.Particles + BlockParticles - 1) / BlockParticles;
    const int64_t window = 2 * int64_t(threads);
    const int64_t pieceBytes = PieceBytes(std::min(Settings.Moves, PieceMoves));
    WorkerSync sync;
    int64_t nextBlock = 0;
    int64_t delivering = 0;
    int64_t buffered = 0;
    std::map<int64_t, Block> inFlight;
    std::vector<std::unique_ptr<ParticlePath>> spare;

    // Reserves the bytes of a piece of block `index` once there is room; false when stopping.
    const auto reserve = [&](std::unique_lock<std::mutex>& lock, int64_t index, Block& block) {
        sync.Changed.wait(lock, [&] {
            if (sync.Stop)
                return true;
            if (index == delivering)
                return block.Bytes == 0 || block.Bytes + pieceBytes <= CurrentBlockBytes;
            return buffered == 0 || buffered + pieceBytes <= BufferBytes;
        });
        if (sync.Stop)
            return false;
        block.Bytes += pieceBytes;
        buffered += pieceBytes;
        return true;
    };

    const auto work = [&] {
        for (;;) {
            int64_t index = 0;
            Block* block = nullptr;
            {
                std::unique_lock<std::mutex> lock(sync.Mutex);
                sync.Changed.wait(lock,
                                  [&] { return sync.Stop || nextBlock >= blocks || nextBlock < delivering + window; });
                if (sync.Stop || nextBlock >= blocks)
                    return;
                index = nextBlock++;
                block = &inFlight[index];
            }
            bool walked = true;
            try {
                for (int64_t particle = BlockFirst(index); walked && particle < BlockFirst(index) + BlockCount(index);
                     ++particle) {
                    Walker walker(Settings.Seed, particle);
                    do {
                        std::unique_ptr<ParticlePath> piece;
                        {
                            std::unique_lock<std::mutex> lock(sync.Mutex);
                            if (!reserve(lock, index, *block))
                                return;
                            if (!spare.empty()) {
                                piece = std::move(spare.back());
                                spare.pop_back();
                            }
                        }
                        if (!piece)
                            piece = std::make_unique<ParticlePath>();
                        walked = WalkNextPiece(walker, *piece);
                        std::lock_guard<std::mutex> lock(sync.Mutex);
                        if (walked) {
                            block->Pieces.push_back(std::move(piece));
                        } else {
                            // A piece cut short by a cancel is never handed over.
                            block->Bytes -= pieceBytes;
                            buffered -= pieceBytes;
                        }
                        sync.Changed.notify_all();
                    } while (walked && walker.Frame < Settings.Moves);
                }
            } catch (...) {
                sync.Fail();
                return;
            }
            std::lock_guard<std::mutex> lock(sync.Mutex);
            block->Walked = true;
            block->Complete = walked;
            sync.Changed.notify_all();
        }
    };

    // The calling thread hands the blocks' pieces over in order; false when a piece is missing.
    const auto deliver = [&] {
        bool complete = true;
        for (int64_t index = 0; index < blocks && complete; ++index) {
            for (;;) {
                std::unique_ptr<ParticlePath> piece;
                {
                    std::unique_lock<std::mutex> lock(sync.Mutex);
                    const auto found = [&] {
                        const auto block = inFlight.find(index);
                        return block != inFlight.end() && (!block->second.Pieces.empty() || block->second.Walked);
                    };
                    while (!sync.Stop && !found() && !Cancelled.load())
                        sync.Changed.wait_for(lock, CancelPoll);
                    if (sync.Stop || Cancelled.load()) {
                        complete = false;
                        break;
                    }
                    Block& block = inFlight[index];
                    if (block.Pieces.empty()) {
                        // Walked, and every piece handed over.
                        complete = block.Complete;
                        inFlight.erase(index);
                        ++delivering;
                        sync.Changed.notify_all();
                        break;
                    }
                    piece = std::move(block.Pieces.front());
                    block.Pieces.pop_front();
                }
                if (!Cancelled.load())
                    sink(*piece);
                std::lock_guard<std::mutex> lock(sync.Mutex);
                Block& block = inFlight[index];
                block.Bytes -= pieceBytes;
                buffered -= pieceBytes;
                if (spare.size() < MaxSparePieces)
                    spare.push_back(std::move(piece));
                sync.Changed.notify_all();
            }
        }
        return complete;
    };
    return RunWithWorkers(sync, threads, work, deliver) && !Cancelled.load();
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
