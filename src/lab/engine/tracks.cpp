#include "lab/engine/tracks.h"

#include "lab/engine/physics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>

namespace altavan {

namespace {

// A run of consecutive frames of one track, as displacements from its first position.
struct Piece {
    std::size_t Track = 0;
    // The frame of the first position; displacement k goes from FirstFrame + k to the next.
    int64_t FirstFrame = 0;
    std::vector<double> Dx;
    std::vector<double> Dy;
};

// What the displacements of every bead from frame f to f + 1 share.
struct FrameStep {
    double SumX = 0;
    double SumY = 0;
    int64_t Count = 0;
    // Pieces with displacements from f and from f + 1 both.
    int64_t Continuing = 0;
};

// Per track: Σ w·estimate and Σ w over its pieces, w being a piece's displacements.
struct TrackSums {
    double Diffusion = 0;
    double Square = 0;
    double Weight = 0;
    double FitDiffusion = 0;
    double FitSquare = 0;
    double FitWeight = 0;
};

// The quantile q of sorted values (linear between order statistics).
double Quantile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double position = q * double(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - double(below)) * (sorted[above] - sorted[below]);
}

// The 95 % percentile interval of bootstrap values.
void SetInterval(Estimate& estimate, std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    std::sort(values.begin(), values.end());
    estimate.Low = Quantile(values, 0.025);
    estimate.High = Quantile(values, 0.975);
}

// The lags of the ensemble MSD: every one to 100, then about twenty a decade up to `longest`.
std::vector<int64_t> EnsembleLags(int64_t longest)
{
    std::vector<int64_t> lags;
    for (int64_t lag = 1; lag <= std::min<int64_t>(longest, 100); ++lag) {
        lags.push_back(lag);
    }
    for (double next = 100 * std::pow(10.0, 0.05); lags.empty() || lags.back() < longest; next *= std::pow(10.0, 0.05)) {
        const int64_t lag = std::min<int64_t>(longest, static_cast<int64_t>(std::llround(next)));
        if (lag > lags.back()) {
            lags.push_back(lag);
        }
    }
    return lags;
}

// The weighted least-squares line y = a + b·n through the points; false when it is undetermined.
bool FitLine(const std::vector<double>& n, const std::vector<double>& y, const std::vector<double>& w, double& a,
             double& b)
{
    double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n.size(); ++i) {
        s += w[i];
        sx += w[i] * n[i];
        sy += w[i] * y[i];
        sxx += w[i] * n[i] * n[i];
        sxy += w[i] * n[i] * y[i];
    }
    const double determinant = s * sxx - sx * sx;
    if (!(determinant > 0)) {
        return false;
    }
    b = (s * sxy - sx * sy) / determinant;
    a = (sy - b * sx) / s;
    return true;
}

// A piece's positions rebuilt from its displacements, with prefix sums of their variance factors.
struct Rebuilt {
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Factors;
};

// The piece rebuilt, `variance` giving the factor of the displacement from a frame.
template <typename Factor>
Rebuilt Rebuild(const Piece& piece, Factor variance)
{
    Rebuilt out;
    out.X.assign(piece.Dx.size() + 1, 0);
    out.Y.assign(piece.Dx.size() + 1, 0);
    out.Factors.assign(piece.Dx.size() + 1, 0);
    for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
        out.X[k + 1] = out.X[k] + piece.Dx[k];
        out.Y[k + 1] = out.Y[k] + piece.Dy[k];
        out.Factors[k + 1] = out.Factors[k] + variance(piece.FirstFrame + static_cast<int64_t>(k));
    }
    return out;
}

// The squared displacements `lag` frames apart in a rebuilt piece, each divided by the mean
// variance factor of its frames (pairs whose factor is negligible left out): their sum and count.
std::pair<double, int64_t> SquaresAtLag(const Rebuilt& r, int64_t lag, double negligible)
{
    double total = 0;
    int64_t pairs = 0;
    const auto count = static_cast<int64_t>(r.X.size()) - 1;
    for (int64_t i = 0; i + lag <= count; ++i) {
        const double factor = (r.Factors[i + lag] - r.Factors[i]) / double(lag);
        if (factor > negligible) {
            const double dx = r.X[i + lag] - r.X[i];
            const double dy = r.Y[i + lag] - r.Y[i];
            total += (dx * dx + dy * dy) / factor;
            ++pairs;
        }
    }
    return {total, pairs};
}

} // namespace

double BlurCoefficient(double exposureS, double frameIntervalS)
{
    return exposureS / (6 * frameIntervalS);
}

