#pragma once

#include "lab/engine/experiment.h"
#include "sim/model.h"

#include <cstdint>
#include <map>
#include <vector>

namespace altavan {

// One lag of the mean squared displacement.
struct MsdPoint {
    // The lag n·t in seconds.
    double LagSeconds = 0;
    // Ensemble average over the particles of |r(n) − r(0)|², in µm².
    double MeanSquareUm2 = 0;
    // The model's line: the model's ⟨L²⟩ times n, in µm².
    double ModelUm2 = 0;
    // Particles averaged.
    int64_t Particles = 0;
};

// One bin of the Brownian model's move lengths: [LowUm, HighUm), the last one open (HighUm
// infinite), each as likely as the others under the model.
struct LengthBin {
    double LowUm = 0;
    double HighUm = 0;
    int64_t Observed = 0;
};

// Bins of equal probability the Brownian model's move lengths are counted in.
constexpr int RayleighBins = 10;

// The figures of an experiment or of a saved table. Lengths in µm, D in m²/s, k in J/K.
struct Summary {
    // The walk the figures come from (a table's are the program's).
    WalkModel Model = WalkModel::Program;
    // Recorded step lengths (new directions only; every move in the Brownian model).
    int64_t Count = 0;
    // ⟨L²⟩ in µm² (⟨Δr²⟩ of the moves in the Brownian model).
    double MeanSquareStepUm2 = 0;
    // D̂ = ⟨L²⟩ / (6t) in the program's model, ⟨Δr²⟩ / (4t) in the Brownian one, in m²/s.
    double Diffusion = 0;
    // k̂ = 6π·η·a·D̂ / T (π·η·a·⟨L²⟩ / (T·t) in the program's model), its standard error and 95 %
    // confidence interval.
    double Boltzmann = 0;
    double BoltzmannError = 0;
    double BoltzmannLow = 0;
    double BoltzmannHigh = 0;
    // N̂_A = R / k̂.
    double Avogadro = 0;
    // (k̂ − 1.38e-23) / standard error.
    double DeviationInErrors = 0;
    // (k̂ − the model's own k) / standard error: what the interval is expected to cover.
    double DeviationFromModelInErrors = 0;
    // The model's own expectation: ⟨L²⟩ of the eight equally likely lengths
    // Round(MeanStep) − 4 … Round(MeanStep) + 3 pixels and the k it gives; in the Brownian model
    // ⟨Δr²⟩ = 4Dt and the program's k.
    double ModelMeanSquareStepUm2 = 0;
    double ModelBoltzmann = 0;
    // χ² of the step-length counts against eight equal shares (of the Brownian model's bins
    // against equal shares), its degrees of freedom and p-value (NaN where it does not apply, as
    // for a table of truncated values).
    double ChiSquare = 0;
    int ChiSquareDegrees = 0;
    double ChiSquareP = 0;
    // Counts of each step length in pixels (the program's model).
    std::map<int64_t, int64_t> StepCounts;
    // The Brownian model's move lengths in RayleighBins bins; empty for the program's.
    std::vector<LengthBin> LengthBins;
    // Mean squared displacement at the kept lags (every lag up to EveryMsdLag, then spaced
    // logarithmically; empty for a table).
    std::vector<MsdPoint> Msd;
    // With walls, the level of positions spread evenly over the square the particle's centre can
    // reach, seen from the field's centre (s²/6 with s = 300 − 2·radius px), in µm²; NaN without.
    double PlateauUm2 = 0;
    // The number of kept lags (from 1) the slope is fitted over, and the longest of them in
    // seconds (NaN without one); fewer than two leave no estimate from the slope.
    int64_t SlopeLags = 0;
    double SlopeMaxLagSeconds = 0;
    // D̂ from the MSD's slope over those lags, its standard error from the spread over the
    // particles and its 95 % confidence interval; NaN where there is no estimate.
    double DiffusionFromSlope = 0;
    double DiffusionFromSlopeError = 0;
    double DiffusionFromSlopeLow = 0;
    double DiffusionFromSlopeHigh = 0;
};

// The two-sided 95 % quantile t(0,975; ν) of Student's distribution with ν = `degrees`
// degrees of freedom; NaN below one.
double StudentQuantile95(int64_t degrees);

// The lengths a new direction can take, as the walk's range draw gives them: `Span` whole
// numbers of pixels from `Low` (one number when the bounds are equal).
struct StepRange {
    int64_t Low = 0;
    int64_t Span = 0;
};
// The range at the parameters; raises the model's floating-point errors.
StepRange StepLengthRange(const Parameters& params);

// The lags whose mean squared displacement is kept for `moves` moves: every one up to
// EveryMsdLag, then about a hundred per decade, the last lag always among them.
constexpr int64_t EveryMsdLag = 10000;
std::vector<int64_t> MsdLags(int64_t moves);

// Collects the figures of an experiment, piece by piece, in memory that does not grow with the
// moves beyond the kept lags.
class Statistics {
public:
    // For particles walked by `model` with `params`, `moves` moves each, within the walls or not;
    // a scale of 0 raises ZeroDivideError.
    Statistics(const Parameters& params, int64_t moves, WalkModel model, bool walls);
    // Adds a piece of a particle's path; pieces come in particle order and, for each, in frame
    // order from frame 0. A piece beyond `moves` or with unequal columns raises
    // std::invalid_argument.
    void Add(const ParticlePath& path);
    // The figures of everything added.
    Summary Result() const;

