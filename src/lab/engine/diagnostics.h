#pragma once

// Whether beads' tracks look like one population in pure diffusion, each test against what the
// program's own estimates give for such a population: the MSD's exponent, the displacements'
// kurtosis and the spread of the tracks' D. Lengths in µm, times in s, D in µm²/s.

#include "lab/engine/track_steps.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace altavan {

// Each test fails at this level: 1 in 100 sets of pure diffusion fails one, about 3 in 100 any of
// the three.
constexpr double DiagnosticLevel = 0.01;

// The lags of the MSD's exponent: 1 … DiagnosticLags.
constexpr int64_t DiagnosticLags = 10;

// The sets the per-track test and the kurtosis's range are simulated from.
constexpr int DiagnosticSets = 200;

// α, c and A of MSD(n) = c + A·n^α (c the localisation's and the blur's offset) fitted by weighted
// least squares to the MSD at lags n = 1, 2, …, each weighted by the inverse of its variance for
// independent pairs, n/(pairs·MSD²); α within [0.05, 3]. The first DiagnosticLags lags at most;
// NaN with fewer than three.
struct PowerLaw {
    double Alpha;
    double Offset;
    double Scale;
};
PowerLaw FitPowerLaw(const std::vector<double>& msd, const std::vector<double>& pairs);

// The excess kurtosis m₄/m₂² − 3 of the values about their mean (NaN for fewer than four).
double ExcessKurtosis(const std::vector<double>& values);

// The Anderson–Darling statistic of values in (0, 1) against the uniform distribution.
double AndersonDarling(std::vector<double> uniforms);

// The three diagnostics of the tracks `used` (indices with weight in `cve`), their pieces after
// the drift's subtraction with its factors, the primary estimate and the displacements'
// components. The per-track D and the kurtosis are held against DiagnosticSets sets simulated
// from the primary D and σ² (σ² clipped at 0) with the blur, each piece at its own frames and
// length as Gaussian steps of the estimator's covariance, its drift subtracted as the tracks'
// was; seeded by `seed`. α's interval from `replicates` resamplings of the tracks.
DiffusionDiagnostics DiagnoseDiffusion(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                       bool driftRemoved, const std::vector<WeightedSums>& cve,
                                       const std::vector<std::size_t>& used, const DiffusionEstimate& primary,
                                       const std::vector<double>& components, double frameIntervalS, double blur,
                                       uint64_t seed, int replicates);

// Whether a diagnostic fails at DiagnosticLevel: α's interval without 1, the kurtosis beyond the
// simulated range, the per-track p-value below the level. False where the figure is missing.
bool AlphaFails(const DiffusionDiagnostics& diagnostics);
bool KurtosisFails(const DiffusionDiagnostics& diagnostics);
bool PerTrackFails(const DiffusionDiagnostics& diagnostics);

} // namespace altavan
