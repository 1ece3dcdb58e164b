#include "lab/engine/statistics.h"

#include "lab/engine/physics.h"
#include "platform/extended.h"
#include "sim/fields.h"
#include "sim/walk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace altavan {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Square micrometres to square metres, micrometres to metres.
constexpr long double SquareMicro = 1e-12L;
constexpr long double Micro = 1e-6L;
// Two-sided 95 % quantile of the normal distribution, the limit of Student's t.
constexpr long double Z95 = 1.959963984540054L;
// Length counts kept in an array up to this many lengths; beyond it the χ² does not apply.
constexpr int64_t MaxCountedLengths = 64;
// The slope is fitted where the model's line stays below this share of the walls' plateau, so
// that the walls have not yet bent the measured curve.
constexpr long double PlateauShare = 0.1L;
// Beyond EveryMsdLag each kept lag is 1/43 past the last: some hundred a decade.
constexpr int64_t LagStepDivisor = 43;

// The mean of L² over the whole numbers Low … Low + Span − 1, in px².
long double ModelMeanSquare(const StepRange& range)
{
    const long double low = range.Low;
    const long double s = range.Span;
    return (s * low * low + low * s * (s - 1) + (s - 1) * s * (2 * s - 1) / 6) / s;
}

// Micrometres per pixel at the parameters' scale; a scale of 0 raises ZeroDivideError.
long double MicrometresPerPixelAt(const Parameters& params)
{
    return Div(MicrometresPerPixel, params.Scale);
}

// The dimensions whose mean squares add up in a move's ⟨L²⟩ = 2·dimensions·D·t: the program's
// walk puts the three of space into each planar step, the Brownian model's moves have the plane's two.
int Dimensions(WalkModel model)
{
    return model == WalkModel::Brownian ? 2 : 3;
}

// The factor D̂ / ⟨L²⟩ with L² in µm², in m²/s per µm².
long double DiffusionPerSquareUm(const Parameters& params, WalkModel model)
{
    return SquareMicro / (2 * Dimensions(model) * static_cast<long double>(params.Interval));
}

// The factor k̂ / ⟨L²⟩ with L² in µm²: 6π·η·a / T times D̂ / ⟨L²⟩, in SI units.
long double BoltzmannPerSquareUm(const Parameters& params, WalkModel model)
{
    const long double a = static_cast<long double>(params.ParticleRadius) * Micro;
    return physics::StokesDrag<long double>(params.Viscosity, a) / static_cast<long double>(params.Temperature) *
           DiffusionPerSquareUm(params, model);
}

// The model's own mean square of a move in µm²: of the eight lengths of the program's walk, or
// 4Dt of the Brownian model.
long double ModelSquareOf(const Parameters& params, WalkModel model)
{
    if (model == WalkModel::Brownian)
        return 4 * static_cast<long double>(ModelDiffusion(params)) * params.Interval / SquareMicro;
    const long double micrometres = MicrometresPerPixelAt(params);
    return ModelMeanSquare(StepLengthRange(params)) * micrometres * micrometres;
}

// The figures that follow from n step lengths with mean and standard deviation of L² (µm²).
void FillStepFigures(Summary& summary, const Parameters& params, WalkModel model, int64_t count,
                     long double meanUm2, long double sdUm2)
{
    const long double factor = BoltzmannPerSquareUm(params, model);
    summary.Model = model;
    summary.Count = count;
    summary.MeanSquareStepUm2 = double(meanUm2);
    summary.Diffusion = double(meanUm2 * DiffusionPerSquareUm(params, model));
    const long double k = factor * meanUm2;
    const long double error = factor * sdUm2 / std::sqrt(static_cast<long double>(count));
    summary.Boltzmann = double(k);
    summary.BoltzmannError = double(error);
    // Student's t, not the normal quantile: the spread is estimated from the same n lengths.
    const long double t = StudentQuantile95(count - 1);
    summary.BoltzmannLow = double(k - t * error);
    summary.BoltzmannHigh = double(k + t * error);
    summary.Avogadro = double(physics::Avogadro(k));
    summary.DeviationInErrors = double((k - physics::Boltzmann) / error);
    const long double square = ModelSquareOf(params, model);
    summary.ModelMeanSquareStepUm2 = double(square);
    // The Brownian model's moves follow from the program's k itself.
    summary.ModelBoltzmann = model == WalkModel::Brownian ? physics::Boltzmann : double(factor * square);
    summary.DeviationFromModelInErrors = double((k - summary.ModelBoltzmann) / error);
}

