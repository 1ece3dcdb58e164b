#include "lab/engine/track_steps.h"

#include "lab/engine/physics.h"
#include "lab/engine/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace altavan {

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

namespace {

// A factor this small leaves nothing to estimate from (one bead in the frame).
constexpr double Negligible = 1e-9;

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

// The weighted least-squares line y = a + b·n through the points; nothing when it is undetermined.
std::optional<MsdLine> FitLine(const std::vector<double>& n, const std::vector<double>& y, const std::vector<double>& w)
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
        return std::nullopt;
    }
    MsdLine line;
    line.Slope = (s * sxy - sx * sy) / determinant;
    line.Intercept = (sy - line.Slope * sx) / s;
    return line;
}

// A piece's positions rebuilt from its displacements, with prefix sums of their variance factors.
struct Rebuilt {
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Factors;
};

Rebuilt Rebuild(const TrackPiece& piece, const DriftFactors& factors)
{
    Rebuilt out;
    out.X.assign(piece.Dx.size() + 1, 0);
    out.Y.assign(piece.Dx.size() + 1, 0);
    out.Factors.assign(piece.Dx.size() + 1, 0);
    for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
        out.X[k + 1] = out.X[k] + piece.Dx[k];
        out.Y[k + 1] = out.Y[k] + piece.Dy[k];
        out.Factors[k + 1] = out.Factors[k] + factors.Variance(piece.FirstFrame + static_cast<int64_t>(k));
    }
    return out;
}

// The squared displacements `lag` frames apart in a rebuilt piece, each divided by the mean
// variance factor of its frames (pairs whose factor is negligible left out): their sum and count.
std::pair<double, int64_t> SquaresAtLag(const Rebuilt& r, int64_t lag)
{
    double total = 0;
    int64_t pairs = 0;
    const auto count = static_cast<int64_t>(r.X.size()) - 1;
    for (int64_t i = 0; i + lag <= count; ++i) {
        const double factor = (r.Factors[i + lag] - r.Factors[i]) / double(lag);
        if (factor > Negligible) {
            const double dx = r.X[i + lag] - r.X[i];
            const double dy = r.Y[i + lag] - r.Y[i];
            total += (dx * dx + dy * dy) / factor;
            ++pairs;
        }
    }
    return {total, pairs};
}

// An index below `size`, every one equally likely: rejection keeps the modulo unbiased.
std::size_t UniformIndex(std::mt19937_64& random, std::size_t size)
{
    const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % size;
    uint64_t value = random();
    while (value >= limit) {
        value = random();
    }
    return static_cast<std::size_t>(value % size);
}

// ln Γ(x) for x > 0 by Lanczos' series (g = 7, nine terms; within 1e-15 relative), not the C
// library's lgamma, which writes the sign to a global that threads running estimates would share.
double LogGamma(double x)
{
    static constexpr double Coefficients[] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                                              771.32342877765313,   -176.61502916214059,   12.507343278686905,
                                              -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
    if (x < 0.5) {
        // Reflection: Γ(x)Γ(1 − x) = π / sin(πx).
        return std::log(physics::Pi / std::sin(physics::Pi * x)) - LogGamma(1 - x);
    }
    x -= 1;
    double sum = Coefficients[0];
    for (int i = 1; i < 9; ++i) {
        sum += Coefficients[i] / (x + i);
    }
    const double t = x + 7.5;
    return 0.5 * std::log(2 * physics::Pi) + (x + 0.5) * std::log(t) - t + std::log(sum);
}

void Add(WeightedSums& total, const WeightedSums& more)
{
    total.Diffusion += more.Diffusion;
    total.Square += more.Square;
    total.Weight += more.Weight;
}

} // namespace

