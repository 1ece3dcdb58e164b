#include "lab/engine/tracks.h"

#include "lab/engine/diagnostics.h"
#include "lab/engine/statistics.h"
#include "lab/engine/track_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace altavan {

namespace {

// The estimates of the tracks used; the figures of the tracks as given are left to the caller.
TrackFigures Estimates(const std::vector<Track>& tracks, const TrackSettings& settings, double blur)
{
    const double dt = settings.FrameIntervalS;
    TrackFigures figures;
    figures.BlurCoefficient = blur;
    figures.FrameIntervalS = dt;
    figures.DriftRemoved = settings.RemoveDrift;

    // Pieces between gaps, and the drift their displacements share frame by frame.
    std::vector<TrackPiece> pieces = SplitIntoPieces(tracks);
    const FrameSteps steps = EnsembleSteps(pieces);
    const EnsembleDrift drift = DriftOver(steps);
    figures.DriftXUm = drift.XUm;
    figures.DriftYUm = drift.YUm;
    figures.DriftUm = std::hypot(drift.XUm, drift.YUm);
    if (settings.RemoveDrift) {
        pieces = SubtractDrift(std::move(pieces), steps);
    }
    const DriftFactors factors(steps, settings.RemoveDrift);

    // The covariance-based estimate, the primary one: per piece, weighted by its displacements.
    const std::vector<WeightedSums> cve = CveByTrack(pieces, factors, tracks.size(), dt, blur);
    const std::vector<std::size_t> used = WeightedTracks(cve);
    if (used.empty()) {
        throw std::invalid_argument("no track has two displacements in a row");
    }
    figures.UsedTracks = static_cast<int64_t>(used.size());
    const DiffusionEstimate primary = SumOver(cve, used).Mean();
    figures.Diffusion.Value = primary.Diffusion;
    figures.LocalisationError.Value = std::sqrt(std::max(0.0, primary.ErrorSquare));
    figures.DisplacementComponentsUm = DisplacementComponents(pieces, factors);
    figures.PredictedComponentVarianceUm2 =
        (2 * primary.Diffusion * dt + 2 * primary.ErrorSquare - 4 * blur * primary.Diffusion * dt) *
        MeanVarianceFactor(pieces, factors);

    // The MSD fit per piece over Michalet's optimal lags at the primary estimate.
    figures.FitLags = FitLagsFor(primary, dt);
    const std::vector<WeightedSums> fit =
        MsdFitByTrack(pieces, factors, figures.FitLags, primary, tracks.size(), dt, blur);
    const WeightedSums fitSums = SumOver(fit, used);
    double fitSquare = std::numeric_limits<double>::quiet_NaN();
    if (fitSums.Weight > 0) {
        const DiffusionEstimate fitted = fitSums.Mean();
        figures.DiffusionMsdFit.Value = fitted.Diffusion;
        fitSquare = fitted.ErrorSquare;
        figures.LocalisationErrorMsdFit = std::sqrt(std::max(0.0, fitSquare));
    }

    // Without the exposure, σ̂ at both its limits: σ̂²(R) = ⟨Δx²⟩/2 + (2R − 1)D̂Δt, so moving R moves
    // σ̂² by 2ΔR·D̂Δt.
    if (!settings.ExposureKnown) {
        const auto error = [&](double r) {
            return std::sqrt(std::max(0.0, primary.ErrorSquare + 2 * (r - blur) * primary.Diffusion * dt));
        };
        figures.LocalisationErrorExposure0 = error(0);
        figures.LocalisationErrorExposureFrame = error(1.0 / 6);
    }

    // The intervals from the bootstrap over whole tracks, when there are two to draw from, widened
    // for their number; D's from the steps below FewTracksForBootstrap tracks, or where the
    // replicates do not differ.
    const auto n = static_cast<int64_t>(used.size());
    figures.FewTracks = n < FewTracksForBootstrap;
    std::vector<BootstrapReplicate> replicates;
    double widening = 1;
    if (n >= 2) {
        replicates = BootstrapTracks(cve, fit, used, settings.Seed, settings.Replicates);
        std::vector<double> diffusions, errors, fits;
        for (const BootstrapReplicate& replicate : replicates) {
            diffusions.push_back(replicate.Diffusion);
            errors.push_back(std::sqrt(std::max(0.0, replicate.ErrorSquare)));
            fits.push_back(replicate.FitDiffusion);
        }
        widening = BootstrapWidening(n);
        SetInterval95(figures.Diffusion, diffusions);
        SetInterval95(figures.LocalisationError, errors);
        SetInterval95(figures.DiffusionMsdFit, fits);
        Widen(figures.Diffusion, widening);
        Widen(figures.LocalisationError, widening);
        Widen(figures.DiffusionMsdFit, widening);
        figures.DiffusionInterval = IntervalSource::Bootstrap;
    }
    const double standardError = StepsStandardError(primary, FreeComponents(pieces, factors, settings.RemoveDrift), dt, blur);
    if (figures.FewTracks || !(figures.Diffusion.High > figures.Diffusion.Low)) {
        replicates.clear();
        const double t = StudentQuantile95(FreeComponents(pieces, factors, settings.RemoveDrift));
        figures.Diffusion.Low = primary.Diffusion - t * standardError;
        figures.Diffusion.High = primary.Diffusion + t * standardError;
        figures.DiffusionInterval = std::isfinite(standardError) ? IntervalSource::Steps : IntervalSource::None;
    }

    // D̂ ≤ 0 cannot be: neighbouring components then correlate by ρ ≤ −1/2, as noise alone or false
    // links do. No D, k or N_A; a bound ≤ 0 is no bound.
    figures.RawDiffusion = primary.Diffusion;
    const double meanSquare = 2 * (primary.ErrorSquare + (1 - 2 * blur) * primary.Diffusion * dt);
    figures.StepCorrelation = meanSquare > 0 ? (primary.Diffusion * dt - meanSquare / 2) / meanSquare : -1;
    figures.Msd = WithFitLine(EnsembleMsd(pieces, factors, dt), figures.DiffusionMsdFit, fitSquare, dt, blur);
    if (!(primary.Diffusion > 0)) {
        figures.NoDiffusion = true;
        figures.Diffusion = Estimate{};
    } else if (!(figures.Diffusion.Low > 0)) {
        figures.Diffusion.Low = std::numeric_limits<double>::quiet_NaN();
    }
    if (!(figures.DiffusionMsdFit.Value > 0)) {
        figures.DiffusionMsdFit = Estimate{};
    } else if (!(figures.DiffusionMsdFit.Low > 0)) {
        figures.DiffusionMsdFit.Low = std::numeric_limits<double>::quiet_NaN();
    }
    const StokesEinsteinFigures stokes = StokesEinsteinEstimates(
        settings, figures.Diffusion,
        DiffusionDraws(primary.Diffusion, replicates, widening, standardError, settings.Seed, settings.Replicates),
        settings.Seed);
    figures.Boltzmann = stokes.Boltzmann;
    figures.Avogadro = stokes.Avogadro;
    figures.ViscosityPaS = stokes.ViscosityPaS;
    figures.Budget = stokes.Budget;

    // Pure diffusion is asked of an estimate only.
    if (settings.Diagnose && !figures.NoDiffusion) {
        figures.Diagnostics = DiagnoseDiffusion(pieces, factors, settings.RemoveDrift, cve, used, primary,
                                                figures.DisplacementComponentsUm, dt, blur, settings.Seed,
                                                settings.Replicates);
    }
    return figures;
}

} // namespace