// The figures a summary without an MSD leaves unknown.
void ClearSlopeFigures(Summary& summary)
{
    summary.SlopeLags = 0;
    summary.SlopeMaxLagSeconds = NaN;
    summary.DiffusionFromSlope = NaN;
    summary.DiffusionFromSlopeError = NaN;
    summary.DiffusionFromSlopeLow = NaN;
    summary.DiffusionFromSlopeHigh = NaN;
}

// The regularised upper incomplete gamma function Q(a, x): the series below a + 1, the
// continued fraction (modified Lentz) above.
double UpperGamma(double a, double x)
{
    if (!(x > 0))
        return 1;
    const double logPrefix = -x + a * std::log(x) - std::lgamma(a);
    constexpr double Epsilon = 1e-15;
    constexpr int MaxTerms = 10000;
    if (x < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < MaxTerms; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * Epsilon)
                break;
        }
        return std::max(0.0, 1 - sum * std::exp(logPrefix));
    }
    constexpr double Tiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / Tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < MaxTerms; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < Tiny)
            d = Tiny;
        c = b + an / c;
        if (std::fabs(c) < Tiny)
            c = Tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < Epsilon)
            break;
    }
    return std::exp(logPrefix) * h;
}

// The regularised incomplete beta function I_x(a, b): its continued fraction (modified Lentz),
// on the side of x where it converges fast.
double IncompleteBeta(double a, double b, double x)
{
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    if (x > (a + 1) / (a + b + 2)) {
        return 1 - IncompleteBeta(b, a, 1 - x);
    }
    const double front = std::exp(a * std::log(x) + b * std::log1p(-x) + std::lgamma(a + b) - std::lgamma(a) -
                                  std::lgamma(b)) / a;
    constexpr double Epsilon = 1e-15;
    constexpr double Tiny = 1e-300;
    constexpr int MaxTerms = 10000;
    double f = 1;
    double c = 1;
    double d = 0;
    for (int i = 0; i <= MaxTerms; ++i) {
        const double m = static_cast<double>(i / 2);
        const double numerator = i == 0       ? 1
                                 : i % 2 == 0 ? m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m))
                                              : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
        d = 1 + numerator * d;
        d = std::fabs(d) < Tiny ? Tiny : d;
        d = 1 / d;
        c = 1 + numerator / c;
        c = std::fabs(c) < Tiny ? Tiny : c;
        f *= c * d;
        if (std::fabs(1 - c * d) < Epsilon) {
            break;
        }
    }
    return front * (f - 1);
}

// P(T > t) for Student's t with `degrees` degrees of freedom, t ≥ 0.
double StudentUpperTail(double t, double degrees)
{
    return IncompleteBeta(degrees / 2, 0.5, degrees / (degrees + t * t)) / 2;
}

// χ² of `counts` against equal shares of `total`, with its degrees of freedom and p-value.
void FillChiSquare(Summary& summary, const std::vector<int64_t>& counts, int64_t total)
{
    const long double expected = static_cast<long double>(total) / static_cast<long double>(counts.size());
    long double chi = 0;
    for (int64_t times : counts)
        chi += (times - expected) * (times - expected) / expected;
    summary.ChiSquareDegrees = int(counts.size() - 1);
    summary.ChiSquare = double(chi);
    summary.ChiSquareP = UpperGamma(summary.ChiSquareDegrees / 2.0, summary.ChiSquare / 2);
}

} // namespace