TrackLengths LengthsOf(const std::vector<Track>& tracks)
{
    TrackLengths lengths;
    if (tracks.empty()) {
        return lengths;
    }
    int64_t positions = 0;
    lengths.Shortest = std::numeric_limits<int64_t>::max();
    for (const Track& track : tracks) {
        const auto length = static_cast<int64_t>(track.Points.size());
        positions += length;
        lengths.Shortest = std::min(lengths.Shortest, length);
        lengths.Longest = std::max(lengths.Longest, length);
    }
    lengths.Mean = double(positions) / double(tracks.size());
    return lengths;
}

std::vector<TrackPiece> SplitIntoPieces(const std::vector<Track>& tracks)
{
    std::vector<TrackPiece> pieces;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::vector<TrackPoint>& points = tracks[t].Points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i == 0 || points[i].Frame != points[i - 1].Frame + 1) {
                if (!pieces.empty() && pieces.back().Dx.empty()) {
                    pieces.pop_back();
                }
                pieces.push_back({t, points[i].Frame, {}, {}});
                continue;
            }
            pieces.back().Dx.push_back(points[i].XUm - points[i - 1].XUm);
            pieces.back().Dy.push_back(points[i].YUm - points[i - 1].YUm);
        }
    }
    if (!pieces.empty() && pieces.back().Dx.empty()) {
        pieces.pop_back();
    }
    return pieces;
}

int64_t DisplacementCount(const std::vector<TrackPiece>& pieces)
{
    int64_t count = 0;
    for (const TrackPiece& piece : pieces) {
        count += static_cast<int64_t>(piece.Dx.size());
    }
    return count;
}

FrameSteps EnsembleSteps(const std::vector<TrackPiece>& pieces)
{
    FrameSteps steps;
    for (const TrackPiece& piece : pieces) {
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            FrameStep& step = steps[piece.FirstFrame + static_cast<int64_t>(k)];
            step.SumX += piece.Dx[k];
            step.SumY += piece.Dy[k];
            ++step.Count;
            if (k + 1 < piece.Dx.size()) {
                ++step.Continuing;
            }
        }
    }
    return steps;
}

EnsembleDrift DriftOver(const FrameSteps& steps)
{
    EnsembleDrift drift;
    for (const auto& [frame, step] : steps) {
        drift.XUm += step.SumX / double(step.Count);
        drift.YUm += step.SumY / double(step.Count);
    }
    return drift;
}

std::vector<TrackPiece> SubtractDrift(std::vector<TrackPiece> pieces, const FrameSteps& steps)
{
    for (TrackPiece& piece : pieces) {
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            const FrameStep& step = steps.at(piece.FirstFrame + static_cast<int64_t>(k));
            piece.Dx[k] -= step.SumX / double(step.Count);
            piece.Dy[k] -= step.SumY / double(step.Count);
        }
    }
    return pieces;
}

DriftFactors::DriftFactors(const FrameSteps& steps, bool removed) : Steps(&steps), Removed(removed) {}

double DriftFactors::Variance(int64_t frame) const
{
    if (!Removed) {
        return 1.0;
    }
    const FrameStep& step = Steps->at(frame);
    return double(step.Count - 1) / double(step.Count);
}

double DriftFactors::Covariance(int64_t frame) const
{
    if (!Removed) {
        return 1.0;
    }
    const FrameStep& now = Steps->at(frame);
    const FrameStep& next = Steps->at(frame + 1);
    const double n1 = double(now.Count);
    const double n2 = double(next.Count);
    return 1 - 1 / n1 - 1 / n2 + double(now.Continuing) / (n1 * n2);
}

std::vector<double> DisplacementComponents(const std::vector<TrackPiece>& pieces, const DriftFactors& factors)
{
    std::vector<double> components;
    for (const TrackPiece& piece : pieces) {
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            if (factors.Variance(piece.FirstFrame + static_cast<int64_t>(k)) > Negligible) {
                components.push_back(piece.Dx[k]);
                components.push_back(piece.Dy[k]);
            }
        }
    }
    return components;
}

