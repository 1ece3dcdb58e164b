#include "lab/window/lab_charts.h"

#include "lab/formats/experiment_job.h"
#include "sim/fields.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QLocale>
#include <QLogValueAxis>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace altavan {

namespace {

// The most bars a histogram draws.
constexpr size_t MaxHistogramBars = 500;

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

// A number with a comma as the decimal mark, as the window writes.
QString Decimal(double value)
{
    return QString::number(value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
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

void ShowMsd(QChart* chart, const std::vector<MsdPoint>& msd, bool logAxes)
{
    ClearChart(chart, QStringLiteral("Средний квадрат смещения"));
    if (msd.empty()) {
        return;
    }
    auto* measured = new QLineSeries;
    measured->setName(QStringLiteral("опыт ⟨r²⟩"));
    auto* model = new QLineSeries;
    model->setName(QStringLiteral("модель n⟨L²⟩"));
    for (const int64_t lag : ExperimentJob::KeptFrames(static_cast<int64_t>(msd.size()) - 1)) {
        const MsdPoint& point = msd[size_t(lag)];
        if (logAxes && (point.LagSeconds <= 0 || point.MeanSquareUm2 <= 0 || point.ModelUm2 <= 0)) {
            continue;
        }
        measured->append(point.LagSeconds, point.MeanSquareUm2);
        model->append(point.LagSeconds, point.ModelUm2);
    }
    QAbstractAxis* x = nullptr;
    QAbstractAxis* y = nullptr;
    if (logAxes) {
        auto* logX = TitledAxis<QLogValueAxis>(QStringLiteral("τ, с (логарифмическая шкала)"));
        auto* logY = TitledAxis<QLogValueAxis>(QStringLiteral("⟨r²⟩, мкм² (логарифмическая шкала)"));
        logX->setLabelFormat(QStringLiteral("%g"));
        logY->setLabelFormat(QStringLiteral("%g"));
        logX->setMinorTickCount(-1);
        x = logX;
        y = logY;
    } else {
        x = TitledAxis<QValueAxis>(QStringLiteral("τ, с"));
        y = TitledAxis<QValueAxis>(QStringLiteral("⟨r²⟩, мкм²"));
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    Attach(chart, measured, x, y);
    Attach(chart, model, x, y);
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
        lengths << Decimal(bar.LengthUm);
        top = std::max({top, static_cast<double>(bar.Observed), bar.Expected});
    }
    auto* series = new QBarSeries;
    series->append(observed);
    series->append(expected);
    auto* x = TitledAxis<QBarCategoryAxis>(QStringLiteral("длина шага, мкм"));
    x->append(lengths);
    auto* y = TitledAxis<QValueAxis>(QStringLiteral("число шагов"));
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    Attach(chart, series, x, y);
}

void ShowPaths(QChart* chart, const std::vector<ParticlePath>& paths, bool walls)
{
    ClearChart(chart, QStringLiteral("Траектории первых %1 частиц").arg(paths.size()));
    auto* x = TitledAxis<QValueAxis>(QStringLiteral("x, пикс."));
    auto* y = TitledAxis<QValueAxis>(QStringLiteral("y, пикс."));
    // As on the screen: y grows downwards.
    y->setReverse(true);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The field's side in pixels.
    const double side = Fields::Size;
    double low = 0;
    double high = side;
    for (const ParticlePath& path : paths) {
        auto* series = new QLineSeries;
        series->setName(QString::number(path.Particle + 1));
        for (size_t i = 0; i < path.X.size(); ++i) {
            series->append(path.X[i], path.Y[i]);
            low = std::min({low, path.X[i], path.Y[i]});
            high = std::max({high, path.X[i], path.Y[i]});
        }
        Attach(chart, series, x, y);
    }
    if (walls) {
        auto* edge = new QLineSeries;
        edge->setName(QStringLiteral("стенки"));
        edge->setPen(QPen(Qt::black, 2));
        edge->append({{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}});
        Attach(chart, edge, x, y);
        low = 0;
        high = side;
    }
    // The same range on both axes keeps the field square in its proportions.
    x->setRange(std::floor(low), std::ceil(high));
    y->setRange(std::floor(low), std::ceil(high));
}

} // namespace altavan