double StudentQuantile95(int64_t degrees)
{
    if (degrees < 1) {
        return NaN;
    }
    const double v = static_cast<double>(degrees);
    // Beyond a thousand degrees the Cornish–Fisher series is exact to double precision.
    constexpr int64_t SeriesFrom = 1000;
    if (degrees > SeriesFrom) {
        const double z = static_cast<double>(Z95);
        const double z2 = z * z;
        const double g1 = z * (z2 + 1) / 4;
        const double g2 = z * ((5 * z2 + 16) * z2 + 3) / 96;
        const double g3 = z * (((3 * z2 + 19) * z2 + 17) * z2 - 15) / 384;
        const double g4 = z * ((((79 * z2 + 776) * z2 + 1482) * z2 - 1920) * z2 - 945) / 92160;
        return z + (g1 + (g2 + (g3 + g4 / v) / v) / v) / v;
    }
    // Bisection on the upper tail, which falls as t grows.
    double low = 0;
    double high = 16;
    while (StudentUpperTail(high, v) > 0.025) {
        low = high;
        high *= 2;
    }
    for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
        const double middle = (low + high) / 2;
        (StudentUpperTail(middle, v) > 0.025 ? low : high) = middle;
    }
    return (low + high) / 2;
}

StepRange StepLengthRange(const Parameters& params)
{
    // In 64 bits: the bounds never wrap here, so a mean step too long for the walk's 32-bit
    // bounds (which the settings refuse) still gives eight lengths, not billions.
    const double meanStep = params.MeanStep();
    const int64_t low = Round(Sub(meanStep, StepSpread));
    const int64_t high = Round(Add(meanStep, StepSpread));
    return {std::min(low, high), std::max<int64_t>(std::max(low, high) - std::min(low, high), 1)};
}

std::vector<int64_t> MsdLags(int64_t moves)
{
    std::vector<int64_t> lags;
    for (int64_t lag = 0; lag <= moves; lag += lag < EveryMsdLag ? 1 : lag / LagStepDivisor) {
        lags.push_back(lag);
    }
    if (lags.back() != moves) {
        lags.push_back(moves);
    }
    return lags;
}

Statistics::Statistics(const Parameters& params, int64_t moves, WalkModel model, bool walls)
    : Params(params), Moves(moves), Model(model), Walls(walls)
{
    if (moves < 0)
        throw std::invalid_argument("the number of moves must not be negative");
    // A scale of 0 turns no length into micrometres: it fails here, as in the table's texts.
    const long double micrometres = MicrometresPerPixelAt(params);
    ModelSquareUm2 = ModelSquareOf(params, model);
    if (model == WalkModel::Program) {
        const StepRange range = StepLengthRange(params);
        StepLow = range.Low;
        StepSpan = range.Span;
        if (StepSpan <= MaxCountedLengths)
            Counts.assign(size_t(StepSpan), 0);
    } else {
        // Bins of equal probability under F(r) = 1 − exp(−r² / (4Dt)), whose edges are
        // r_j² = −4Dt·ln(1 − j / bins).
        MoveShift = ModelSquareUm2 / (micrometres * micrometres);
        for (int j = 1; j < RayleighBins; ++j)
            BinEdges2.push_back(double(-MoveShift * std::log1p(-static_cast<long double>(j) / RayleighBins)));
        BinCounts.assign(size_t(RayleighBins), 0);
    }
    Lags = MsdLags(moves);
    SquareSums.assign(Lags.size(), 0.0L);

    // Every lag without walls; with them only the first lags, while the model's line stays well
    // below the plateau the walls hold the particles to.
    SlopeCount = int64_t(Lags.size()) - 1;
    if (walls) {
        const long double limit = PlateauShare * PlateauUm2();
        SlopeCount = 0;
        while (SlopeCount + 1 < int64_t(Lags.size()) && ModelSquareUm2 * Lags[size_t(SlopeCount + 1)] < limit)
            ++SlopeCount;
    }
    for (int64_t i = 1; i <= SlopeCount; ++i) {
        const long double lag = static_cast<long double>(Lags[size_t(i)]) * params.Interval;
        SlopeNorm += lag * lag;
    }
}