double MeanVarianceFactor(const std::vector<TrackPiece>& pieces, const DriftFactors& factors)
{
    double sum = 0;
    int64_t count = 0;
    for (const TrackPiece& piece : pieces) {
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            const double v = factors.Variance(piece.FirstFrame + static_cast<int64_t>(k));
            if (v > Negligible) {
                sum += v;
                ++count;
            }
        }
    }
    return sum / double(count);
}

std::optional<DiffusionEstimate> PieceCve(const TrackPiece& piece, const DriftFactors& factors,
                                          double frameIntervalS, double blur)
{
    double squares = 0, products = 0;
    int64_t squareCount = 0, productCount = 0;
    for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
        const int64_t frame = piece.FirstFrame + static_cast<int64_t>(k);
        const double v = factors.Variance(frame);
        if (v > Negligible) {
            squares += (piece.Dx[k] * piece.Dx[k] + piece.Dy[k] * piece.Dy[k]) / v;
            squareCount += 2;
        }
        if (k + 1 < piece.Dx.size()) {
            const double g = factors.Covariance(frame);
            if (g > Negligible) {
                products += (piece.Dx[k] * piece.Dx[k + 1] + piece.Dy[k] * piece.Dy[k + 1]) / g;
                productCount += 2;
            }
        }
    }
    if (squareCount == 0 || productCount == 0) {
        return std::nullopt;
    }
    const double meanSquare = squares / double(squareCount);
    const double meanProduct = products / double(productCount);
    DiffusionEstimate estimate;
    estimate.Diffusion = meanSquare / (2 * frameIntervalS) + meanProduct / frameIntervalS;
    estimate.ErrorSquare = blur * meanSquare + (2 * blur - 1) * meanProduct;
    return estimate;
}

DiffusionEstimate WeightedSums::Mean() const
{
    return {Diffusion / Weight, Square / Weight};
}

std::vector<WeightedSums> CveByTrack(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                     std::size_t trackCount, double frameIntervalS, double blur)
{
    std::vector<WeightedSums> sums(trackCount);
    for (const TrackPiece& piece : pieces) {
        const std::optional<DiffusionEstimate> estimate = PieceCve(piece, factors, frameIntervalS, blur);
        if (!estimate) {
            continue;
        }
        const double weight = double(piece.Dx.size());
        WeightedSums& track = sums[piece.Track];
        track.Diffusion += weight * estimate->Diffusion;
        track.Square += weight * estimate->ErrorSquare;
        track.Weight += weight;
    }
    return sums;
}

std::vector<std::size_t> WeightedTracks(const std::vector<WeightedSums>& byTrack)
{
    std::vector<std::size_t> tracks;
    for (std::size_t t = 0; t < byTrack.size(); ++t) {
        if (byTrack[t].Weight > 0) {
            tracks.push_back(t);
        }
    }
    return tracks;
}

WeightedSums SumOver(const std::vector<WeightedSums>& byTrack, const std::vector<std::size_t>& tracks)
{
    WeightedSums total;
    for (const std::size_t t : tracks) {
        Add(total, byTrack[t]);
    }
    return total;
}

double ChiSquareLowerTail(double degrees, double x)
{
    if (!(x > 0)) {
        return 0;
    }
    // The regularised lower incomplete gamma P(k/2, x/2): its series below the mean, one minus
    // the upper tail's continued fraction above it (Lentz's method).
    const double s = degrees / 2;
    const double y = x / 2;
    const double front = std::exp(s * std::log(y) - y - LogGamma(s));
    if (y < s + 1) {
        double term = 1 / s;
        double sum = term;
        for (int n = 1; n < 100000 && term > sum * 1e-17; ++n) {
            term *= y / (s + n);
            sum += term;
        }
        return std::min(1.0, front * sum);
    }
    constexpr double Tiny = 1e-300;
    double b = y + 1 - s;
    double c = 1 / Tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < 100000; ++i) {
        const double a = -double(i) * (double(i) - s);
        b += 2;
        d = a * d + b;
        d = std::fabs(d) < Tiny ? Tiny : d;
        c = b + a / c;
        c = std::fabs(c) < Tiny ? Tiny : c;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-16) {
            break;
        }
    }
    return std::max(0.0, 1 - front * h);
}

