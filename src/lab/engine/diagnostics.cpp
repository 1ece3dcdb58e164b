#include "lab/engine/diagnostics.h"

#include "lab/engine/normal.h"
#include "lab/engine/workers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

namespace altavan {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A drift factor this small leaves nothing to estimate from, as in the estimates' steps.
constexpr double NegligibleFactor = 1e-9;

// The weighted sum of squared residuals of the best c + A·f(n) for α, and those c and A.
struct PowerLawResidual {
    double Squares = std::numeric_limits<double>::infinity();
    double Offset = NaN;
    double Scale = NaN;
};

PowerLawResidual ResidualAt(double alpha, const std::vector<double>& n, const std::vector<double>& y,
                            const std::vector<double>& w)
{
    double s = 0, sf = 0, sy = 0, sff = 0, sfy = 0;
    // n^α once a lag (at most DiagnosticLags of them).
    double powers[DiagnosticLags];
    for (std::size_t i = 0; i < n.size(); ++i) {
        const double f = powers[i] = std::pow(n[i], alpha);
        s += w[i];
        sf += w[i] * f;
        sy += w[i] * y[i];
        sff += w[i] * f * f;
        sfy += w[i] * f * y[i];
    }
    PowerLawResidual out;
    const double determinant = s * sff - sf * sf;
    if (!(determinant > 0)) {
        return out;
    }
    out.Scale = (s * sfy - sf * sy) / determinant;
    out.Offset = (sy - out.Scale * sf) / s;
    out.Squares = 0;
    for (std::size_t i = 0; i < n.size(); ++i) {
        const double r = y[i] - out.Offset - out.Scale * powers[i];
        out.Squares += w[i] * r * r;
    }
    return out;
}

// The values' quantile q, linear between order statistics, of the finite ones (sorted here).
double QuantileOf(std::vector<double>& values, double q)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty()) {
        return NaN;
    }
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (at - double(low)) * (values[high] - values[low]);
}

// The ensemble MSD at lags 1 … DiagnosticLags of the tracks drawn, from their sums.
struct LagSums {
    std::vector<double> Totals = std::vector<double>(DiagnosticLags, 0.0);
    std::vector<double> Pairs = std::vector<double>(DiagnosticLags, 0.0);
    void Add(const LagSums& more)
    {
        for (std::size_t i = 0; i < Totals.size(); ++i) {
            Totals[i] += more.Totals[i];
            Pairs[i] += more.Pairs[i];
        }
    }
    double Alpha() const
    {
        std::vector<double> msd(Totals.size(), NaN);
        for (std::size_t i = 0; i < Totals.size(); ++i) {
            if (Pairs[i] > 0) {
                msd[i] = Totals[i] / Pairs[i];
            }
        }
        return FitPowerLaw(msd, Pairs).Alpha;
    }
};

// α with its 99 % interval from resampling the tracks.
Estimate AlphaOf(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                 const std::vector<std::size_t>& used, std::size_t trackCount, uint64_t seed, int replicates)
{
    std::vector<LagSums> byTrack(trackCount);
    for (const TrackPiece& piece : pieces) {
        const auto squares = PieceSquaresByLag(piece, factors, DiagnosticLags);
        for (std::size_t i = 0; i < squares.size(); ++i) {
            byTrack[piece.Track].Totals[i] += squares[i].first;
            byTrack[piece.Track].Pairs[i] += double(squares[i].second);
        }
    }
    LagSums all;
    for (const std::size_t t : used) {
        all.Add(byTrack[t]);
    }
    Estimate alpha;
    alpha.Value = all.Alpha();
    if (used.size() < 2 || !std::isfinite(alpha.Value)) {
        return alpha;
    }
    // A stream of its own, so that D's bootstrap stays as it was.
    std::mt19937_64 random(seed ^ 0x5DEECE66DA11CEull);
    std::vector<double> alphas;
    alphas.reserve(static_cast<std::size_t>(replicates));
    for (int r = 0; r < replicates; ++r) {
        LagSums drawn;
        for (std::size_t i = 0; i < used.size(); ++i) {
            drawn.Add(byTrack[used[DrawIndex(random, used.size())]]);
        }
        alphas.push_back(drawn.Alpha());
    }
    alpha.Low = QuantileOf(alphas, DiagnosticLevel / 2);
    alpha.High = QuantileOf(alphas, 1 - DiagnosticLevel / 2);
    return alpha;
}