long double Statistics::PlateauUm2() const
{
    // Positions spread evenly over a square of side s have the mean square s²/6 about its centre.
    const long double side = std::max(0.0L, Fields::Size - 2 * static_cast<long double>(Params.PixelRadius()));
    const long double micrometres = MicrometresPerPixelAt(Params);
    return side * side / 6 * micrometres * micrometres;
}

void Statistics::FinishParticle(int64_t& particles, long double& mean, long double& squares) const
{
    // Welford's running mean and sum of squared deviations of the particles' slopes.
    const long double slope = ParticleMoment / SlopeNorm;
    ++particles;
    const long double deviation = slope - mean;
    mean += deviation / particles;
    squares += deviation * (slope - mean);
}

void Statistics::Add(const ParticlePath& path)
{
    const int64_t moves = int64_t(path.Step.size());
    if (path.X.size() != path.Step.size() + 1 || path.Y.size() != path.X.size() || path.FirstFrame < 0 ||
        path.FirstFrame > Moves - moves)
        throw std::invalid_argument("a path of another number of moves");
    if (Model == WalkModel::Program) {
        for (double step : path.Step) {
            if (std::isnan(step))
                continue;
            const int64_t length = static_cast<int64_t>(step);
            const uint64_t slot = static_cast<uint64_t>(length - StepLow);
            if (slot < Counts.size())
                ++Counts[slot];
            else
                ++OtherCounts[length];
        }
    } else {
        for (double step : path.Step) {
            if (std::isnan(step))
                continue;
            const long double square = static_cast<long double>(step) * step;
            const long double deviation = square - MoveShift;
            ++MoveCount;
            MoveSum += deviation;
            MoveSquares += deviation * deviation;
            ++BinCounts[size_t(std::upper_bound(BinEdges2.begin(), BinEdges2.end(), double(square)) - BinEdges2.begin())];
        }
    }
    if (path.FirstFrame == 0) {
        if (Particles > 0 && SlopeCount >= 2)
            FinishParticle(SlopeParticles, SlopeMean, SlopeSquares);
        ParticleMoment = 0;
        StartX = path.X[0];
        StartY = path.Y[0];
        ++Particles;
    }
    // The kept lags of this piece's frames; a later piece's first frame ended the one before.
    const int64_t first = path.FirstFrame == 0 ? 0 : path.FirstFrame + 1;
    const int64_t last = path.FirstFrame + moves;
    for (size_t i = size_t(std::lower_bound(Lags.begin(), Lags.end(), first) - Lags.begin());
         i < Lags.size() && Lags[i] <= last; ++i) {
        const size_t frame = size_t(Lags[i] - path.FirstFrame);
        const long double dx = path.X[frame] - StartX;
        const long double dy = path.Y[frame] - StartY;
        const long double square = dx * dx + dy * dy;
        SquareSums[i] += square;
        if (i >= 1 && int64_t(i) <= SlopeCount)
            ParticleMoment += static_cast<long double>(Lags[i]) * Params.Interval * square;
    }
}