std::vector<TrackSquares> SquaresByTrack(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                         std::size_t trackCount)
{
    std::vector<TrackSquares> tracks(trackCount);
    for (const TrackPiece& piece : pieces) {
        TrackSquares& track = tracks[piece.Track];
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            const int64_t frame = piece.FirstFrame + static_cast<int64_t>(k);
            const double v = factors.Variance(frame);
            if (!(v > Negligible)) {
                continue;
            }
            track.Squares += (piece.Dx[k] * piece.Dx[k] + piece.Dy[k] * piece.Dy[k]) / v;
            ++track.Steps;
            const double g = k + 1 < piece.Dx.size() ? factors.Covariance(frame) : 0;
            if (g > Negligible) {
                track.Products += (piece.Dx[k] * piece.Dx[k + 1] + piece.Dy[k] * piece.Dy[k + 1]) / g;
                ++track.Pairs;
            }
        }
    }
    return tracks;
}

bool StepsFarTooSmall(const TrackSquares& track, double variance, double correlation)
{
    if (track.Steps == 0 || !(variance > 0)) {
        return false;
    }
    const double rho = std::clamp(correlation, -0.5, 0.5);
    const double n = double(track.Steps);
    const double spread = n + 2 * double(track.Pairs) * rho * rho;
    const double scale = variance * spread / n;
    const double degrees = 2 * n * n / spread;
    return ChiSquareLowerTail(degrees, track.Squares / scale) < StuckTail;
}

LeftOutTracks FindLeftOut(const std::vector<TrackSquares>& tracks, StepsReference reference)
{
    LeftOutTracks out;
    out.Short.assign(tracks.size(), false);
    out.Stuck.assign(tracks.size(), false);
    std::vector<double> variances, correlations;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        out.Short[t] = tracks[t].Steps < MinTestedSteps;
        out.ShortCount += out.Short[t] ? 1 : 0;
        if (!out.Short[t]) {
            const double variance = tracks[t].Squares / double(2 * tracks[t].Steps);
            variances.push_back(variance);
            correlations.push_back(tracks[t].Pairs > 0 && variance > 0
                                       ? tracks[t].Products / double(2 * tracks[t].Pairs) / variance
                                       : 0);
        }
    }
    if (reference == StepsReference::MedianTrack) {
        if (variances.empty()) {
            return out;
        }
        std::sort(variances.begin(), variances.end());
        std::sort(correlations.begin(), correlations.end());
        const double variance = Quantile(variances, 0.5);
        const double correlation = Quantile(correlations, 0.5);
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (!out.Short[t] && StepsFarTooSmall(tracks[t], variance, correlation)) {
                out.Stuck[t] = true;
                ++out.StuckCount;
            }
        }
        return out;
    }
    // Leaving the stuck ones out raises the others' variance, which may show more: again until
    // the set stays (it only grows, so this ends).
    for (std::size_t round = 0; round < tracks.size() + 1; ++round) {
        TrackSquares moving;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (!out.Out(t)) {
                moving.Squares += tracks[t].Squares;
                moving.Products += tracks[t].Products;
                moving.Steps += tracks[t].Steps;
                moving.Pairs += tracks[t].Pairs;
            }
        }
        if (moving.Steps == 0) {
            break;
        }
        const double variance = moving.Squares / double(2 * moving.Steps);
        const double covariance = moving.Pairs > 0 ? moving.Products / double(2 * moving.Pairs) : 0;
        bool changed = false;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (!out.Out(t) && StepsFarTooSmall(tracks[t], variance, covariance / variance)) {
                out.Stuck[t] = true;
                ++out.StuckCount;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }
    return out;
}

int64_t FitLagsFor(const DiffusionEstimate& prior, double frameIntervalS)
{
    const double reduced =
        prior.Diffusion > 0 ? std::max(0.0, prior.ErrorSquare) / (prior.Diffusion * frameIntervalS) : 0;
    return OptimalFitLags(reduced);
}

