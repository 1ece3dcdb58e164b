#pragma once

// The data of beads' tracks and what the estimates give, shared by the estimate's steps
// (track_steps.h) and its public surface (tracks.h).

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace altavan {

// One position of a bead: its frame and where it was, in micrometres.
struct TrackPoint {
    int64_t Frame = 0;
    double XUm = 0;
    double YUm = 0;
};

// One bead's track as a tracker gives it: positions in frame order, each frame once; a frame
// missing between two positions is a gap.
struct Track {
    std::string Id;
    std::vector<TrackPoint> Points;
};

// How the tracks were recorded and what the answer needs.
struct TrackSettings {
    // Δt between frames and the exposure t_E within it, in seconds (continuous illumination).
    double FrameIntervalS = 0;
    double ExposureS = 0;
    // Whether the exposure was given: without it the localisation error is given for both limits,
    // instantaneous frames and exposure over the whole frame (ExposureS is then Δt).
    bool ExposureKnown = true;
    // Whether the ensemble's mean displacement per frame is subtracted.
    bool RemoveDrift = true;
    // Whether the tracks of stuck beads and the short ones are left out of the estimates
    // (FindLeftOut in track_steps.h).
    bool LeaveOutStuck = true;
    // The bootstrap's seed and number of resamplings.
    uint64_t Seed = 1;
    int Replicates = 2000;
    // T in K, η in Pa·s, the beads' radius a and its tolerance ± in µm for k = 6πηaD/T; NaN
    // where not given, and then no k.
    double TemperatureK = std::numeric_limits<double>::quiet_NaN();
    double ViscosityPaS = std::numeric_limits<double>::quiet_NaN();
    double RadiusUm = std::numeric_limits<double>::quiet_NaN();
    double RadiusToleranceUm = 0;
    // The tolerances ± of T (K) and η (Pa·s), each drawn uniformly within into k's interval; with
    // ViscosityOfWater η is water's at T (physics::WaterViscosity) and follows each T drawn.
    double TemperatureToleranceK = 0;
    double ViscosityTolerancePaS = 0;
    bool ViscosityOfWater = false;
    // Whether the diagnostics of DiagnoseDiffusion (diagnostics.h) are made: not for the analysis
    // choices' re-estimates, which need only D.
    bool Diagnose = true;
};

// An estimate with its 95 % interval (NaN bounds where there is none).
struct Estimate {
    double Value = std::numeric_limits<double>::quiet_NaN();
    double Low = std::numeric_limits<double>::quiet_NaN();
    double High = std::numeric_limits<double>::quiet_NaN();
};

// Where D's interval comes from: the bootstrap over whole tracks (widened for the few of them), or,
// below FewTracksForBootstrap tracks, the steps (the estimator's variance).
enum class IntervalSource { None, Bootstrap, Steps };

// Each source's share of k's uncertainty: the relative half-width of its 95 % interval from that
// source alone (0 for a tolerance not given; NaN where it does not apply or is not yet known).
struct UncertaintyBudget {
    double Statistics = std::numeric_limits<double>::quiet_NaN();
    double Temperature = 0;
    double Radius = 0;
    // NaN with water's viscosity: it comes through T.
    double Viscosity = 0;
    // Left for the spread between analysis choices.
    double Analysis = std::numeric_limits<double>::quiet_NaN();
};

// One lag of the ensemble mean squared displacement.
struct TrackMsdPoint {
    int64_t Lag = 0;
    double LagSeconds = 0;
    // Mean of |r(t + τ) − r(t)|² over every pair of positions τ apart in one piece of a track,
    // corrected for the drift's subtraction, in µm²; the pairs and the tracks they come from.
    double MeanSquareUm2 = 0;
    int64_t Pairs = 0;
    int64_t Tracks = 0;
    // The fitted line 4Dτ + 4σ² − 8RDΔt and its band from D's interval, in µm².
    double FitUm2 = 0;
    double FitLowUm2 = 0;
    double FitHighUm2 = 0;
};

// Whether the tracks are one population of beads in pure diffusion (diagnostics.h), and how much
// the analysis choices of a recording move D. NaN where not found.
struct DiffusionDiagnostics {
    // The exponent α of MSD(n) = c + A·n^α over the first lags, with its 99 % bootstrap interval
    // over whole tracks (1 for pure diffusion).
    Estimate Alpha;
    // The displacements' components' excess kurtosis, and the 99 % range one diffusing population
    // gives for the same tracks (by simulation, about 0).
    double KurtosisExcess = std::numeric_limits<double>::quiet_NaN();
    double KurtosisLow = std::numeric_limits<double>::quiet_NaN();
    double KurtosisHigh = std::numeric_limits<double>::quiet_NaN();
    // The per-track D's distribution against the estimator's own at one D: the parametric
    // bootstrap's p-value and the number of simulated sets.
    double PerTrackP = std::numeric_limits<double>::quiet_NaN();
    int SimulatedSets = 0;
    // The covariance-based D of each track used, in µm²/s, for a histogram.
    std::vector<double> PerTrackDiffusion;
    // A recording's D re-estimated with the minimum mass and the minimum track length halved and
    // doubled: the lowest and highest, in µm²/s (NaN for tracks given as a file).
    double ChoicesLow = std::numeric_limits<double>::quiet_NaN();
    double ChoicesHigh = std::numeric_limits<double>::quiet_NaN();
};

// What the tracks give. Lengths in µm, D in µm²/s, k in J/K, N_A in 1/mol.
struct TrackFigures {
    int64_t Tracks = 0;
    // Pieces of tracks between gaps, and the tracks the estimates are made of: those that have at
    // least two displacements in a row and are not left out.
    int64_t Pieces = 0;
    int64_t UsedTracks = 0;
    // The tracks of stuck beads and the short ones (FindLeftOut), and whether they were left out
    // of the estimates: not when asked to keep them, nor when no track would be left.
    int64_t StuckTracks = 0;
    int64_t ShortTracks = 0;
    bool StuckLeftOut = false;
    // Positions per track: fewest, most, mean.
    int64_t ShortestTrack = 0;
    int64_t LongestTrack = 0;
    double MeanTrackLength = 0;
    // Displacements between consecutive frames (of every track, as Tracks, Pieces and the
    // lengths; the rest of the figures are of the tracks used).
    int64_t Displacements = 0;
    // The drift over the recording: the sum of the ensemble's mean displacements per frame.
    double DriftXUm = 0;
    double DriftYUm = 0;
    double DriftUm = 0;
    bool DriftRemoved = true;
    // R = t_E / (6Δt).
    double BlurCoefficient = 0;
    double FrameIntervalS = 0;
    // The covariance-based estimates, the primary ones.
    Estimate Diffusion;
    Estimate LocalisationError;
    // D̂ ≤ 0: no D, k or N_A can be, Diffusion, Boltzmann and Avogadro are NaN; the estimate as it
    // came out and the mean correlation of neighbouring components ⟨ΔxₙΔxₙ₊₁⟩/⟨Δx²⟩ (≤ −1/2 then).
    bool NoDiffusion = false;
    double RawDiffusion = std::numeric_limits<double>::quiet_NaN();
    double StepCorrelation = std::numeric_limits<double>::quiet_NaN();
    // Fewer tracks than the bootstrap needs, and where D's interval came from.
    bool FewTracks = false;
    IntervalSource DiffusionInterval = IntervalSource::None;
    // Without a known exposure: σ̂ at R = 0 and at R = 1/6 (NaN otherwise).
    double LocalisationErrorExposure0 = std::numeric_limits<double>::quiet_NaN();
    double LocalisationErrorExposureFrame = std::numeric_limits<double>::quiet_NaN();
    // The MSD fit over the first FitLags lags per piece (Michalet's optimum at the primary's
    // σ and D), and its σ.
    Estimate DiffusionMsdFit;
    double LocalisationErrorMsdFit = std::numeric_limits<double>::quiet_NaN();
    int64_t FitLags = 0;
    // k̂ = 6πηaD̂/T and N̂_A = R/k̂ (NaN without T, η and a); the tolerances of T, a and η are
    // inside their intervals. k's Low is NaN where D's is not above 0, and N_A's High then (no
    // bound above). η as used, and each source's share of k's uncertainty.
    Estimate Boltzmann;
    Estimate Avogadro;
    double ViscosityPaS = std::numeric_limits<double>::quiet_NaN();
    UncertaintyBudget Budget;
    std::vector<TrackMsdPoint> Msd;
    // Each component of every displacement after the drift's subtraction, in µm, for a histogram;
    // and the variance the primary estimate predicts for them, 2DΔt + 2σ² − 4RDΔt, in µm².
    std::vector<double> DisplacementComponentsUm;
    double PredictedComponentVarianceUm2 = 0;
    DiffusionDiagnostics Diagnostics;
};

} // namespace altavan
