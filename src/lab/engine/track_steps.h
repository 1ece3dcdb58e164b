#pragma once

// The steps of the estimates from tracks, each a function of what the steps before it give and of
// nothing else; AnalyseTracks (tracks.h) composes them, and a new estimator joins as a further
// step. Lengths in µm, times in s, D in µm²/s.

#include "lab/engine/track_types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace altavan {

// The blur coefficient R of continuous illumination for t_E within Δt.
double BlurCoefficient(double exposureS, double frameIntervalS);

// Michalet's optimal number of MSD lags for D at the reduced localisation error
// x = σ² / (DΔt): ⌊2 + 2.3·x^0.52⌋, at least 2.
int64_t OptimalFitLags(double reducedError);

// Positions per track: fewest, most and mean (0 without tracks).
struct TrackLengths {
    int64_t Shortest = 0;
    int64_t Longest = 0;
    double Mean = 0;
};
TrackLengths LengthsOf(const std::vector<Track>& tracks);

// A run of consecutive frames of one track, as displacements from its first position.
struct TrackPiece {
    // The track's index among those given.
    std::size_t Track = 0;
    // The frame of the first position; displacement k goes from FirstFrame + k to the next.
    int64_t FirstFrame = 0;
    std::vector<double> Dx;
    std::vector<double> Dy;
};

// The tracks cut at their gaps, in track and frame order: only displacements between consecutive
// frames count, and a piece without any is left out.
std::vector<TrackPiece> SplitIntoPieces(const std::vector<Track>& tracks);

// The displacements of all the pieces.
int64_t DisplacementCount(const std::vector<TrackPiece>& pieces);

// What the displacements of every bead from frame f to f + 1 share, keyed by f: their sums and
// number, and the pieces with displacements from f and from f + 1 both.
struct FrameStep {
    double SumX = 0;
    double SumY = 0;
    int64_t Count = 0;
    int64_t Continuing = 0;
};
using FrameSteps = std::map<int64_t, FrameStep>;
FrameSteps EnsembleSteps(const std::vector<TrackPiece>& pieces);

// The drift over the recording: the sum over the frames of the ensemble's mean displacement.
struct EnsembleDrift {
    double XUm = 0;
    double YUm = 0;
};
EnsembleDrift DriftOver(const FrameSteps& steps);

// The pieces with the ensemble's mean displacement of each frame taken from each displacement.
std::vector<TrackPiece> SubtractDrift(std::vector<TrackPiece> pieces, const FrameSteps& steps);

// What subtracting the mean of N displacements leaves of the variance of a displacement from
// frame f, (N − 1)/N, and of the covariance of a bead's displacements from f and f + 1,
// 1 − 1/N_f − 1/N_{f+1} + M/(N_f·N_{f+1}) (M beads in both); 1 and 1 where the drift stays.
// Each term of an estimator is divided by its factor, so the estimators stay unbiased. Keeps a
// reference to `steps`.
class DriftFactors {
public:
    DriftFactors(const FrameSteps& steps, bool removed);
    double Variance(int64_t frame) const;
    double Covariance(int64_t frame) const;

private:
    const FrameSteps* Steps;
    bool Removed;
};

// Each component of every displacement whose variance factor leaves something to estimate from,
// x then y, in piece order: for a histogram.
std::vector<double> DisplacementComponents(const std::vector<TrackPiece>& pieces, const DriftFactors& factors);

// The mean variance factor over those displacements, for the variance they are predicted to have.
double MeanVarianceFactor(const std::vector<TrackPiece>& pieces, const DriftFactors& factors);

// D and the localisation error's square σ² (which may come out below zero).
struct DiffusionEstimate {
    double Diffusion = 0;
    double ErrorSquare = 0;
};

// The covariance-based estimator on one piece: per axis D̂ = ⟨Δx²⟩/(2Δt) + ⟨ΔxₙΔxₙ₊₁⟩/Δt and
// σ̂² = R⟨Δx²⟩ + (2R − 1)⟨ΔxₙΔxₙ₊₁⟩, both axes averaged, each term divided by its drift factor;
// nothing when the piece has no square or no product whose factor counts.
std::optional<DiffusionEstimate> PieceCve(const TrackPiece& piece, const DriftFactors& factors,
                                          double frameIntervalS, double blur);