std::optional<MsdLine> PieceMsdLine(const TrackPiece& piece, const DriftFactors& factors, int64_t lags,
                                    const DiffusionEstimate& prior, double frameIntervalS, double blur)
{
    const double dt = frameIntervalS;
    const auto count = static_cast<int64_t>(piece.Dx.size());
    const int64_t last = std::min(lags, count);
    if (last < 2) {
        return std::nullopt;
    }
    const Rebuilt rebuilt = Rebuild(piece, factors);
    std::vector<double> n, rho, w;
    for (int64_t lag = 1; lag <= last; ++lag) {
        const auto [total, pairs] = SquaresAtLag(rebuilt, lag);
        if (pairs == 0) {
            continue;
        }
        double expected =
            4 * prior.Diffusion * double(lag) * dt + 4 * prior.ErrorSquare - 8 * blur * prior.Diffusion * dt;
        if (!(expected > 0)) {
            expected = 1;
        }
        const double l = double(lag);
        n.push_back(l);
        rho.push_back(total / double(pairs));
        w.push_back(3 * l * double(count - lag + 1) / ((2 * l * l + 1) * expected * expected));
    }
    if (n.size() < 2) {
        return std::nullopt;
    }
    return FitLine(n, rho, w);
}

std::vector<std::pair<double, int64_t>> PieceSquaresByLag(const TrackPiece& piece, const DriftFactors& factors,
                                                          int64_t lags)
{
    const Rebuilt rebuilt = Rebuild(piece, factors);
    std::vector<std::pair<double, int64_t>> out;
    for (int64_t lag = 1; lag <= std::min<int64_t>(lags, static_cast<int64_t>(piece.Dx.size())); ++lag) {
        out.push_back(SquaresAtLag(rebuilt, lag));
    }
    return out;
}

std::vector<WeightedSums> MsdFitByTrack(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                        int64_t lags, const DiffusionEstimate& prior, std::size_t trackCount,
                                        double frameIntervalS, double blur)
{
    std::vector<WeightedSums> sums(trackCount);
    for (const TrackPiece& piece : pieces) {
        const std::optional<MsdLine> line = PieceMsdLine(piece, factors, lags, prior, frameIntervalS, blur);
        if (!line) {
            continue;
        }
        const double weight = double(piece.Dx.size());
        WeightedSums& track = sums[piece.Track];
        track.Diffusion += weight * line->Slope / (4 * frameIntervalS);
        track.Square += weight * (line->Intercept + 2 * blur * line->Slope) / 4;
        track.Weight += weight;
    }
    return sums;
}

std::vector<BootstrapReplicate> BootstrapTracks(const std::vector<WeightedSums>& cve,
                                                const std::vector<WeightedSums>& fit,
                                                const std::vector<std::size_t>& tracks, uint64_t seed,
                                                int replicates)
{
    std::mt19937_64 random(seed);
    std::vector<BootstrapReplicate> out;
    out.reserve(static_cast<std::size_t>(std::max(replicates, 0)));
    for (int r = 0; r < replicates; ++r) {
        WeightedSums cveTotal, fitTotal;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::size_t t = tracks[UniformIndex(random, tracks.size())];
            Add(cveTotal, cve[t]);
            Add(fitTotal, fit[t]);
        }
        BootstrapReplicate replicate;
        replicate.Diffusion = cveTotal.Diffusion / cveTotal.Weight;
        replicate.ErrorSquare = cveTotal.Square / cveTotal.Weight;
        replicate.FitDiffusion = fitTotal.Weight > 0 ? fitTotal.Diffusion / fitTotal.Weight
                                                     : std::numeric_limits<double>::quiet_NaN();
        out.push_back(replicate);
    }
    return out;
}

std::size_t DrawIndex(std::mt19937_64& random, std::size_t size)
{
    return UniformIndex(random, size);
}