Summary Statistics::Result() const
{
    Summary summary;
    const long double micrometres = MicrometresPerPixelAt(Params);
    const long double square = micrometres * micrometres;
    summary.ChiSquare = NaN;
    summary.ChiSquareP = NaN;
    if (Model == WalkModel::Program) {
        for (size_t i = 0; i < Counts.size(); ++i)
            summary.StepCounts[StepLow + int64_t(i)] = Counts[i];
        for (const auto& [length, count] : OtherCounts)
            summary.StepCounts[length] += count;
        int64_t count = 0;
        long double sum = 0;
        for (const auto& [length, times] : summary.StepCounts) {
            count += times;
            sum += static_cast<long double>(length) * length * times;
        }
        const long double mean = sum / count;
        long double squares = 0;
        for (const auto& [length, times] : summary.StepCounts) {
            const long double deviation = static_cast<long double>(length) * length - mean;
            squares += deviation * deviation * times;
        }
        FillStepFigures(summary, Params, Model, count, mean * square, std::sqrt(squares / (count - 1)) * square);
        // Against equal shares of the model's lengths; a length the model cannot give makes it infinite.
        if (!Counts.empty() && StepSpan >= 2 && count > 0) {
            FillChiSquare(summary, Counts, count);
            if (!OtherCounts.empty()) {
                summary.ChiSquare = std::numeric_limits<double>::infinity();
                summary.ChiSquareP = 0;
            }
        }
    } else {
        const long double n = static_cast<long double>(MoveCount);
        const long double mean = MoveShift + MoveSum / n;
        const long double variance = (MoveSquares - MoveSum * MoveSum / n) / (n - 1);
        FillStepFigures(summary, Params, Model, MoveCount, mean * square, std::sqrt(std::max(0.0L, variance)) * square);
        for (size_t j = 0; j < BinCounts.size(); ++j) {
            LengthBin bin;
            bin.LowUm = j == 0 ? 0.0 : double(std::sqrt(static_cast<long double>(BinEdges2[j - 1])) * micrometres);
            bin.HighUm = j < BinEdges2.size() ? double(std::sqrt(static_cast<long double>(BinEdges2[j])) * micrometres)
                                              : std::numeric_limits<double>::infinity();
            bin.Observed = BinCounts[j];
            summary.LengthBins.push_back(bin);
        }
        if (MoveCount > 0)
            FillChiSquare(summary, BinCounts, MoveCount);
    }

    summary.PlateauUm2 = Walls ? double(PlateauUm2()) : NaN;
    ClearSlopeFigures(summary);
    if (Particles == 0)
        return summary;
    summary.Msd.reserve(SquareSums.size());
    for (size_t i = 0; i < SquareSums.size(); ++i) {
        const int64_t n = Lags[i];
        MsdPoint point;
        point.LagSeconds = double(static_cast<long double>(n) * Params.Interval);
        point.MeanSquareUm2 = double(SquareSums[i] / Particles * square);
        point.ModelUm2 = double(ModelSquareUm2 * n);
        point.Particles = Particles;
        summary.Msd.push_back(point);
    }
    summary.SlopeLags = SlopeCount;
    if (SlopeCount >= 1)
        summary.SlopeMaxLagSeconds = double(static_cast<long double>(Lags[size_t(SlopeCount)]) * Params.Interval);
    if (SlopeCount < 2)
        return summary;
    // The least-squares line through the origin, MSD = 2·dimensions·D·τ, is linear in each
    // particle's squared displacements: its slope is the mean of the particles' own slopes, and
    // its standard error (the jackknife's over the particles) the standard error of that mean.
    int64_t particles = SlopeParticles;
    long double mean = SlopeMean;
    long double squares = SlopeSquares;
    FinishParticle(particles, mean, squares);
    const long double toDiffusion = square * DiffusionPerSquareUm(Params, Model) * Params.Interval;
    const long double diffusion = mean * toDiffusion;
    const long double error = std::sqrt(squares / (particles - 1) / particles) * toDiffusion;
    const long double t = StudentQuantile95(particles - 1);
    summary.DiffusionFromSlope = double(diffusion);
    summary.DiffusionFromSlopeError = double(error);
    summary.DiffusionFromSlopeLow = double(diffusion - t * error);
    summary.DiffusionFromSlopeHigh = double(diffusion + t * error);
    return summary;
}

Summary Statistics::OfTable(const Parameters& params, const std::vector<double>& stepsUm)
{
    Summary summary;
    const int64_t count = int64_t(stepsUm.size());
    long double sum = 0;
    for (double step : stepsUm)
        sum += static_cast<long double>(step) * step;
    const long double mean = sum / count;
    long double squares = 0;
    for (double step : stepsUm) {
        const long double deviation = static_cast<long double>(step) * step - mean;
        squares += deviation * deviation;
    }
    FillStepFigures(summary, params, WalkModel::Program, count, mean, std::sqrt(squares / (count - 1)));
    summary.ChiSquare = NaN;
    summary.ChiSquareP = NaN;
    summary.PlateauUm2 = NaN;
    ClearSlopeFigures(summary);
    return summary;
}

} // namespace altavan