// Σ w·D̂, Σ w·σ̂² and Σ w over pieces, w being a piece's displacements.
struct WeightedSums {
    double Diffusion = 0;
    double Square = 0;
    double Weight = 0;
    // The weighted means.
    DiffusionEstimate Mean() const;
};

// Per track (by index, `trackCount` of them), the sums of its pieces' covariance-based estimates.
std::vector<WeightedSums> CveByTrack(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                     std::size_t trackCount, double frameIntervalS, double blur);

// The tracks with some weight, in order: those an estimate is made of.
std::vector<std::size_t> WeightedTracks(const std::vector<WeightedSums>& byTrack);

// The sums of `tracks`, added in their order.
WeightedSums SumOver(const std::vector<WeightedSums>& byTrack, const std::vector<std::size_t>& tracks);

// The lower tail P(χ² ≤ x) of chi-square with `degrees` > 0 degrees of freedom, whole or not.
double ChiSquareLowerTail(double degrees, double x);

// Beads stuck to the glass and tracks too short to tell: the rule that leaves them out. A track
// with fewer displacements between neighbouring frames than this cannot be told from a bead
// that does not move (its χ² below has too few degrees of freedom), so it is left out as short.
constexpr int64_t MinTestedSteps = 5;
// A track is stuck when a moving bead of the ensemble gives steps as small as its own with a
// probability below this.
constexpr double StuckTail = 1e-6;

// A track's displacements between neighbouring frames for the rule: the sum of their squared
// components and of the products of neighbouring ones (each divided by its drift factor), their
// number and the pairs of neighbouring ones.
struct TrackSquares {
    double Squares = 0;
    double Products = 0;
    int64_t Steps = 0;
    int64_t Pairs = 0;
};

// Per track (by index, `trackCount` of them), its pieces' squares.
std::vector<TrackSquares> SquaresByTrack(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                         std::size_t trackCount);

// Whether a track's steps are far too small for components of variance v whose neighbours
// correlate by ρ (clipped to ±1/2): its sum S of squared components is taken for a·χ²_k with the
// mean and variance S has, k = 2n²/(n + 2pρ²) and a = v(n + 2pρ²)/n for n steps and p pairs, and
// the track is stuck when P(χ²_k ≤ S/a) < StuckTail.
bool StepsFarTooSmall(const TrackSquares& track, double variance, double correlation);

// What a track's steps are held against: the variance and correlation of the components of all
// the tracks not left out (found again until the stuck ones stay the same), or those of the
// median track among those not short (robust to a few tracks of false links, whose large steps
// would make every real bead look stuck).
enum class StepsReference { Ensemble, MedianTrack };

// The tracks the rule leaves out, by index: the short ones, and the stuck ones against the
// reference.
struct LeftOutTracks {
    std::vector<bool> Short;
    std::vector<bool> Stuck;
    int64_t ShortCount = 0;
    int64_t StuckCount = 0;
    // Whether a track is left out.
    bool Out(std::size_t track) const { return Short[track] || Stuck[track]; }
};
LeftOutTracks FindLeftOut(const std::vector<TrackSquares>& tracks,
                          StepsReference reference = StepsReference::Ensemble);

// Michalet's optimal number of lags at the reduced error σ²/(DΔt) of `prior` (σ² clipped at 0).
int64_t FitLagsFor(const DiffusionEstimate& prior, double frameIntervalS);

// The line a + b·n through a piece's time-averaged MSD at lags n, in µm².
struct MsdLine {
    double Intercept = 0;
    double Slope = 0;
};

// The weighted least-squares line through one piece's MSD at lags 1 … min(lags, K), K its
// displacements, each square divided by the mean variance factor of its frames; each point
// weighted by the inverse of its variance ρ(n)²(2n² + 1)/(3n(K − n + 1)), ρ(n) the line `prior`
// predicts. Nothing with fewer than two lags or an undetermined line.
std::optional<MsdLine> PieceMsdLine(const TrackPiece& piece, const DriftFactors& factors, int64_t lags,
                                    const DiffusionEstimate& prior, double frameIntervalS, double blur);

// A piece's squared displacements at lags 1 … min(lags, K), each divided by the mean variance
// factor of its frames as in EnsembleMsd: their sum and number at each lag.
std::vector<std::pair<double, int64_t>> PieceSquaresByLag(const TrackPiece& piece, const DriftFactors& factors,
                                                          int64_t lags);