TrackFigures AnalyseTracks(const std::vector<Track>& tracks, const TrackSettings& settings)
{
    const double dt = settings.FrameIntervalS;
    if (!(dt > 0) || !(settings.ExposureS >= 0) || !(settings.ExposureS <= dt) || settings.Replicates < 1) {
        throw std::invalid_argument("frame interval, exposure or replicates out of range");
    }
    const double blur = BlurCoefficient(settings.ExposureS, dt);

    // The stuck beads and the short tracks, found among all the tracks with their drift taken away.
    std::vector<TrackPiece> pieces = SplitIntoPieces(tracks);
    const int64_t pieceCount = static_cast<int64_t>(pieces.size());
    const int64_t displacements = DisplacementCount(pieces);
    const FrameSteps steps = EnsembleSteps(pieces);
    if (settings.RemoveDrift) {
        pieces = SubtractDrift(std::move(pieces), steps);
    }
    const DriftFactors factors(steps, settings.RemoveDrift);
    const LeftOutTracks left = FindLeftOut(SquaresByTrack(pieces, factors, tracks.size()));
    const std::vector<WeightedSums> cve = CveByTrack(pieces, factors, tracks.size(), dt, blur);
    bool anyLeft = false;
    for (const std::size_t t : WeightedTracks(cve)) {
        anyLeft = anyLeft || !left.Out(t);
    }
    const bool leaveOut = settings.LeaveOutStuck && anyLeft;
    std::vector<Track> kept;
    const bool dropping = leaveOut && left.ShortCount + left.StuckCount > 0;
    if (dropping) {
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (!left.Out(t)) {
                kept.push_back(tracks[t]);
            }
        }
    }

    TrackFigures figures = Estimates(dropping ? kept : tracks, settings, blur);
    figures.Tracks = static_cast<int64_t>(tracks.size());
    const TrackLengths lengths = LengthsOf(tracks);
    figures.ShortestTrack = lengths.Shortest;
    figures.LongestTrack = lengths.Longest;
    figures.MeanTrackLength = lengths.Mean;
    figures.Pieces = pieceCount;
    figures.Displacements = displacements;
    figures.StuckTracks = left.StuckCount;
    figures.ShortTracks = left.ShortCount;
    figures.StuckLeftOut = leaveOut;
    return figures;
}

} // namespace altavan
