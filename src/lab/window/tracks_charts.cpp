#include "lab/window/tracks_charts.h"

#include "lab/engine/physics.h"
#include "lab/window/lab_charts.h"

#include <QAreaSeries>
#include <QChart>
#include <QLocale>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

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

void ShowTracksMsdLogLog(QChart* chart, const TrackFigures& figures)
{
    const Estimate& alpha = figures.Diagnostics.Alpha;
    QString title = QStringLiteral("MSD треков в логарифмах");
    if (std::isfinite(alpha.Value)) {
        title += QStringLiteral(": α = %1").arg(QLocale().toString(alpha.Value, 'g', 3));
        if (std::isfinite(alpha.Low)) {
            title += QStringLiteral(" (99 % интервал %1 … %2)")
                         .arg(QLocale().toString(alpha.Low, 'g', 3), QLocale().toString(alpha.High, 'g', 3));
        }
    }
    ClearChart(chart, title);
    auto* measured = new QScatterSeries;
    measured->setName(QStringLiteral("по трекам"));
    measured->setMarkerSize(6);
    double lowX = std::numeric_limits<double>::infinity(), highX = 0;
    double lowY = std::numeric_limits<double>::infinity(), highY = 0;
    for (const TrackMsdPoint& point : figures.Msd) {
        if (point.MeanSquareUm2 > 0 && point.LagSeconds > 0) {
            measured->append(point.LagSeconds, point.MeanSquareUm2);
            lowX = std::min(lowX, point.LagSeconds);
            highX = std::max(highX, point.LagSeconds);
            lowY = std::min(lowY, point.MeanSquareUm2);
            highY = std::max(highY, point.MeanSquareUm2);
        }
    }
    const double d = figures.Diffusion.Value;
    if (measured->count() == 0 || !(d > 0)) {
        delete measured;
        return;
    }
    auto* guide = new QLineSeries;
    guide->setName(QStringLiteral("наклон 1: 4D̂τ"));
    guide->append(lowX, 4 * d * lowX);
    guide->append(highX, 4 * d * highX);
    lowY = std::min(lowY, 4 * d * lowX);
    highY = std::max(highY, 4 * d * highX);
    auto* x = new QLogValueAxis;
    x->setTitleText(QStringLiteral("τ, с (логарифмическая шкала)"));
    auto* y = new QLogValueAxis;
    y->setTitleText(QStringLiteral("⟨r²⟩, мкм² (логарифмическая шкала)"));
    // Localized numbers take only a format with an explicit precision.
    x->setLabelFormat(QStringLiteral("%.3g"));
    y->setLabelFormat(QStringLiteral("%.3g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(guide), static_cast<QAbstractSeries*>(measured)}) {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    x->setRange(lowX / 1.5, highX * 1.5);
    y->setRange(lowY / 1.5, highY * 1.5);
}

void ShowPerTrackDiffusion(QChart* chart, const TrackFigures& figures)
{
    const DiffusionDiagnostics& diagnostics = figures.Diagnostics;
    QString title = QStringLiteral("D по трекам");
    if (std::isfinite(diagnostics.PerTrackP)) {
        title += QStringLiteral(": p = %1 против одной диффузии").arg(QLocale().toString(diagnostics.PerTrackP, 'g', 2));
    }
    ClearChart(chart, title);
    std::vector<double> values;
    for (const double d : diagnostics.PerTrackDiffusion) {
        if (std::isfinite(d)) {
            values.push_back(d);
        }
    }
    if (values.size() < 2) {
        return;
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const double start = *lowest;
    const double span = std::max(*highest - *lowest, 1e-12);
    // About the square root of the tracks, from 5 to 40 bins.
    const int bins = std::clamp(static_cast<int>(std::lround(std::sqrt(double(values.size())))), 5, 40);
    const double width = span / bins;
    std::vector<double> counts(static_cast<std::size_t>(bins));
    for (const double v : values) {
        counts[static_cast<std::size_t>(std::clamp(static_cast<int>((v - start) / width), 0, bins - 1))] += 1;
    }
    auto* observed = new QLineSeries;
    observed->setName(QStringLiteral("треков"));
    double top = 0;
    for (int i = 0; i < bins; ++i) {
        const double left = start + i * width;
        observed->append(left, counts[std::size_t(i)]);
        observed->append(left + width, counts[std::size_t(i)]);
        top = std::max(top, counts[std::size_t(i)]);
    }
    auto* ensemble = new QLineSeries;
    ensemble->setName(QStringLiteral("D̂ по всем трекам"));
    ensemble->append(figures.Diffusion.Value, 0);
    ensemble->append(figures.Diffusion.Value, top * 1.1);
    const auto [x, y] = ValueAxes(chart, QStringLiteral("D трека, мкм²/с"), QStringLiteral("число треков"));
    x->setRange(std::min(start, figures.Diffusion.Value) - width, std::max(start + span, figures.Diffusion.Value) + width);
    y->setRange(0, top * 1.1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    Put(chart, observed, x, y);
    Put(chart, ensemble, x, y);
}

} // namespace altavan