void SetInterval95(Estimate& estimate, std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    std::sort(values.begin(), values.end());
    estimate.Low = Quantile(values, 0.025);
    estimate.High = Quantile(values, 0.975);
}

double BootstrapWidening(int64_t tracks)
{
    const double n = double(tracks);
    return std::sqrt(n / (n - 1)) * StudentQuantile95(tracks - 1) / 1.959963984540054;
}

void Widen(Estimate& estimate, double factor)
{
    estimate.Low = estimate.Value - factor * (estimate.Value - estimate.Low);
    estimate.High = estimate.Value + factor * (estimate.High - estimate.Value);
}

int64_t FreeComponents(const std::vector<TrackPiece>& pieces, const DriftFactors& factors, bool driftRemoved)
{
    int64_t components = 0;
    std::map<int64_t, bool> frames;
    for (const TrackPiece& piece : pieces) {
        for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
            const int64_t frame = piece.FirstFrame + static_cast<int64_t>(k);
            if (factors.Variance(frame) > Negligible) {
                components += 2;
                frames[frame] = true;
            }
        }
    }
    return components - (driftRemoved ? 2 * static_cast<int64_t>(frames.size()) : 0);
}

double StepsStandardError(const DiffusionEstimate& estimate, int64_t components, double frameIntervalS, double blur)
{
    if (!(estimate.Diffusion > 0) || components < 1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double n = double(components);
    const double e = estimate.ErrorSquare / (estimate.Diffusion * frameIntervalS) - 2 * blur;
    return estimate.Diffusion * std::sqrt((6 + 4 * e + 2 * e * e) / n + 4 * (1 + e) * (1 + e) / (n * n));
}

std::vector<double> DiffusionDraws(double diffusion, const std::vector<BootstrapReplicate>& replicates,
                                   double widening, double standardError, uint64_t seed, int count)
{
    std::vector<double> draws;
    if (!replicates.empty()) {
        for (const BootstrapReplicate& replicate : replicates) {
            draws.push_back(diffusion + widening * (replicate.Diffusion - diffusion));
        }
        return draws;
    }
    if (!std::isfinite(standardError)) {
        return draws;
    }
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, 1);
    for (int i = 0; i < count; ++i) {
        draws.push_back(diffusion + standardError * normal(random));
    }
    return draws;
}

StokesEinsteinFigures StokesEinsteinEstimates(const TrackSettings& settings, const Estimate& diffusion,
                                              const std::vector<double>& draws, uint64_t seed)
{
    StokesEinsteinFigures figures;
    figures.ViscosityPaS =
        settings.ViscosityOfWater ? physics::WaterViscosity(settings.TemperatureK) : settings.ViscosityPaS;
    if (!std::isfinite(settings.TemperatureK) || !std::isfinite(figures.ViscosityPaS) ||
        !std::isfinite(settings.RadiusUm) || !(diffusion.Value > 0)) {
        return figures;
    }
    // k at T, a and η each moved by its share u ∈ [−1, 1] of its tolerance.
    const auto boltzmann = [&](double t, double a, double v, double d) {
        const double temperature = settings.TemperatureK + settings.TemperatureToleranceK * t;
        const double viscosity = settings.ViscosityOfWater ? physics::WaterViscosity(temperature)
                                                           : figures.ViscosityPaS + settings.ViscosityTolerancePaS * v;
        return physics::StokesEinsteinBoltzmann(temperature, viscosity, settings.RadiusUm + settings.RadiusToleranceUm * a,
                                                d);
    };
    const double k = boltzmann(0, 0, 0, diffusion.Value);
    figures.Boltzmann.Value = k;
    figures.Avogadro.Value = physics::Avogadro(k);

    // A uniform draw's 95 % interval is 0.95 of its range: each tolerance's share as its own.
    const auto share = [&](double t, double a, double v) {
        return 0.95 * std::fabs(boltzmann(t, a, v, diffusion.Value) - boltzmann(-t, -a, -v, diffusion.Value)) / (2 * k);
    };
    UncertaintyBudget& budget = figures.Budget;
    if (std::isfinite(diffusion.High)) {
        budget.Statistics = (diffusion.High - (diffusion.Low > 0 ? diffusion.Low : diffusion.Value)) /
                            ((diffusion.Low > 0 ? 2 : 1) * diffusion.Value);
    }
    budget.Temperature = share(1, 0, 0);
    budget.Radius = share(0, 1, 0);
    budget.Viscosity = settings.ViscosityOfWater ? std::numeric_limits<double>::quiet_NaN() : share(0, 0, 1);
    if (draws.empty()) {
        return figures;
    }
    std::mt19937_64 random(seed ^ 0x9e3779b97f4a7c15u);
    std::uniform_real_distribution<double> uniform(-1, 1);
    std::vector<double> ks;
    ks.reserve(draws.size());
    for (const double d : draws) {
        const double t = uniform(random);
        const double a = uniform(random);
        const double v = uniform(random);
        ks.push_back(boltzmann(t, a, v, d));
    }
    SetInterval95(figures.Boltzmann, ks);
    if (!(diffusion.Low > 0) || !(figures.Boltzmann.Low > 0)) {
        figures.Boltzmann.Low = std::numeric_limits<double>::quiet_NaN();
    }
    figures.Avogadro.Low = physics::Avogadro(figures.Boltzmann.High);
    figures.Avogadro.High = figures.Boltzmann.Low > 0 ? physics::Avogadro(figures.Boltzmann.Low)
                                                      : std::numeric_limits<double>::quiet_NaN();
    return figures;
}

