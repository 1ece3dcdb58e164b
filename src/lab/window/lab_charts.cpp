#include "lab/window/lab_charts.h"

#include "lab/jobs/experiment_job.h"
#include "sim/fields.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QLocale>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace altavan {

namespace {

// The most bars a histogram draws.
constexpr size_t MaxHistogramBars = 500;
// About how many ticks the count axis of the histogram has.
constexpr double CountTicks = 6;

const QColor MeasuredColor(31, 119, 180);
const QColor ModelColor(44, 160, 44);
const QColor PlateauColor(214, 39, 40);
const QColor SlopeColor(255, 127, 14);

QFont ChartFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// An axis with its title in the program's font.
template <typename Axis>
Axis* TitledAxis(const QString& title)
{
    auto* axis = new Axis;
    axis->setTitleText(title);
    axis->setTitleFont(ChartFont(14, false));
    axis->setLabelsFont(ChartFont(12, false));
    return axis;
}

// Adds a series to the chart and attaches it to both axes.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

QLineSeries* LineSeries(const QString& name, const QPen& pen)
{
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPen(pen);
    return series;
}

// The whole decades around [low, high] (both positive): a log axis labels only its decades, so
// a range within one decade would have none.
std::pair<double, double> Decades(double low, double high)
{
    // The tolerance keeps an exact power of ten from reaching the next decade.
    const double first = std::floor(std::log10(low) + 1e-9);
    double last = std::ceil(std::log10(high) - 1e-9);
    if (last <= first) {
        last = first + 1;
    }
    // A hair wider: the axis works in logarithms, and an end a rounding above its decade would
    // lose that decade's label.
    return {std::pow(10.0, first) * (1 - 1e-9), std::pow(10.0, last) * (1 + 1e-9)};
}

// A step of 1, 2 or 5 times a power of ten, at least `rough` (positive).
double RoundStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / power;
    return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

// As RoundStep, and at least 1: a step of whole counts.
double WholeStep(double rough)
{
    return rough > 1 ? RoundStep(rough) : 1;
}

// The range of a bin of continuous lengths with enough decimals to tell its ends apart.
QString RangeText(double low, double high)
{
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(high - low))) + 1, 2, 6);
    const auto fixed = [decimals](double value) {
        return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
    };
    return fixed(low) + QStringLiteral("–") + fixed(high);
}

} // namespace

void ClearChart(QChart* chart, const QString& title)
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    // The axes' numbers with the Russian decimal comma, whatever the user's locale.
    chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    chart->setLocalizeNumbers(true);
    chart->setTitle(title);
    chart->setTitleFont(ChartFont(17, true));
    chart->legend()->setFont(ChartFont(13, false));
}

