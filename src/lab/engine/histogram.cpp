#include "lab/engine/histogram.h"

#include "results/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

namespace altavan {

namespace {

// A length in µm as the table's value text gives it, for the bars; read back whatever the
// process's locale, whose decimal mark may be a comma.
double TableValue(int64_t pixels, int32_t scale)
{
    const std::string text = ValueText(static_cast<double>(pixels), scale, ".");
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A µm value as a whole number of hundredths, the table's resolution.
int64_t Hundredths(double um)
{
    return std::llround(um * 100);
}

// The bars of counts keyed by hundredths of a µm, with the model's lengths expected in equal shares.
std::vector<HistogramBar> Bars(const std::map<int64_t, int64_t>& observed, int64_t count, const Parameters& params)
{
    std::map<int64_t, HistogramBar> bars;
    for (const auto& [key, times] : observed) {
        bars[key].Observed = times;
    }
    const StepRange range = StepLengthRange(params);
    for (int64_t i = 0; i < range.Span; ++i) {
        HistogramBar& bar = bars[Hundredths(TableValue(range.Low + i, params.Scale))];
        bar.Expected += static_cast<double>(count) / static_cast<double>(range.Span);
    }
    std::vector<HistogramBar> out;
    for (auto& [key, bar] : bars) {
        bar.LengthUm = static_cast<double>(key) / 100;
        bar.LowUm = bar.LengthUm;
        bar.HighUm = bar.LengthUm;
        out.push_back(bar);
    }
    return out;
}

} // namespace

std::vector<HistogramBar> ExperimentHistogram(const Summary& summary, const Parameters& params)
{
    if (summary.Model == WalkModel::Brownian) {
        // The model's lengths are equally likely in each bin. The last bin is open; its bar is
        // drawn up to the length that 99 % of the moves stay below (r² = 4Dt·ln 100), as wide as
        // the tail that holds most of its counts.
        std::vector<HistogramBar> bars;
        const double drawnEnd = std::sqrt(summary.ModelMeanSquareStepUm2 * std::log(100.0));
        for (const LengthBin& bin : summary.LengthBins) {
            HistogramBar bar;
            bar.LowUm = bin.LowUm;
            bar.HighUm = std::isfinite(bin.HighUm) ? bin.HighUm : std::max(drawnEnd, bin.LowUm);
            bar.LengthUm = (bar.LowUm + bar.HighUm) / 2;
            bar.Observed = bin.Observed;
            bar.Expected = static_cast<double>(summary.Count) / static_cast<double>(summary.LengthBins.size());
            bars.push_back(bar);
        }
        return bars;
    }
    std::map<int64_t, int64_t> observed;
    for (const auto& [pixels, times] : summary.StepCounts) {
        observed[Hundredths(TableValue(pixels, params.Scale))] += times;
    }
    return Bars(observed, summary.Count, params);
}

std::vector<HistogramBar> TableHistogram(const std::vector<double>& stepsUm, const Parameters& params)
{
    std::map<int64_t, int64_t> observed;
    for (const double um : stepsUm) {
        ++observed[Hundredths(um)];
    }
    return Bars(observed, static_cast<int64_t>(stepsUm.size()), params);
}

} // namespace altavan
