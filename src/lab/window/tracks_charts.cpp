#include "lab/window/tracks_charts.h"

#include "lab/engine/physics.h"
#include "lab/window/lab_charts.h"

#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace altavan {

namespace {

// Lags shown: the fit uses a few, and beyond some tens the MSD of short tracks is noise.
constexpr std::size_t ShownLags = 30;
// Bins of the displacements' histogram, over ±4 predicted standard deviations.
constexpr int Bins = 41;
constexpr double BinSpan = 4;

// Two value axes with their titles, added to the chart.
std::pair<QValueAxis*, QValueAxis*> ValueAxes(QChart* chart, const QString& x, const QString& y)
{
    auto* horizontal = new QValueAxis;
    horizontal->setTitleText(x);
    auto* vertical = new QValueAxis;
    vertical->setTitleText(y);
    chart->addAxis(horizontal, Qt::AlignBottom);
    chart->addAxis(vertical, Qt::AlignLeft);
    return {horizontal, vertical};
}

// Adds a series on both axes.
void Put(QChart* chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

void ShowTracksMsd(QChart* chart, const TrackFigures& figures)
{
    ClearChart(chart, QStringLiteral("Средний квадрат смещения треков"));
    if (figures.Msd.empty()) {
        return;
    }
    auto* measured = new QScatterSeries;
    measured->setName(QStringLiteral("по трекам"));
    measured->setMarkerSize(7);
    auto* fit = new QLineSeries;
    fit->setName(QStringLiteral("4Dτ + 4σ² − 8RDΔt"));
    auto* low = new QLineSeries;
    auto* high = new QLineSeries;
    const std::size_t shown = std::min(ShownLags, figures.Msd.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const TrackMsdPoint& point = figures.Msd[i];
        measured->append(point.LagSeconds, point.MeanSquareUm2);
        if (std::isfinite(point.FitUm2)) {
            fit->append(point.LagSeconds, point.FitUm2);
        }
        if (std::isfinite(point.FitLowUm2) && std::isfinite(point.FitHighUm2)) {
            low->append(point.LagSeconds, point.FitLowUm2);
            high->append(point.LagSeconds, point.FitHighUm2);
        }
    }
    const auto [x, y] = ValueAxes(chart, QStringLiteral("τ, с"), QStringLiteral("⟨r²⟩, мкм²"));
    if (low->count() > 0) {
        auto* band = new QAreaSeries(high, low);
        // The area takes its bounds without owning them.
        high->setParent(band);
        low->setParent(band);
        band->setName(QStringLiteral("95 % интервал D"));
        band->setOpacity(0.3);
        Put(chart, band, x, y);
    } else {
        delete low;
        delete high;
    }
    Put(chart, fit, x, y);
    Put(chart, measured, x, y);
}

void ShowDisplacements(QChart* chart, const TrackFigures& figures)
{
    ClearChart(chart, QStringLiteral("Смещения за кадр по x и y"));
    const std::vector<double>& values = figures.DisplacementComponentsUm;
    const double variance = figures.PredictedComponentVarianceUm2;
    if (values.empty() || !(variance > 0)) {
        return;
    }
    const double spread = std::sqrt(variance);
    const double width = 2 * BinSpan * spread / Bins;
    const double start = -BinSpan * spread;
    std::vector<double> counts(Bins);
    for (const double v : values) {
        const double bin = std::floor((v - start) / width);
        if (bin >= 0 && bin < Bins) {
            counts[static_cast<std::size_t>(bin)] += 1;
        }
    }
    auto* observed = new QLineSeries;
    observed->setName(QStringLiteral("смещения"));
    auto* expected = new QLineSeries;
    expected->setName(QStringLiteral("Гаусс: 2DΔt + 2σ² − 4RDΔt"));
    double top = 0;
    for (int i = 0; i < Bins; ++i) {
        // Each bin drawn as a step.
        const double left = start + i * width;
        observed->append(left, counts[i]);
        observed->append(left + width, counts[i]);
        top = std::max(top, counts[i]);
    }
    const double total = double(values.size());
    for (int i = 0; i <= 4 * Bins; ++i) {
        const double at = start + i * width / 4;
        const double density = std::exp(-at * at / (2 * variance)) / std::sqrt(2 * physics::Pi * variance);
        expected->append(at, total * width * density);
        top = std::max(top, total * width * density);
    }
    const auto [x, y] = ValueAxes(chart, QStringLiteral("смещение, мкм"), QStringLiteral("число смещений"));
    x->setRange(start, -start);
    y->setRange(0, top * 1.1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    Put(chart, observed, x, y);
    Put(chart, expected, x, y);
}

} // namespace altavan