// One set of pure diffusion at the pieces' frames and lengths: steps x_k = a·e_k + b·e_{k−1} of
// e standard normal have the variance a² + b² and the neighbours' covariance ab the estimator
// expects, 2DΔt(1 − 2R) + 2σ² and 2RDΔt − σ², and none further apart.
class SimulatedSets {
public:
    SimulatedSets(const std::vector<TrackPiece>& pieces, bool driftRemoved, const DiffusionEstimate& primary,
                  double frameIntervalS, double blur)
        : DriftRemoved(driftRemoved)
    {
        const double d = primary.Diffusion * frameIntervalS;
        const double square = std::max(0.0, primary.ErrorSquare);
        const double variance = 2 * d * (1 - 2 * blur) + 2 * square;
        const double covariance = 2 * blur * d - square;
        const double sum = std::sqrt(std::max(0.0, variance + 2 * covariance));
        const double difference = std::sqrt(std::max(0.0, variance - 2 * covariance));
        A = (sum + difference) / 2;
        B = (sum - difference) / 2;
        First = std::numeric_limits<int64_t>::max();
        int64_t last = std::numeric_limits<int64_t>::min();
        for (const TrackPiece& piece : pieces) {
            First = std::min(First, piece.FirstFrame);
            last = std::max(last, piece.FirstFrame + static_cast<int64_t>(piece.Dx.size()));
        }
        Counts.assign(pieces.empty() ? 0 : std::size_t(last - First), 0.0);
        for (const TrackPiece& piece : pieces) {
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                Counts[std::size_t(piece.FirstFrame - First) + k] += 1;
            }
        }
    }

    // The inverse drift factors of every displacement, once: the simulated sets share the tracks'
    // frames.
    void KeepFactors(const std::vector<TrackPiece>& pieces, const DriftFactors& factors)
    {
        for (const TrackPiece& piece : pieces) {
            std::vector<double>& v = Variances.emplace_back();
            std::vector<double>& g = Covariances.emplace_back();
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                const int64_t frame = piece.FirstFrame + static_cast<int64_t>(k);
                // Their inverses, 0 where a factor is negligible: multiplying is cheaper.
                const double variance = factors.Variance(frame);
                const double covariance = k + 1 < piece.Dx.size() ? factors.Covariance(frame) : 0;
                v.push_back(variance > NegligibleFactor ? 1 / variance : 0);
                g.push_back(covariance > NegligibleFactor ? 1 / covariance : 0);
            }
        }
    }

    // The covariance-based estimate of each track of a set as CveByTrack makes it (PieceCve on
    // each piece, weighted by its displacements), into `byTrack`; and the set's components'
    // excess kurtosis, of those DisplacementComponents gives.
    double Estimate(const std::vector<TrackPiece>& set, double frameIntervalS, double blur,
                    std::vector<WeightedSums>& byTrack) const
    {
        std::fill(byTrack.begin(), byTrack.end(), WeightedSums{});
        double n = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        const auto moments = [&](double c) {
            const double c2 = c * c;
            n += 1;
            s1 += c;
            s2 += c2;
            s3 += c2 * c;
            s4 += c2 * c2;
        };
        for (std::size_t p = 0; p < set.size(); ++p) {
            const TrackPiece& piece = set[p];
            const std::vector<double>& v = Variances[p];
            const std::vector<double>& g = Covariances[p];
            double squares = 0, products = 0, squareCount = 0, productCount = 0;
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                if (v[k] > 0) {
                    squares += (piece.Dx[k] * piece.Dx[k] + piece.Dy[k] * piece.Dy[k]) * v[k];
                    squareCount += 2;
                    moments(piece.Dx[k]);
                    moments(piece.Dy[k]);
                }
                if (g[k] > 0) {
                    products += (piece.Dx[k] * piece.Dx[k + 1] + piece.Dy[k] * piece.Dy[k + 1]) * g[k];
                    productCount += 2;
                }
            }
            if (squareCount == 0 || productCount == 0) {
                continue;
            }
            const double meanSquare = squares / squareCount;
            const double meanProduct = products / productCount;
            const double weight = double(piece.Dx.size());
            WeightedSums& track = byTrack[piece.Track];
            track.Diffusion += weight * (meanSquare / (2 * frameIntervalS) + meanProduct / frameIntervalS);
            track.Square += weight * (blur * meanSquare + (2 * blur - 1) * meanProduct);
            track.Weight += weight;
        }
        if (n < 4) {
            return NaN;
        }
        const double mean = s1 / n;
        const double m2 = s2 / n - mean * mean;
        const double m4 = s4 / n - 4 * mean * s3 / n + 6 * mean * mean * s2 / n - 3 * mean * mean * mean * mean;
        return m2 > 0 ? m4 / (m2 * m2) - 3 : NaN;
    }

    // Set `number` of `seed` into `out`, which has the pieces' shape; `sums` a buffer for the
    // frames' sums.
    void Make(uint64_t seed, int64_t number, std::vector<TrackPiece>& out, std::vector<double>& sums) const
    {
        NormalDeviates normal(SeedStream(seed, number));
        for (TrackPiece& piece : out) {
            double beforeX = normal.Next();
            double beforeY = normal.Next();
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                const double x = normal.Next();
                const double y = normal.Next();
                piece.Dx[k] = A * x + B * beforeX;
                piece.Dy[k] = A * y + B * beforeY;
                beforeX = x;
                beforeY = y;
            }
        }
        if (!DriftRemoved) {
            return;
        }
        // x's sum of frame f at 2f, y's at 2f + 1.
        sums.assign(2 * Counts.size(), 0.0);
        for (const TrackPiece& piece : out) {
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                const std::size_t f = std::size_t(piece.FirstFrame - First) + k;
                sums[2 * f] += piece.Dx[k];
                sums[2 * f + 1] += piece.Dy[k];
            }
        }
        for (TrackPiece& piece : out) {
            for (std::size_t k = 0; k < piece.Dx.size(); ++k) {
                const std::size_t f = std::size_t(piece.FirstFrame - First) + k;
                piece.Dx[k] -= sums[2 * f] / Counts[f];
                piece.Dy[k] -= sums[2 * f + 1] / Counts[f];
            }
        }
    }

