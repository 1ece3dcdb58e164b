#include "lab/window/lab_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QValueAxis>
#include <QtTest>

#include <cmath>

using namespace altavan;

// The charts as drawn: what the series hold, the axes' ranges and the labels on screen.
class TestLabCharts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void MsdShowsMeasurementModelAndPlateau_data();
    void MsdShowsMeasurementModelAndPlateau();
    void LogAxesWithinOneDecadeHaveLabels();
    void HistogramTicksOnWholeCounts_data();
    void HistogramTicksOnWholeCounts();
    void PathsInMicrometresFirstMovesOnly_data();
    void PathsInMicrometresFirstMovesOnly();

private:
    // The labels the chart's axes show, once laid out: left of the plot area (y) and below it (x).
    void AxisLabels(QStringList& left, QStringList& below);
    // A series of the chart by its name.
    QAbstractSeries* Named(const QString& name);

    QChartView* View = nullptr;
};

void TestLabCharts::init()
{
    View = new QChartView(new QChart);
    View->resize(640, 520);
    View->show();
    QVERIFY(QTest::qWaitForWindowExposed(View));
}

void TestLabCharts::cleanup()
{
    delete View;
    View = nullptr;
}

void TestLabCharts::AxisLabels(QStringList& left, QStringList& below)
{
    const auto collect = [this](QStringList& left, QStringList& below) {
        left.clear();
        below.clear();
        const QRectF plot = View->chart()->plotArea();
        QStringList titles;
        for (QAbstractAxis* axis : View->chart()->axes()) {
            titles << axis->titleText();
        }
        for (QGraphicsItem* item : View->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty() || titles.contains(text->toPlainText())) {
                continue;
            }
            const QRectF box = text->sceneBoundingRect();
            if (box.right() <= plot.left() + 1 && box.top() >= plot.top() - box.height() &&
                box.bottom() <= plot.bottom() + box.height()) {
                left << text->toPlainText();
            } else if (box.top() >= plot.bottom() - 1 && box.top() < plot.bottom() + 2 * box.height()) {
                below << text->toPlainText();
            }
        }
    };
    // The chart lays its axes out on the next events, in more than one pass: the labels are
    // read once two looks find them on both axes alike.
    QStringList lastLeft;
    QStringList lastBelow;
    for (int look = 0; look < 100; ++look) {
        QTest::qWait(20);
        collect(left, below);
        if (look > 0 && !left.isEmpty() && !below.isEmpty() && left == lastLeft && below == lastBelow) {
            return;
        }
        lastLeft = left;
        lastBelow = below;
    }
}

QAbstractSeries* TestLabCharts::Named(const QString& name)
{
    for (QAbstractSeries* series : View->chart()->series()) {
        if (series->name().startsWith(name)) {
            return series;
        }
    }
    return nullptr;
}