int64_t OptimalFitLags(double reducedError)
{
    if (!(reducedError > 0)) {
        return 2;
    }
    const double lags = std::floor(2 + 2.3 * std::pow(reducedError, 0.52));
    return lags > 1000 ? 1000 : std::max<int64_t>(2, static_cast<int64_t>(lags));
}

TrackFigures AnalyseTracks(const std::vector<Track>& tracks, const TrackSettings& settings)
{
    const double dt = settings.FrameIntervalS;
    if (!(dt > 0) || !(settings.ExposureS >= 0) || !(settings.ExposureS <= dt) || settings.Replicates < 1) {
        throw std::invalid_argument("frame interval, exposure or replicates out of range");
    }
    const double blur = BlurCoefficient(settings.ExposureS, dt);
    TrackFigures figures;
    figures.Tracks = static_cast<int64_t>(tracks.size());
    figures.BlurCoefficient = blur;
    figures.FrameIntervalS = dt;
    figures.DriftRemoved = settings.RemoveDrift;

    // Pieces between gaps; only displacements between consecutive frames count.
    std::vector<Piece> pieces;
    int64_t positions = 0;
    figures.ShortestTrack = tracks.empty() ? 0 : std::numeric_limits<int64_t>::max();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::vector<TrackPoint>& points = tracks[t].Points;
        const auto length = static_cast<int64_t>(points.size());
        positions += length;
        figures.ShortestTrack = std::min(figures.ShortestTrack, length);
        figures.LongestTrack = std::max(figures.LongestTrack, length);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i == 0 || points[i].Frame != points[i - 1].Frame + 1) {
                pieces.push_back({t, points[i].Frame, {}, {}});
                continue;
            }
            pieces.back().Dx.push_back(points[i].XUm - points[i - 1].XUm);
            pieces.back().Dy.push_back(points[i].YUm - points[i - 1].YUm);
        }
    }
    figures.MeanTrackLength = tracks.empty() ? 0 : double(positions) / double(tracks.size());
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.Dx.empty(); }),
                 pieces.end());
    figures.Pieces = static_cast<int64_t>(pieces.size());

    // The ensemble's mean displacement per frame, and how many beads share it.
    std::map<int64_t, FrameStep> steps;
    for (const Piece& piece : pieces) {
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            FrameStep& step = steps[piece.FirstFrame + static_cast<int64_t>(k)];
            step.SumX += piece.Dx[k];
            step.SumY += piece.Dy[k];
            ++step.Count;
            if (k + 1 < piece.Dx.size()) {
                ++step.Continuing;
            }
        }
        figures.Displacements += static_cast<int64_t>(piece.Dx.size());
    }
    for (const auto& [frame, step] : steps) {
        figures.DriftXUm += step.SumX / double(step.Count);
        figures.DriftYUm += step.SumY / double(step.Count);
    }
    figures.DriftUm = std::hypot(figures.DriftXUm, figures.DriftYUm);

    // Subtracting the mean of N displacements takes (N − 1)/N of each one's variance, and of the
    // covariance of a bead's consecutive displacements 1 − 1/N_f − 1/N_{f+1} + M/(N_f·N_{f+1})
    // (M beads in both frames); each term is divided by its factor, so the estimators stay unbiased.
    const auto variance = [&](int64_t frame) {
        if (!settings.RemoveDrift) {
            return 1.0;
        }
        const FrameStep& step = steps.at(frame);
        return double(step.Count - 1) / double(step.Count);
    };
    const auto covariance = [&](int64_t frame) {
        if (!settings.RemoveDrift) {
            return 1.0;
        }
        const FrameStep& now = steps.at(frame);
        const FrameStep& next = steps.at(frame + 1);
        const double n1 = double(now.Count);
        const double n2 = double(next.Count);
        return 1 - 1 / n1 - 1 / n2 + double(now.Continuing) / (n1 * n2);
    };
    // A factor this small leaves nothing to estimate from (one bead in the frame).
    constexpr double Negligible = 1e-9;
    if (settings.RemoveDrift) {
        for (Piece& piece : pieces) {
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                const FrameStep& step = steps.at(piece.FirstFrame + static_cast<int64_t>(k));
                piece.Dx[k] -= step.SumX / double(step.Count);
                piece.Dy[k] -= step.SumY / double(step.Count);
            }
        }
    }

    // The covariance-based estimator per piece: per axis D̂ = ⟨Δx²⟩/(2Δt) + ⟨ΔxₙΔxₙ₊₁⟩/Δt and
    // σ̂² = R⟨Δx²⟩ + (2R − 1)⟨ΔxₙΔxₙ₊₁⟩, both axes averaged.
    std::vector<TrackSums> sums(tracks.size());
    double factorSum = 0;
    int64_t factorCount = 0;
    for (const Piece& piece : pieces) {
        double squares = 0, products = 0;
        int64_t squareCount = 0, productCount = 0;
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            const int64_t frame = piece.FirstFrame + static_cast<int64_t>(k);
            const double v = variance(frame);
            if (v > Negligible) {
                squares += (piece.Dx[k] * piece.Dx[k] + piece.Dy[k] * piece.Dy[k]) / v;
                squareCount += 2;
                factorSum += v;
                ++factorCount;
                figures.DisplacementComponentsUm.push_back(piece.Dx[k]);
                figures.DisplacementComponentsUm.push_back(piece.Dy[k]);
            }
            if (k + 1 < piece.Dx.size()) {
                const double g = covariance(frame);
                if (g > Negligible) {
                    products += (piece.Dx[k] * piece.Dx[k + 1] + piece.Dy[k] * piece.Dy[k + 1]) / g;
                    productCount += 2;
                }
            }
        }
        if (squareCount == 0 || productCount == 0) {
            continue;
        }
        const double meanSquare = squares / double(squareCount);
        const double meanProduct = products / double(productCount);
        const double weight = double(piece.Dx.size());
        TrackSums& track = sums[piece.Track];
        track.Diffusion += weight * (meanSquare / (2 * dt) + meanProduct / dt);
        track.Square += weight * (blur * meanSquare + (2 * blur - 1) * meanProduct);
        track.Weight += weight;
    }
    std::vector<std::size_t> used;
    double diffusionSum = 0, squareSum = 0, weightSum = 0;
    for (std::size_t t = 0; t < sums.size(); ++t) {
        if (sums[t].Weight > 0) {
            used.push_back(t);
            diffusionSum += sums[t].Diffusion;
            squareSum += sums[t].Square;
            weightSum += sums[t].Weight;
        }
    }
    if (used.empty()) {
        throw std::invalid_argument("no track has two displacements in a row");
    }
    figures.UsedTracks = static_cast<int64_t>(used.size());
    const double diffusion = diffusionSum / weightSum;
    const double errorSquare = squareSum / weightSum;
    figures.Diffusion.Value = diffusion;
    figures.LocalisationError.Value = std::sqrt(std::max(0.0, errorSquare));
    figures.PredictedComponentVarianceUm2 =
        (2 * diffusion * dt + 2 * errorSquare - 4 * blur * diffusion * dt) * (factorSum / double(factorCount));

    // The MSD fit per piece over Michalet's optimal lags, weighted by the variance of a
    // time-averaged MSD point, ρ(n)²(2n² + 1)/(3n(K − n + 1)), with ρ from the primary estimate.
    const double reduced = diffusion > 0 ? std::max(0.0, errorSquare) / (diffusion * dt) : 0;
    figures.FitLags = OptimalFitLags(reduced);
    for (const Piece& piece : pieces) {
        const auto count = static_cast<int64_t>(piece.Dx.size());
        const int64_t lags = std::min(figures.FitLags, count);
        if (lags < 2) {
            continue;
        }
        const Rebuilt rebuilt = Rebuild(piece, variance);
        std::vector<double> n, rho, w;
        for (int64_t lag = 1; lag <= lags; ++lag) {
            const auto [total, pairs] = SquaresAtLag(rebuilt, lag, Negligible);
            if (pairs == 0) {
                continue;
            }
            double expected = 4 * diffusion * double(lag) * dt + 4 * errorSquare - 8 * blur * diffusion * dt;
            if (!(expected > 0)) {
                expected = 1;
            }
            const double l = double(lag);
            n.push_back(l);
            rho.push_back(total / double(pairs));
            w.push_back(3 * l * double(count - lag + 1) / ((2 * l * l + 1) * expected * expected));
        }
        double a = 0, b = 0;
        if (n.size() < 2 || !FitLine(n, rho, w, a, b)) {
            continue;
        }
        const double weight = double(count);
        TrackSums& track = sums[piece.Track];
        track.FitDiffusion += weight * b / (4 * dt);
        track.FitSquare += weight * (a + 2 * blur * b) / 4;
        track.FitWeight += weight;
    }
    double fitDiffusionSum = 0, fitSquareSum = 0, fitWeightSum = 0;
    for (const std::size_t t : used) {
        fitDiffusionSum += sums[t].FitDiffusion;
        fitSquareSum += sums[t].FitSquare;
        fitWeightSum += sums[t].FitWeight;
    }
    double fitSquare = std::numeric_limits<double>::quiet_NaN();
    if (fitWeightSum > 0) {
        figures.DiffusionMsdFit.Value = fitDiffusionSum / fitWeightSum;
        fitSquare = fitSquareSum / fitWeightSum;
        figures.LocalisationErrorMsdFit = std::sqrt(std::max(0.0, fitSquare));
    }

    // Stokes–Einstein: k = 6πηaD/T, with a in m and D in m²/s.
    const bool stokes = std::isfinite(settings.TemperatureK) && std::isfinite(settings.ViscosityPaS) &&
                        std::isfinite(settings.RadiusUm);
    const auto boltzmann = [&](double radiusUm, double diffusionUm2) {
        return physics::StokesEinsteinBoltzmann(settings.TemperatureK, settings.ViscosityPaS, radiusUm, diffusionUm2);
    };
    if (stokes) {
        figures.Boltzmann.Value = boltzmann(settings.RadiusUm, diffusion);
        figures.Avogadro.Value = physics::Avogadro(figures.Boltzmann.Value);
    }

    // The bootstrap over whole tracks: a track's pieces and their displacements stay together.
    if (used.size() >= 2) {
        std::mt19937_64 random(settings.Seed);
        const auto pick = [&](std::size_t size) {
            // Rejection keeps every index equally likely.
            const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % size;
            uint64_t value = random();
            while (value >= limit) {
                value = random();
            }
            return static_cast<std::size_t>(value % size);
        };
        std::vector<double> diffusions, errors, fits, ks;
        for (int r = 0; r < settings.Replicates; ++r) {
            TrackSums total;
            for (std::size_t i = 0; i < used.size(); ++i) {
                const TrackSums& track = sums[used[pick(used.size())]];
                total.Diffusion += track.Diffusion;
                total.Square += track.Square;
                total.Weight += track.Weight;
                total.FitDiffusion += track.FitDiffusion;
                total.FitWeight += track.FitWeight;
            }
            const double d = total.Diffusion / total.Weight;
            diffusions.push_back(d);
            errors.push_back(std::sqrt(std::max(0.0, total.Square / total.Weight)));
            if (total.FitWeight > 0) {
                fits.push_back(total.FitDiffusion / total.FitWeight);
            }
            // The radius anywhere within its tolerance.
            const double uniform = double(random() >> 11) * 0x1.0p-53;
            const double radius = settings.RadiusUm + settings.RadiusToleranceUm * (2 * uniform - 1);
            if (stokes) {
                ks.push_back(boltzmann(radius, d));
            }
        }
        SetInterval(figures.Diffusion, diffusions);
        SetInterval(figures.LocalisationError, errors);
        SetInterval(figures.DiffusionMsdFit, fits);
        if (stokes) {
            SetInterval(figures.Boltzmann, ks);
            figures.Avogadro.Low = physics::Avogadro(figures.Boltzmann.High);
            figures.Avogadro.High = physics::Avogadro(figures.Boltzmann.Low);
        }
    }

    // The ensemble MSD: every pair of positions a lag apart within a piece.
    int64_t longest = 0;
    for (const Piece& piece : pieces) {
        longest = std::max(longest, static_cast<int64_t>(piece.Dx.size()));
    }
    const std::vector<int64_t> lags = EnsembleLags(longest);
    std::vector<double> totals(lags.size());
    std::vector<int64_t> pairs(lags.size()), tracksAt(lags.size());
    std::vector<std::size_t> lastTrack(lags.size(), tracks.size());
    for (const Piece& piece : pieces) {
        const auto count = static_cast<int64_t>(piece.Dx.size());
        const Rebuilt rebuilt = Rebuild(piece, variance);
        for (std::size_t j = 0; j < lags.size() && lags[j] <= count; ++j) {
            const auto [total, counted] = SquaresAtLag(rebuilt, lags[j], Negligible);
            totals[j] += total;
            pairs[j] += counted;
            if (counted > 0 && lastTrack[j] != piece.Track) {
                lastTrack[j] = piece.Track;
                ++tracksAt[j];
            }
        }
    }
    const auto line = [&](double d, double tau) {
        return 4 * d * tau + 4 * fitSquare - 8 * blur * d * dt;
    };
    for (std::size_t j = 0; j < lags.size(); ++j) {
        if (pairs[j] == 0) {
            continue;
        }
        TrackMsdPoint point;
        point.Lag = lags[j];
        point.LagSeconds = double(lags[j]) * dt;
        point.MeanSquareUm2 = totals[j] / double(pairs[j]);
        point.Pairs = pairs[j];
        point.Tracks = tracksAt[j];
        point.FitUm2 = line(figures.DiffusionMsdFit.Value, point.LagSeconds);
        point.FitLowUm2 = line(figures.DiffusionMsdFit.Low, point.LagSeconds);
        point.FitHighUm2 = line(figures.DiffusionMsdFit.High, point.LagSeconds);
        figures.Msd.push_back(point);
    }
    return figures;
}

} // namespace altavan