private:
    bool DriftRemoved;
    double A = 0;
    double B = 0;
    int64_t First = 0;
    std::vector<double> Counts;
    std::vector<std::vector<double>> Variances;
    std::vector<std::vector<double>> Covariances;
};

// Runs work(k, n) for k = 0 … n − 1, n threads one a core; the parts a thread the system would
// not start was to run are run here. Rethrows the first exception a part raised.
void RunOnCores(const std::function<void(int, int)>& work)
{
    const int count = std::min(WorkerThreads(0), DiagnosticSets);
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    const auto part = [&](int k) {
        try {
            work(k, count);
        } catch (...) {
            failures[std::size_t(k)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (int k = 1; k < count; ++k) {
        try {
            threads.emplace_back(part, k);
        } catch (const std::system_error&) {
            break;
        }
    }
    part(0);
    for (int k = int(threads.size()) + 1; k < count; ++k) {
        part(k);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace

PowerLaw FitPowerLaw(const std::vector<double>& msd, const std::vector<double>& pairs)
{
    std::vector<double> n, y, w;
    for (std::size_t i = 0; i < msd.size() && i < pairs.size() && i < std::size_t(DiagnosticLags); ++i) {
        const double lag = double(i + 1);
        if (pairs[i] > 0 && msd[i] > 0 && std::isfinite(msd[i])) {
            n.push_back(lag);
            y.push_back(msd[i]);
            w.push_back(pairs[i] / (lag * msd[i] * msd[i]));
        }
    }
    PowerLaw law{NaN, NaN, NaN};
    if (n.size() < 3) {
        return law;
    }
    // A coarse grid, then the golden section around its best.
    constexpr double Lowest = 0.05, Highest = 3, Step = 0.1;
    double best = Lowest;
    double bestSquares = std::numeric_limits<double>::infinity();
    for (double alpha = Lowest; alpha <= Highest + 1e-9; alpha += Step) {
        const double squares = ResidualAt(alpha, n, y, w).Squares;
        if (squares < bestSquares) {
            bestSquares = squares;
            best = alpha;
        }
    }
    if (!std::isfinite(bestSquares)) {
        return law;
    }
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double low = std::max(Lowest, best - Step), high = std::min(Highest, best + Step);
    double left = high - golden * (high - low), right = low + golden * (high - low);
    double atLeft = ResidualAt(left, n, y, w).Squares, atRight = ResidualAt(right, n, y, w).Squares;
    for (int i = 0; i < 32; ++i) {
        if (atLeft < atRight) {
            high = right;
            right = left;
            atRight = atLeft;
            left = high - golden * (high - low);
            atLeft = ResidualAt(left, n, y, w).Squares;
        } else {
            low = left;
            left = right;
            atLeft = atRight;
            right = low + golden * (high - low);
            atRight = ResidualAt(right, n, y, w).Squares;
        }
    }
    law.Alpha = (low + high) / 2;
    const PowerLawResidual fit = ResidualAt(law.Alpha, n, y, w);
    law.Offset = fit.Offset;
    law.Scale = fit.Scale;
    return law;
}

double ExcessKurtosis(const std::vector<double>& values)
{
    if (values.size() < 4) {
        return NaN;
    }
    double mean = 0;
    for (const double v : values) {
        mean += v;
    }
    mean /= double(values.size());
    double m2 = 0, m4 = 0;
    for (const double v : values) {
        const double d = (v - mean) * (v - mean);
        m2 += d;
        m4 += d * d;
    }
    m2 /= double(values.size());
    m4 /= double(values.size());
    return m2 > 0 ? m4 / (m2 * m2) - 3 : NaN;
}

double AndersonDarling(std::vector<double> uniforms)
{
    std::sort(uniforms.begin(), uniforms.end());
    const double n = double(uniforms.size());
    double sum = 0;
    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        sum += double(2 * i + 1) * (std::log(uniforms[i]) + std::log1p(-uniforms[uniforms.size() - 1 - i]));
    }
    return -n - sum / n;
}

DiffusionDiagnostics DiagnoseDiffusion(const std::vector<TrackPiece>& pieces, const DriftFactors& factors,
                                       bool driftRemoved, const std::vector<WeightedSums>& cve,
                                       const std::vector<std::size_t>& used, const DiffusionEstimate& primary,
                                       const std::vector<double>& components, double frameIntervalS, double blur,
                                       uint64_t seed, int replicates)
{
    DiffusionDiagnostics out;
    for (const std::size_t t : used) {
        out.PerTrackDiffusion.push_back(cve[t].Mean().Diffusion);
    }
    out.Alpha = AlphaOf(pieces, factors, used, cve.size(), seed, replicates);
    out.KurtosisExcess = ExcessKurtosis(components);
    if (!(primary.Diffusion > 0) || pieces.empty()) {
        return out;
    }

    // The sets of pure diffusion: each track's D relative to its set's, and the set's kurtosis.
    SimulatedSets sets(pieces, driftRemoved, primary, frameIntervalS, blur);
    sets.KeepFactors(pieces, factors);
    std::vector<std::vector<double>> ratios(used.size(), std::vector<double>(DiagnosticSets));
    std::vector<double> kurtoses(DiagnosticSets);
    // Streams apart from any other use of the seed; a set's stream is its own, so the sets are the
    // same whichever thread makes them.
    const uint64_t streams = seed ^ 0x9D1A6E05C0FFEEull;
    const auto make = [&](int from, int every) {
        std::vector<TrackPiece> simulated = pieces;
        std::vector<WeightedSums> byTrack(cve.size());
        std::vector<double> sums;
        for (int s = from; s < DiagnosticSets; s += every) {
            sets.Make(streams, s, simulated, sums);
            kurtoses[std::size_t(s)] = sets.Estimate(simulated, frameIntervalS, blur, byTrack);
            const double pooled = SumOver(byTrack, used).Mean().Diffusion;
            for (std::size_t j = 0; j < used.size(); ++j) {
                ratios[j][std::size_t(s)] = byTrack[used[j]].Mean().Diffusion / pooled;
            }
        }
    };
    RunOnCores(make);
    out.SimulatedSets = DiagnosticSets;
    // The kurtosis's range: that of the sets, beyond which one in about 200 of pure diffusion falls
    // on each side.
    out.KurtosisLow = *std::min_element(kurtoses.begin(), kurtoses.end());
    out.KurtosisHigh = *std::max_element(kurtoses.begin(), kurtoses.end());

    if (used.size() < 3) {
        return out;
    }
    // Each track's D as a rank among its own simulated ones (uniform for pure diffusion, whatever
    // the track's length), the ranks' Anderson–Darling distance from uniform, and that distance's
    // rank among the sets', each set ranked against the others.
    const double sets_ = double(DiagnosticSets);
    std::vector<double> observed(used.size());
    std::vector<std::vector<double>> perSet(DiagnosticSets, std::vector<double>(used.size()));
    for (std::size_t j = 0; j < used.size(); ++j) {
        std::vector<double> sorted = ratios[j];
        std::sort(sorted.begin(), sorted.end());
        const double ratio = cve[used[j]].Mean().Diffusion / primary.Diffusion;
        const auto below = [&](double v) {
            return double(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
        };
        observed[j] = (below(ratio) + 0.5) / (sets_ + 1);
        for (int s = 0; s < DiagnosticSets; ++s) {
            perSet[std::size_t(s)][j] = (below(ratios[j][std::size_t(s)]) + 0.5) / sets_;
        }
    }
    const double statistic = AndersonDarling(observed);
    int asLarge = 0;
    for (const std::vector<double>& set : perSet) {
        asLarge += AndersonDarling(set) >= statistic ? 1 : 0;
    }
    out.PerTrackP = double(1 + asLarge) / (sets_ + 1);
    return out;
}

bool AlphaFails(const DiffusionDiagnostics& diagnostics)
{
    return diagnostics.Alpha.Low > 1 || diagnostics.Alpha.High < 1;
}

bool KurtosisFails(const DiffusionDiagnostics& diagnostics)
{
    return diagnostics.KurtosisExcess > diagnostics.KurtosisHigh || diagnostics.KurtosisExcess < diagnostics.KurtosisLow;
}

bool PerTrackFails(const DiffusionDiagnostics& diagnostics)
{
    return diagnostics.PerTrackP < DiagnosticLevel;
}

} // namespace altavan
