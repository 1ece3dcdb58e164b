#pragma once

#include "lab/engine/normal.h"
#include "lab/engine/workers.h"
#include "sim/model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace altavan {

// The size of an experiment when none is asked for.
constexpr int64_t DefaultParticles = 100;
constexpr int64_t DefaultMoves = 1000;

// The walk the particles of an experiment follow.
enum class WalkModel {
    // The main program's walk: every step about √(6Dt) long, rounded to whole pixels, in the plane.
    Program,
    // Planar Brownian motion, what a microscope sees: each move's x and y displacements Gaussian
    // with variance 2Dt.
    Brownian,
};

// What an experiment of the lab program runs: many particles on the main program's model or on
// the Brownian one.
struct ExperimentSettings {
    // The five parameters, as the main program reads them from its boxes.
    Parameters Params;
    // Number of particles and of moves per particle.
    int64_t Particles = DefaultParticles;
    int64_t Moves = DefaultMoves;
    // The experiment's seed; each particle's re-seeds come from a stream derived from it.
    uint64_t Seed = 0;
    // With walls the particles move in the program's 300 x 300 field; without, on an unbounded plane.
    bool Walls = true;
    // Worker threads; 0 takes every core. The results never depend on it.
    int Threads = 0;
    // The walk.
    WalkModel Model = WalkModel::Program;
    // What a camera adds to the Brownian walk's recorded positions (the walk keeps the true
    // path): Gaussian localisation noise of this standard deviation per axis, in µm, and motion
    // blur, each position the mean of the path over an exposure of this many seconds ending at
    // its frame (0 .. the interval; none with walls). Zero: none.
    double LocalisationErrorUm = 0;
    double ExposureSeconds = 0;
};

// A piece of one particle's path: its positions at frames FirstFrame .. FirstFrame + Step.size()
// (frame 0 is the field's centre; a later piece starts with the previous piece's last frame) and
// the step of each move between them, in pixels. A whole path is the piece from frame 0.
struct ParticlePath {
    int64_t Particle = 0;
    int64_t FirstFrame = 0;
    std::vector<double> X;
    std::vector<double> Y;
    // For move FirstFrame + i (it leads from frame FirstFrame + i to the next): in the program's
    // walk the step length of a new direction, or NaN for the replay of the mirrored step after
    // a wall; in the Brownian walk the distance between the two positions.
    std::vector<double> Step;
};

// The diffusion coefficient D = kT / (6πηa) of the Stokes–Einstein law at the parameters, in m²/s.
double ModelDiffusion(const Parameters& params);

// The standard deviation of a Brownian move's displacement along one axis, √(2Dt) with
// D = kT / (6πηa), in pixels of the parameters' scale; in double precision.
double BrownianDeviationPx(const Parameters& params);

// MirrorBetween for a move that crossed the square more than once.
double FoldBetween(double x, double low, double high);

// Where a wall at `low` and one at `high` put a position that a move took to `x`, as mirrors
// would: reflected at each wall it crossed, however many times (low < high). One crossing, the
// common case, takes a minimum and a maximum and no branch that could be mispredicted.
inline double MirrorBetween(double x, double low, double high)
{
    const double belowHigh = std::min(x, 2 * high - x);
    const double mirrored = std::max(belowHigh, 2 * low - belowHigh);
    return mirrored <= high ? mirrored : FoldBetween(x, low, high);
}

// Runs an experiment on all cores, in bounded memory: particles are walked in blocks, and their
// paths handed to the caller in pieces of at most PieceMoves moves, in particle order and then
// frame order, whatever the number of threads.
class Experiment {
public:
    // The most moves a piece of a path holds.
    static constexpr int64_t PieceMoves = 1 << 14;

    // Takes the settings; raises the model's floating-point errors for parameters it cannot use,
    // and std::invalid_argument for a negative number of particles or moves, or a camera's
    // noise or exposure out of its range or without the Brownian walk.
    explicit Experiment(const ExperimentSettings& settings);

    // Walks every particle and calls `sink` with each piece of its path, in order, on the calling
    // thread. Returns false when cancelled (the pieces handed over so far are complete); raises
    // ThreadStartError when the system will not start a worker.
    bool Run(const std::function<void(const ParticlePath&)>& sink);
    // Asks a run in progress, from any thread, to stop; it returns within 0.1 s. A cancelled
    // experiment stays cancelled: a later Run returns false at once.
    void Cancel();
    // Moves walked so far (any thread may read it while Run goes on) and in all.
    int64_t MovesDone() const;
    int64_t MovesTotal() const;

private:
    struct Walker;
    struct Block;

    // Sizes `piece` for the walker's next moves, sets its first frame and gives the moves.
    int64_t StartPiece(const Walker& walker, ParticlePath& piece) const;
    // Calls `move` for moves 0 .. moves − 1, counting them and looking at the cancel flag every
    // so often; false when cancelled.
    template <typename Move>
    bool WalkMoves(int64_t moves, Move move);
    // Walks the next piece of a particle's path into `piece`; false when cancelled before its
    // last move.
    template <bool Walls>
    bool WalkPiece(Walker& walker, ParticlePath& piece);
    template <bool Walls, bool Camera>
    bool WalkBrownianPiece(Walker& walker, ParticlePath& piece);
    bool WalkNextPiece(Walker& walker, ParticlePath& piece);
    // The run on the calling thread alone, and with worker threads.
    bool RunHere(const std::function<void(const ParticlePath&)>& sink);
    bool RunWorkers(const std::function<void(const ParticlePath&)>& sink, int threads);
    // The first particle of block `index` and how many it holds.
    int64_t BlockFirst(int64_t index) const;
    int64_t BlockCount(int64_t index) const;

    ExperimentSettings Settings;
    // The model of the main program's walk, fixed for the experiment.
    double PixelRadius = 0;
    int32_t StepLow = 0;
    uint32_t StepSpan = 0;
    // cos and sin of the stored angle of each whole degree, in extended precision.
    std::array<long double, 360> CosTable{};
    std::array<long double, 360> SinTable{};
    // Each length's step per second of interval, as the walk divides it.
    long double Interval = 0;
    // The wall tests: the rounded limits and where a particle is set down.
    int64_t RightLimit = 0;
    int64_t LeftLimit = 0;
    double RightSetDown = 0;
    // The Brownian walk's deviation per axis and the square its centre keeps to, in pixels; an
    // empty square (a particle wider than half the field) keeps it at the centre.
    double BrownianDeviation = 0;
    double SquareLow = 0;
    double SquareHigh = 0;
    // With a camera: the deviations per axis of the true path from one exposure's end to the
    // next one's start and over an exposure, and of the localisation noise, in pixels.
    bool HasCamera = false;
    double GapDeviation = 0;
    double ExposureDeviation = 0;
    double NoiseDeviation = 0;
    // Particles per block: enough to keep the workers busy, few enough to bound the memory.
    int64_t BlockParticles = 1;
    std::atomic<bool> Cancelled{false};
    std::atomic<int64_t> Done{0};
};

} // namespace altavan