// Per track, the sums of its pieces' lines as D̂ = b/(4Δt) and σ̂² = (a + 2Rb)/4.
std::vector<WeightedSums> MsdFitByTrack(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                        int64_t lags, const DiffusionEstimate& prior, std::size_t trackCount,
                                        double frameIntervalS, double blur);

// One resampling of the tracks with replacement: a track's pieces and displacements stay together.
struct BootstrapReplicate {
    // The covariance-based estimate of the tracks drawn, and the MSD fit's D (NaN when no track
    // drawn has a fit).
    double Diffusion = 0;
    double ErrorSquare = 0;
    double FitDiffusion = 0;
};

// `replicates` resamplings of `tracks` (indices into the per-track sums) from `seed`.
std::vector<BootstrapReplicate> BootstrapTracks(const std::vector<WeightedSums>& cve,
                                                const std::vector<WeightedSums>& fit,
                                                const std::vector<std::size_t>& tracks, uint64_t seed,
                                                int replicates);

// An index below `size`, every one equally likely: the bootstrap's draw of a track.
std::size_t DrawIndex(std::mt19937_64& random, std::size_t size);

// The 95 % percentile interval of the finite values (linear between order statistics), into
// `estimate`'s bounds; NaN bounds without any.
void SetInterval95(Estimate& estimate, std::vector<double> values);

// Below this many tracks the bootstrap over them cannot be trusted (with two over the same frames
// every replicate is the same after the drift's subtraction): D's interval comes from the steps.
constexpr int64_t FewTracksForBootstrap = 10;

// What the percentile bootstrap over n tracks misses, √(n/(n − 1))·t(0,975; n − 1)/z(0,975): its
// intervals are widened about the estimate by this.
double BootstrapWidening(int64_t tracks);

// `estimate`'s bounds moved away from its value by `factor`.
void Widen(Estimate& estimate, double factor);

// The components of the displacements left to estimate from: each axis of each displacement whose
// variance factor counts, less the two per frame the drift's subtraction takes.
int64_t FreeComponents(const std::vector<TrackPiece>& pieces, const DriftFactors& factors, bool driftRemoved);

// The standard error of the covariance-based D̂ from the steps alone (pure diffusion with
// localisation noise, N free components): D·√((6 + 4ε + 2ε²)/N + 4(1 + ε)²/N²), ε = σ²/(DΔt) − 2R,
// at the estimate; NaN for D̂ ≤ 0 or no components.
double StepsStandardError(const DiffusionEstimate& estimate, int64_t components, double frameIntervalS, double blur);

// D's draws for k's interval: the replicates' D moved away from `diffusion` by `widening`, or,
// without replicates, `count` normal draws about it with `standardError` from `seed`.
std::vector<double> DiffusionDraws(double diffusion, const std::vector<BootstrapReplicate>& replicates,
                                   double widening, double standardError, uint64_t seed, int count);

// k̂ = 6πηaD̂/T and N̂_A = R/k̂ (NaN without T, η and a, or for D̂ ≤ 0), with their intervals from
// D's draws, each with T, a and η drawn uniformly within their tolerances (η following T for
// water) from `seed`; k's lower bound NaN where `diffusion`'s is not above 0 (N_A unbounded above
// then). The budget's shares besides the analysis's: statistics from D's interval, each tolerance
// its own half-width.
struct StokesEinsteinFigures {
    Estimate Boltzmann;
    Estimate Avogadro;
    double ViscosityPaS = 0;
    UncertaintyBudget Budget;
};
StokesEinsteinFigures StokesEinsteinEstimates(const TrackSettings& settings, const Estimate& diffusion,
                                              const std::vector<double>& draws, uint64_t seed);

// The ensemble MSD at every lag to 100, then about twenty a decade up to the longest piece: every
// pair of positions a lag apart within a piece, each square divided by the mean variance factor of
// its frames; lags without a pair left out, the fit's columns left at 0.
std::vector<TrackMsdPoint> EnsembleMsd(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                       double frameIntervalS);

// The points with the line 4Dτ + 4σ² − 8RDΔt at D's value and bounds.
std::vector<TrackMsdPoint> WithFitLine(std::vector<TrackMsdPoint> points, const Estimate& diffusion,
                                       double errorSquare, double frameIntervalS, double blur);

} // namespace altavan