// The labels' numbers, read as the Russian desktop writes them.
static QList<double> Numbers(const QStringList& labels)
{
    QList<double> numbers;
    for (QString label : labels) {
        label.remove(QChar(0x00A0)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = label.toDouble(&ok);
        if (ok) {
            numbers << value;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A confined walk's figures: 50 lags of 0,5 s, the model's line rising to 3 µm², the measured
// curve levelling off at the plateau of 0,5 µm², the slope fitted over the first two lags.
static Summary Confined()
{
    Summary figures;
    for (int n = 0; n <= 50; ++n) {
        MsdPoint point;
        point.LagSeconds = 0.5 * n;
        point.ModelUm2 = 0.06 * n;
        point.MeanSquareUm2 = 0.5 * (1 - std::exp(-n / 4.0));
        figures.Msd.push_back(point);
    }
    figures.PlateauUm2 = 0.5;
    figures.SlopeLags = 2;
    figures.SlopeMaxLagSeconds = 1;
    return figures;
}

void TestLabCharts::MsdShowsMeasurementModelAndPlateau_data()
{
    QTest::addColumn<bool>("logAxes");
    QTest::newRow("linear axes") << false;
    QTest::newRow("log-log axes") << true;
}

// Both curves within the axes over every measured lag (the model's line is not cut off above
// the flat measurement), the plateau a labelled level across the whole lag axis, the slope's
// lags marked, and numbers on both axes with the decimal comma.
void TestLabCharts::MsdShowsMeasurementModelAndPlateau()
{
    QFETCH(bool, logAxes);
    ShowMsd(View->chart(), Confined(), logAxes);
    auto* measured = static_cast<QLineSeries*>(Named(QStringLiteral("опыт")));
    auto* model = static_cast<QLineSeries*>(Named(QStringLiteral("модель n⟨L²⟩")));
    auto* plateau = static_cast<QLineSeries*>(Named(QStringLiteral("плато s²/6: равномерно по квадрату")));
    auto* slope = static_cast<QScatterSeries*>(Named(QStringLiteral("лаги оценки D по наклону")));
    QVERIFY(measured && model && plateau && slope);
    QCOMPARE(model->count(), logAxes ? 50 : 51);
    QCOMPARE(model->points().last(), QPointF(25, 3));

    const auto range = [this](Qt::Orientation orientation) {
        QAbstractAxis* axis = View->chart()->axes(orientation).first();
        if (auto* log = qobject_cast<QLogValueAxis*>(axis)) {
            return std::pair(log->min(), log->max());
        }
        auto* value = qobject_cast<QValueAxis*>(axis);
        return std::pair(value->min(), value->max());
    };
    const auto [lowX, highX] = range(Qt::Horizontal);
    const auto [lowY, highY] = range(Qt::Vertical);
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{measured, model, plateau, slope}) {
        for (const QPointF& point : series->points()) {
            QVERIFY2(point.x() >= lowX && point.x() <= highX && point.y() >= lowY && point.y() <= highY,
                     qPrintable(QStringLiteral("%1: (%2, %3) outside [%4, %5] × [%6, %7]")
                                    .arg(series->name())
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(lowX)
                                    .arg(highX)
                                    .arg(lowY)
                                    .arg(highY)));
        }
    }
    // The plateau's level from one end of the lag axis to the other.
    QCOMPARE(plateau->points(), (QList<QPointF>{{lowX, 0.5}, {highX, 0.5}}));
    // The measured points of the fitted lags, τ = 0,5 s and 1 s.
    QCOMPARE(slope->points(), (QList<QPointF>{{0.5, measured->at(logAxes ? 0 : 1).y()}, {1, measured->at(logAxes ? 1 : 2).y()}}));

    QStringList left;
    QStringList below;
    AxisLabels(left, below);
    QVERIFY2(Numbers(left).size() >= 2 && Numbers(below).size() >= 2, qPrintable(left.join(" ") + " / " + below.join(" ")));
    // Fractions of a µm² on the y axis: written with a comma, never a point.
    QVERIFY2(!left.filter(QStringLiteral(",")).isEmpty() && left.filter(QStringLiteral(".")).isEmpty() &&
                 below.filter(QStringLiteral(".")).isEmpty(),
             qPrintable(left.join(" ") + " / " + below.join(" ")));
}

// A short run on log–log axes: its lags and values span less than a decade, and the axes still
// show numbers (at whole decades around the data); no plateau and no slope without walls' figures.
void TestLabCharts::LogAxesWithinOneDecadeHaveLabels()
{
    Summary figures;
    for (int n = 0; n <= 4; ++n) {
        MsdPoint point;
        point.LagSeconds = 2.0 * n;
        point.ModelUm2 = 0.2 * n;
        point.MeanSquareUm2 = 0.19 * n;
        figures.Msd.push_back(point);
    }
    figures.Model = WalkModel::Brownian;
    ShowMsd(View->chart(), figures, true);
    QCOMPARE(View->chart()->series().size(), 2);
    QVERIFY(Named(QStringLiteral("модель 4Dτ")));
    QStringList left;
    QStringList below;
    AxisLabels(left, below);
    QCOMPARE(Numbers(left), (QList<double>{0.1, 1}));
    QCOMPARE(Numbers(below), (QList<double>{1, 10}));
    QVERIFY2(left.contains(QStringLiteral("0,1")), qPrintable(left.join(" ")));
}

void TestLabCharts::HistogramTicksOnWholeCounts_data()
{
    QTest::addColumn<QList<HistogramBar>>("bars");
    QTest::addColumn<QStringList>("categories");
    // Eight lengths of the program's walk, counts near 9 800: a fifth of the range is no whole number.
    QList<HistogramBar> program;
    const QList<int64_t> counts{9809, 9500, 9650, 9702, 9600, 9555, 9700, 9630};
    QStringList lengths;
    for (int i = 0; i < 8; ++i) {
        const double um = (76 + i) * 0.07;
        program << HistogramBar{um, um, um, counts[i], 9643.25};
        lengths << QString::number(um, 'f', 2).replace('.', ',');
    }
    QTest::newRow("program's eight lengths") << program << lengths;
    // Bins of continuous lengths, labelled by their ranges; a handful of steps in all.
    QList<HistogramBar> bins{{0.25, 0, 0.5, 1, 1.2}, {0.75, 0.5, 1, 3, 2.1}, {1.25, 1, 1.5, 0, 0.7}};
    QTest::newRow("continuous bins, few steps") << bins << QStringList{"0,00–0,50", "0,50–1,00", "1,00–1,50"};
}

// Observed beside expected for each bar, one category each, and count ticks at whole numbers in
// equal steps from 0.
void TestLabCharts::HistogramTicksOnWholeCounts()
{
    QFETCH(QList<HistogramBar>, bars);
    QFETCH(QStringList, categories);
    ShowHistogram(View->chart(), std::vector<HistogramBar>(bars.begin(), bars.end()));
    const QList<QBarSet*> sets = static_cast<QBarSeries*>(View->chart()->series().first())->barSets();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(sets[0]->count(), bars.size());
    for (int i = 0; i < bars.size(); ++i) {
        QCOMPARE(sets[0]->at(i), double(bars[i].Observed));
        QCOMPARE(sets[1]->at(i), bars[i].Expected);
    }
    auto* x = static_cast<QBarCategoryAxis*>(View->chart()->axes(Qt::Horizontal).first());
    QCOMPARE(x->categories(), categories);

    QStringList left;
    QStringList below;
    AxisLabels(left, below);
    const QList<double> ticks = Numbers(left);
    QVERIFY2(ticks.size() >= 3 && ticks.size() == left.size(), qPrintable(left.join(" | ")));
    QCOMPARE(ticks.first(), 0.0);
    const double step = ticks[1] - ticks[0];
    QVERIFY(step >= 1);
    for (int i = 0; i < ticks.size(); ++i) {
        QCOMPARE(ticks[i], i * step);
        QCOMPARE(ticks[i], std::round(ticks[i]));
    }
    const double top = std::max_element(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
                           return a.Observed < b.Observed;
                       })->Observed;
    QVERIFY(ticks.last() >= top);
}

void TestLabCharts::PathsInMicrometresFirstMovesOnly_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("points");
    QTest::newRow("the first 100 moves") << 100 << 101;
    QTest::newRow("more asked for than walked") << 1000 << 301;
    QTest::newRow("one move") << 1 << 2;
}

// A path of 300 moves in pixels at 0,07 µm per pixel: the first moves asked for, in µm, and the
// walls at 0 and 21 µm.
void TestLabCharts::PathsInMicrometresFirstMovesOnly()
{
    QFETCH(int, shown);
    QFETCH(int, points);
    ParticlePath path;
    for (int i = 0; i <= 300; ++i) {
        path.X.push_back(150 + i % 7);
        path.Y.push_back(150 - i % 5);
    }
    PathsDrawing drawing;
    drawing.MicrometresPerPixel = 0.07;
    drawing.Moves = 300;
    drawing.ShownMoves = shown;
    ShowPaths(View->chart(), {path}, drawing);
    const QList<QAbstractSeries*> series = View->chart()->series();
    QCOMPARE(series.size(), 2);
    const QList<QPointF> drawn = static_cast<QLineSeries*>(series[0])->points();
    QCOMPARE(drawn.size(), points);
    for (int i = 0; i < points; ++i) {
        QVERIFY(std::abs(drawn[i].x() - (150 + i % 7) * 0.07) < 1e-12);
        QVERIFY(std::abs(drawn[i].y() - (150 - i % 5) * 0.07) < 1e-12);
    }
    const QList<QPointF> walls = static_cast<QLineSeries*>(series[1])->points();
    QCOMPARE(walls.size(), 5);
    QCOMPARE(walls[2], QPointF(21, 21));
    QCOMPARE(View->chart()->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("x, мкм"));
    QVERIFY(View->chart()->title().contains(QStringLiteral("1–%1 из 300").arg(points - 1)));
    QStringList left;
    QStringList below;
    AxisLabels(left, below);
    QVERIFY2(!below.isEmpty() && below.filter(QStringLiteral(".")).isEmpty(), qPrintable(below.join(" ")));
}

QTEST_MAIN(TestLabCharts)
#include "test_lab_charts.moc"