std::vector<TrackMsdPoint> EnsembleMsd(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                       double frameIntervalS)
{
    int64_t longest = 0;
    for (const TrackPiece& piece : pieces) {
        longest = std::max(longest, static_cast<int64_t>(piece.Dx.size()));
    }
    const std::vector<int64_t> lags = EnsembleLags(longest);
    std::vector<double> totals(lags.size());
    std::vector<int64_t> pairs(lags.size()), tracksAt(lags.size());
    // The track a lag last counted, so that each track counts once.
    std::vector<std::size_t> lastTrack(lags.size(), std::numeric_limits<std::size_t>::max());
    for (const TrackPiece& piece : pieces) {
        const auto count = static_cast<int64_t>(piece.Dx.size());
        const Rebuilt rebuilt = Rebuild(piece, factors);
        for (std::size_t j = 0; j < lags.size() && lags[j] <= count; ++j) {
            const auto [total, counted] = SquaresAtLag(rebuilt, lags[j]);
            totals[j] += total;
            pairs[j] += counted;
            if (counted > 0 && lastTrack[j] != piece.Track) {
                lastTrack[j] = piece.Track;
                ++tracksAt[j];
            }
        }
    }
    std::vector<TrackMsdPoint> points;
    for (std::size_t j = 0; j < lags.size(); ++j) {
        if (pairs[j] == 0) {
            continue;
        }
        TrackMsdPoint point;
        point.Lag = lags[j];
        point.LagSeconds = double(lags[j]) * frameIntervalS;
        point.MeanSquareUm2 = totals[j] / double(pairs[j]);
        point.Pairs = pairs[j];
        point.Tracks = tracksAt[j];
        points.push_back(point);
    }
    return points;
}

std::vector<TrackMsdPoint> WithFitLine(std::vector<TrackMsdPoint> points, const Estimate& diffusion,
                                       double errorSquare, double frameIntervalS, double blur)
{
    const auto line = [&](double d, double tau) {
        return 4 * d * tau + 4 * errorSquare - 8 * blur * d * frameIntervalS;
    };
    for (TrackMsdPoint& point : points) {
        point.FitUm2 = line(diffusion.Value, point.LagSeconds);
        point.FitLowUm2 = line(diffusion.Low, point.LagSeconds);
        point.FitHighUm2 = line(diffusion.High, point.LagSeconds);
    }
    return points;
}

} // namespace altavan