void ShowMsd(QChart* chart, const Summary& figures, bool logAxes)
{
    ClearChart(chart, QStringLiteral("Средний квадрат смещения"));
    const std::vector<MsdPoint>& msd = figures.Msd;
    if (msd.empty()) {
        return;
    }
    const bool brownian = figures.Model == WalkModel::Brownian;
    auto* measured = LineSeries(QStringLiteral("опыт ⟨r²⟩"), QPen(MeasuredColor, 2));
    auto* model = LineSeries(brownian ? QStringLiteral("модель 4Dτ") : QStringLiteral("модель n⟨L²⟩"),
                             QPen(ModelColor, 2));
    auto* slope = new QScatterSeries;
    slope->setColor(SlopeColor);
    slope->setBorderColor(SlopeColor);
    slope->setMarkerSize(8);
    // The legend is one row: short names, the figures themselves are in the summary.
    slope->setName(QStringLiteral("лаги оценки D по наклону"));
    // The extent of everything drawn, so that the axes hold it all and nothing is clipped.
    double lowX = std::numeric_limits<double>::infinity();
    double highX = 0;
    double lowY = std::numeric_limits<double>::infinity();
    double highY = 0;
    const auto extend = [&](double x, double y) {
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
    };
    for (const int64_t index : ExperimentJob::KeptFrames(static_cast<int64_t>(msd.size()) - 1)) {
        const MsdPoint& point = msd[size_t(index)];
        if (logAxes && (point.LagSeconds <= 0 || point.MeanSquareUm2 <= 0 || point.ModelUm2 <= 0)) {
            continue;
        }
        measured->append(point.LagSeconds, point.MeanSquareUm2);
        model->append(point.LagSeconds, point.ModelUm2);
        extend(point.LagSeconds, point.MeanSquareUm2);
        extend(point.LagSeconds, point.ModelUm2);
        // A relative margin: the longest lag of the fit is a product of the same two numbers.
        if (figures.SlopeLags > 0 && point.LagSeconds > 0 &&
            point.LagSeconds <= figures.SlopeMaxLagSeconds * (1 + 1e-12)) {
            slope->append(point.LagSeconds, point.MeanSquareUm2);
        }
    }
    if (measured->count() == 0) {
        delete measured;
        delete model;
        delete slope;
        return;
    }
    const bool plateau = std::isfinite(figures.PlateauUm2) && figures.PlateauUm2 > 0;
    if (plateau) {
        extend(lowX, figures.PlateauUm2);
    }
    QAbstractAxis* x = nullptr;
    QAbstractAxis* y = nullptr;
    if (logAxes) {
        auto* logX = TitledAxis<QLogValueAxis>(QStringLiteral("τ, с (логарифмическая шкала)"));
        auto* logY = TitledAxis<QLogValueAxis>(QStringLiteral("⟨r²⟩, мкм² (логарифмическая шкала)"));
        // Localized numbers take only a format with an explicit precision; a bare "%g" labels nothing.
        logX->setLabelFormat(QStringLiteral("%.6g"));
        logY->setLabelFormat(QStringLiteral("%.6g"));
        logX->setMinorTickCount(-1);
        logY->setMinorTickCount(-1);
        x = logX;
        y = logY;
    } else {
        x = TitledAxis<QValueAxis>(QStringLiteral("τ, с"));
        y = TitledAxis<QValueAxis>(QStringLiteral("⟨r²⟩, мкм²"));
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    QLineSeries* level = nullptr;
    if (plateau) {
        // Drawn first, so that the measurement stays visible where it reaches the level.
        QPen pen(PlateauColor, 2);
        pen.setStyle(Qt::DashLine);
        level = LineSeries(QStringLiteral("плато s²/6: равномерно по квадрату"), pen);
        Attach(chart, level, x, y);
    }
    Attach(chart, measured, x, y);
    Attach(chart, model, x, y);
    // The ranges once the series are attached, which set the axes to the series' own extent.
    double fromX = 0;
    double toX = 0;
    double fromY = 0;
    double toY = 0;
    if (logAxes) {
        std::tie(fromX, toX) = Decades(lowX, highX);
        std::tie(fromY, toY) = Decades(lowY, highY);
    } else {
        // Round ends and ticks; the range only grows.
        auto* valueX = static_cast<QValueAxis*>(x);
        auto* valueY = static_cast<QValueAxis*>(y);
        valueX->setRange(0, highX > 0 ? highX : 1);
        valueY->setRange(0, highY > 0 ? highY : 1);
        valueX->applyNiceNumbers();
        valueY->applyNiceNumbers();
        std::tie(fromX, toX) = std::pair(valueX->min(), valueX->max());
        std::tie(fromY, toY) = std::pair(valueY->min(), valueY->max());
    }
    if (level) {
        // Across the whole lag axis.
        level->append(fromX, figures.PlateauUm2);
        level->append(toX, figures.PlateauUm2);
    }
    if (slope->count() > 0) {
        Attach(chart, slope, x, y);
    } else {
        delete slope;
    }
    x->setRange(fromX, toX);
    y->setRange(fromY, toY);
}

void ShowHistogram(QChart* chart, const std::vector<HistogramBar>& bars)
{
    ClearChart(chart, QStringLiteral("Длины шагов"));
    if (bars.empty()) {
        return;
    }
    if (bars.size() > MaxHistogramBars) {
        // Bars beyond counting would stall the window and show nothing readable.
        chart->setTitle(QStringLiteral("Длины шагов: %1 разных длин, больше %2 — гистограмма не строится")
                            .arg(bars.size())
                            .arg(MaxHistogramBars));
        return;
    }
    auto* observed = new QBarSet(QStringLiteral("число шагов"));
    auto* expected = new QBarSet(QStringLiteral("ожидается по модели"));
    QStringList lengths;
    double top = 0;
    for (const HistogramBar& bar : bars) {
        observed->append(static_cast<double>(bar.Observed));
        expected->append(bar.Expected);
        // The table's lengths are cut to hundredths: two decimals tell each one apart.
        lengths << (bar.LowUm < bar.HighUm ? RangeText(bar.LowUm, bar.HighUm)
                                           : QString::number(bar.LengthUm, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
        top = std::max({top, static_cast<double>(bar.Observed), bar.Expected});
    }
    auto* series = new QBarSeries;
    series->append(observed);
    series->append(expected);
    auto* x = TitledAxis<QBarCategoryAxis>(QStringLiteral("длина шага, мкм"));
    x->append(lengths);
    auto* y = TitledAxis<QValueAxis>(QStringLiteral("число шагов"));
    // Ticks on whole counts only, from 0 in equal whole steps.
    const double step = WholeStep(top * 1.1 / CountTicks);
    y->setRange(0, std::max(1.0, std::ceil(top * 1.1 / step)) * step);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(step);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    Attach(chart, series, x, y);
}

void ShowPaths(QChart* chart, const std::vector<ParticlePath>& paths, const PathsDrawing& drawing)
{
    const int64_t shown = std::min(drawing.ShownMoves, drawing.Moves);
    ClearChart(chart, QStringLiteral("Траектории первых %1 частиц: перемещения 1–%2 из %3")
                          .arg(paths.size())
                          .arg(shown)
                          .arg(drawing.Moves));
    auto* x = TitledAxis<QValueAxis>(QStringLiteral("x, мкм"));
    auto* y = TitledAxis<QValueAxis>(QStringLiteral("y, мкм"));
    // As on the screen: y grows downwards.
    y->setReverse(true);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    const double um = drawing.MicrometresPerPixel;
    // The field's side in µm.
    const double side = Fields::Size * um;
    double low = 0;
    double high = side;
    // The frames a kept path holds: all of them, or a thinned selection for long runs.
    const std::vector<int64_t> kept = ExperimentJob::KeptFrames(drawing.Moves);
    for (const ParticlePath& path : paths) {
        auto* series = new QLineSeries;
        series->setName(QString::number(path.Particle + 1));
        const bool keptFrames = kept.size() == path.X.size();
        for (size_t i = 0; i < path.X.size(); ++i) {
            const int64_t frame = keptFrames ? kept[i] : path.FirstFrame + static_cast<int64_t>(i);
            if (frame > shown) {
                break;
            }
            series->append(path.X[i] * um, path.Y[i] * um);
            low = std::min({low, path.X[i] * um, path.Y[i] * um});
            high = std::max({high, path.X[i] * um, path.Y[i] * um});
        }
        Attach(chart, series, x, y);
    }
    if (drawing.Walls) {
        auto* edge = LineSeries(QStringLiteral("стенки"), QPen(Qt::black, 2));
        edge->append({{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}});
        Attach(chart, edge, x, y);
        low = 0;
        high = side;
    }
    // Ticks every 1, 2 or 5 times a power of ten µm on both axes, from 0.
    const double tick = RoundStep((high - low) / 5);
    for (QValueAxis* axis : {x, y}) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setTickInterval(tick);
    }
    // The field's range on both axes, the walls on the plot's edges.
    x->setRange(low, high);
    y->setRange(low, high);
}

} // namespace altavan