    // The figures of step lengths read from a saved table (µm, as the table shows them), for
    // the parameters given: no MSD, no length counts and no χ² (the table's values are truncated
    // to hundredths).
    static Summary OfTable(const Parameters& params, const std::vector<double>& stepsUm);

private:
    // The walls' plateau level in µm².
    long double PlateauUm2() const;
    // Folds the slope of the particle being added into a running mean and sum of squares.
    void FinishParticle(int64_t& particles, long double& mean, long double& squares) const;

    Parameters Params;
    int64_t Moves = 0;
    WalkModel Model = WalkModel::Program;
    bool Walls = true;
    // The model's ⟨L²⟩ in µm²: the MSD model line's rise per move.
    long double ModelSquareUm2 = 0;
    // The lengths a new direction can take: StepLow, StepLow + 1, ... (StepSpan of them).
    int64_t StepLow = 0;
    int64_t StepSpan = 0;
    // Counts of the lengths StepLow + i, and of any other length.
    std::vector<int64_t> Counts;
    std::map<int64_t, int64_t> OtherCounts;
    // The Brownian model's moves: their number, Σ(Δr² − shift) and Σ(Δr² − shift)² in px² (the
    // shift, the model's ⟨Δr²⟩, keeps the sums from cancelling), the squared inner bin edges in
    // px² and the counts of the bins.
    int64_t MoveCount = 0;
    long double MoveShift = 0;
    long double MoveSum = 0;
    long double MoveSquares = 0;
    std::vector<double> BinEdges2;
    std::vector<int64_t> BinCounts;
    // The kept lags, and Σ over the particles of |r(n) − r(0)|² in px² at each.
    std::vector<int64_t> Lags;
    std::vector<long double> SquareSums;
    int64_t Particles = 0;
    // Frame 0 of the particle being added.
    long double StartX = 0;
    long double StartY = 0;
    // The slope is fitted over Lags[1 … SlopeCount]; Σ τ² over them in s².
    int64_t SlopeCount = 0;
    long double SlopeNorm = 0;
    // Σ τ·|r(n) − r(0)|² over the slope's lags of the particle being added (px²·s), and the
    // running mean and sum of squared deviations of the finished particles' slopes (px²/s).
    long double ParticleMoment = 0;
    int64_t SlopeParticles = 0;
    long double SlopeMean = 0;
    long double SlopeSquares = 0;
};

} // namespace altavan
