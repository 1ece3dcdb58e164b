#include "lab/report/csv.h"
#include "lab/io/recording/recording.h"
#include "lab/support/synthetic_tracks.h"
#include "lab/engine/experiment.h"
#include "lab/window/lab_window.h"
#include "lab/engine/statistics.h"
#include "platform/messagebox.h"
#include "results/save_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include "platform/controls.h"

#include <QLabel>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace altavan;

// The lab window as a user drives it: boxes, buttons, the charts and the files it writes.
class TestLabWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void SmallRunFillsTheCharts();
    void CancelKeepsTheEarlierResults();
    void BadInputWarnsNamingTheBox_data();
    void BadInputWarnsNamingTheBox();
    void ExportsReadBack();
    void SavedMsdStaysInItsFrame();
    void ChoosesTheModelAndTheMovesShown();
    void OpensASavedTable();
    void ReadsATableOffTheWindowThread();
    void OpensAFileByItsContent();

private:
    // Sets a box's text.
    void Type(const char* box, const QString& text);
    // Clicks a button and, for a run, waits until it is over.
    void Click(const char* button);
    // Starts a run and waits until it is over.
    void RunAndWait();
    // Opens a table through the dialog and waits until it is read.
    void OpenTable(const QString& path);
    // The series of a chart.
    QList<QAbstractSeries*> Series(const char* chart);
    // The MSD chart's line of a name (the measurement's or the model's); null when there is none.
    QLineSeries* MsdLine(const QString& name);
    // The figures of the same experiment computed here.
    Summary Expected(int64_t particles, int64_t moves, uint64_t seed);

    LabWindow* Window = nullptr;
    QStringList Boxes;
    QStringList BoxTitles;
    QStringList DialogTitles;
    QString DialogAnswer;
    // The filter the last dialog offered first.
    QString DialogFilter;
    QTemporaryDir Folder;
};

void TestLabWindow::init()
{
    Boxes.clear();
    BoxTitles.clear();
    DialogTitles.clear();
    SetBoxInterceptor([this](BoxKind kind, const QString& title, const QString& text) {
        Boxes << QString(kind == BoxKind::Warning ? "warning|" : "error|") + text;
        BoxTitles << title;
        return false;
    });
    SetSaveDialogHook([this](const SaveDialogRequest& request) {
        DialogTitles << request.Title;
        DialogFilter = request.SelectedFilter;
        return SaveDialogAnswer{DialogAnswer, request.SelectedFilter};
    });
    Window = new LabWindow;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
}

void TestLabWindow::cleanup()
{
    delete Window;
    Window = nullptr;
    SetBoxInterceptor({});
    SetSaveDialogHook({});
}

void TestLabWindow::Type(const char* box, const QString& text)
{
    auto* edit = Window->findChild<EditBox*>(box);
    QVERIFY(edit);
    edit->setText(text);
}

void TestLabWindow::Click(const char* button)
{
    auto* push = Window->findChild<QPushButton*>(button);
    QVERIFY(push);
    QVERIFY(push->isEnabled());
    QTest::mouseClick(push, Qt::LeftButton);
}

void TestLabWindow::RunAndWait()
{
    Click("start");
    auto* start = Window->findChild<QPushButton*>("start");
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
}

void TestLabWindow::OpenTable(const QString& path)
{
    DialogAnswer = path;
    Click("openTable");
    auto* start = Window->findChild<QPushButton*>("start");
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
}

QList<QAbstractSeries*> TestLabWindow::Series(const char* chart)
{
    auto* view = Window->findChild<QChartView*>(chart);
    return view ? view->chart()->series() : QList<QAbstractSeries*>();
}

QLineSeries* TestLabWindow::MsdLine(const QString& name)
{
    for (QAbstractSeries* series : Series("msdChart")) {
        if (series->name() == name) {
            return qobject_cast<QLineSeries*>(series);
        }
    }
    return nullptr;
}

Summary TestLabWindow::Expected(int64_t particles, int64_t moves, uint64_t seed)
{
    ExperimentSettings settings;
    settings.Params = Parameters{500, 0.35, 1e-3, 5, 5};
    settings.Particles = particles;
    settings.Moves = moves;
    settings.Seed = seed;
    Experiment experiment(settings);
    Statistics statistics(settings.Params, moves, settings.Model, settings.Walls);
    experiment.Run([&](const ParticlePath& path) { statistics.Add(path); });
    return statistics.Result();
}

// 20 particles × 50 moves: the MSD has 51 lags (50 on log–log axes, without lag 0), the
// histogram the eight lengths with the counts of the same experiment computed here, the paths
// chart ten paths of 51 frames and the walls.
void TestLabWindow::SmallRunFillsTheCharts()
{
    Type("particles", "20");
    Type("moves", "50");
    Type("seed", "7");
    RunAndWait();
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    const Summary expected = Expected(20, 50, 7);

    // Log–log axes first; linear ones on request.
    QVERIFY(Window->findChild<QCheckBox*>("logAxes")->isChecked());
    QCOMPARE(MsdLine(QStringLiteral("опыт ⟨r²⟩"))->count(), 50);
    QTest::mouseClick(Window->findChild<QCheckBox*>("logAxes"), Qt::LeftButton, {}, QPoint(5, 5));
    const QLineSeries* measured = MsdLine(QStringLiteral("опыт ⟨r²⟩"));
    const QLineSeries* model = MsdLine(QStringLiteral("модель n⟨L²⟩"));
    QVERIFY(measured && model);
    QCOMPARE(measured->count(), 51);
    QCOMPARE(model->count(), 51);
    QCOMPARE(measured->at(50), QPointF(250, expected.Msd[50].MeanSquareUm2));
    // The numbers the MSD chart's axes print: commas, no points.
    auto* msdView = Window->findChild<QChartView*>("msdChart");
    // The chart lays its axes out after the events of the run's end.
    const auto axisNumbers = [msdView] {
        QStringList found;
        for (QGraphicsItem* item : msdView->scene()->items()) {
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) {
                const QString label = text->toPlainText();
                if (!label.isEmpty() && label[0].isDigit()) {
                    found << label;
                }
            }
        }
        return found;
    };
    QStringList numbers;
    QTRY_VERIFY_WITH_TIMEOUT(!(numbers = axisNumbers()).filter(QStringLiteral(",")).isEmpty(), 10000);
    QVERIFY2(numbers.filter(QStringLiteral(",")).size() > 0 && numbers.filter(QStringLiteral(".")).isEmpty(),
             qPrintable(numbers.join(" | ")));
    QTest::mouseClick(Window->findChild<QCheckBox*>("logAxes"), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(MsdLine(QStringLiteral("опыт ⟨r²⟩"))->count(), 50);

    const QList<QAbstractSeries*> histogram = Series("histogramChart");
    QCOMPARE(histogram.size(), 1);
    const QList<QBarSet*> sets = static_cast<QBarSeries*>(histogram[0])->barSets();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(sets[0]->count(), 8);
    int i = 0;
    for (const auto& [length, count] : expected.StepCounts) {
        QCOMPARE(sets[0]->at(i), double(count));
        QCOMPARE(sets[1]->at(i), expected.Count / 8.0);
        ++i;
    }
    // The bars' lengths with the decimal comma, whatever the locale the test runs in.
    auto* lengths = static_cast<QBarCategoryAxis*>(
        Window->findChild<QChartView*>("histogramChart")->chart()->axes(Qt::Horizontal).first());
    QCOMPARE(lengths->categories().first(), QStringLiteral("5,32"));
    QCOMPARE(lengths->categories().last(), QStringLiteral("5,81"));

    const QList<QAbstractSeries*> paths = Series("pathsChart");
    QCOMPARE(paths.size(), 11);
    // The first 20 of the 50 moves, followable.
    for (int p = 0; p < 10; ++p)
        QCOMPARE(static_cast<QLineSeries*>(paths[p])->count(), 21);
    QCOMPARE(static_cast<QLineSeries*>(paths[10])->count(), 5);

    const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
    QVERIFY2(results.contains("зерно 7"), qPrintable(results));
    QVERIFY(results.contains("a = 0,35 мкм, η = 0,001 Па·с"));
    QVERIFY(results.contains(QString("n = %1").arg(expected.Count)));
    QVERIFY(results.contains("k̂ = πηa⟨L²⟩/(Tt)"));
    QVERIFY(results.contains("Дж/К"));
}

// Cancel during a long run: when the click returns the run is over, its progress is cleared,
// and the earlier run's figures and charts are still shown.
void TestLabWindow::CancelKeepsTheEarlierResults()
{
    Type("particles", "10");
    Type("moves", "20");
    Type("seed", "3");
    RunAndWait();
    auto* panel = Window->findChild<QPlainTextEdit*>("results");
    const QString before = panel->toPlainText();
    QVERIFY(before.contains("зерно 3"));

    Type("particles", "1000000");
    Type("moves", "10000");
    Click("start");
    auto* start = Window->findChild<QPushButton*>("start");
    auto* cancel = Window->findChild<QPushButton*>("cancel");
    auto* progress = Window->findChild<QProgressBar*>("progress");
    QVERIFY(!start->isEnabled());
    QVERIFY(cancel->isEnabled());
    // The window answers during the run: its events are processed and the bar moves on.
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 60000);
    Click("cancel");
    QVERIFY(start->isEnabled());
    QVERIFY(!cancel->isEnabled());
    // No share of a run is shown beside the earlier figures.
    QCOMPARE(progress->value(), 0);
    QCOMPARE(panel->toPlainText(), before);
    // The earlier run's 20 lags (log–log axes leave out the lag 0).
    QCOMPARE(MsdLine(QStringLiteral("опыт ⟨r²⟩"))->count(), 20);
    QVERIFY(Boxes.isEmpty());
    // Nothing of the cancelled run arrives later.
    QTest::qWait(200);
    QCOMPARE(panel->toPlainText(), before);
}

void TestLabWindow::BadInputWarnsNamingTheBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    const QString empty = "Проверьте, правильно ли вы ввели данные?";
    const QString zero = "Вы ввели не допустимое значение! Попробуйте еще раз.";
    QTest::newRow("empty temperature") << "temperature" << "" << "Температура: " + empty;
    QTest::newRow("zero radius") << "radius" << "0" << "Радиус частицы: " + zero;
    QTest::newRow("zero temperature") << "temperature" << "0" << "Температура: значение должно быть больше нуля, а не «0»";
    QTest::newRow("bad viscosity") << "viscosity" << "1e" << "Вязкость среды: «1e» — не число";
    QTest::newRow("zero interval") << "interval" << "0" << "Время регистрации: " + zero;
    QTest::newRow("zero scale") << "scale" << "0" << "Масштаб: значение должно быть больше нуля, а не «0»";
    QTest::newRow("no particles") << "particles" << "0" << "Число частиц: «0» вне пределов 1 … 1000000000000";
    QTest::newRow("empty moves") << "moves" << ""
                                 << "Перемещений каждой: значение не задано; нужно целое число от 1 до 100000000";
    // Lengths past 2³¹ px: warned before a run, whose histogram would have billions of bars.
    QTest::newRow("step too long")
        << "viscosity" << "1,388498346e-18"
        << "Вязкость среды: средний шаг 2,15e+09 пикс. при этих параметрах; длина шага должна умещаться в "
           "±2 147 483 647 пикс.";
    QTest::newRow("seed beyond 64 bits")
        << "seed" << "18446744073709551616"
        << "Зерно: «18446744073709551616» вне пределов 0 … 18446744073709551615";
}

// A bad box gets a warning in the lab's own box, titled as its window, with the box's name and
// the focus; no run starts.
void TestLabWindow::BadInputWarnsNamingTheBox()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    Type(qPrintable(box), text);
    Click("start");
    QCOMPARE(Boxes, QStringList{"warning|" + warning});
    QCOMPARE(BoxTitles, QStringList{Window->windowTitle()});
    QCOMPARE(QApplication::focusWidget(), Window->findChild<EditBox*>(box));
    QVERIFY(Window->findChild<QPushButton*>("start")->isEnabled());
    QVERIFY(Window->findChild<QPlainTextEdit*>("results")->toPlainText().isEmpty());
}

// The CSV files hold the rows of the run shown; the PNG and SVG read back; a folder that does
// not exist gets the error box with the file and the reason, and no file.
void TestLabWindow::ExportsReadBack()
{
    Type("particles", "12");
    Type("moves", "30");
    Type("seed", "5");
    RunAndWait();

    const Summary expected = Expected(12, 30, 5);

    DialogAnswer = Folder.filePath("run.csv");
    Click("exportCsv");
    auto* start = Window->findChild<QPushButton*>("start");
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    QFile trajectories(Folder.filePath("run.csv"));
    QVERIFY(trajectories.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = trajectories.readAll().split('\n');
    QCOMPARE(rows.size(), 1 + 12 * 31 + 1);
    QCOMPARE(rows[0], QByteArray("particle,frame,t_s,x_um,y_um,step_um"));
    QVERIFY(rows[1].startsWith("0,0,0,"));
    QVERIFY(rows[12 * 31].startsWith("11,30,150,"));
    QFile msd(Folder.filePath("run_msd.csv"));
    QVERIFY(msd.open(QIODevice::ReadOnly));
    QCOMPARE(msd.readAll().toStdString(), MsdCsv(expected.Msd));

    const QString pngPath = Folder.filePath("msd.png");
    DialogAnswer = pngPath;
    Click("saveChart");
    const QImage png(pngPath);
    QVERIFY(!png.isNull());
    QCOMPARE(png.size(), Window->findChild<QChartView*>("msdChart")->size());

    Window->findChild<QTabWidget*>("charts")->setCurrentIndex(2);
    const QString svgPath = Folder.filePath("paths.svg");
    DialogAnswer = svgPath;
    Click("saveChart");
    QSvgRenderer svg(svgPath);
    QVERIFY(svg.isValid());
    QVERIFY(!svg.defaultSize().isEmpty());

    DialogAnswer = Folder.filePath("missing/chart.png");
    Click("saveChart");
    QCOMPARE(Boxes.size(), 1);
    // The lab's own message, in Russian whatever the locale, as the error box ends it.
    QCOMPARE(Boxes[0], QString::fromUtf8("error|не удаётся создать файл «") + DialogAnswer +
                           QString::fromUtf8("»: нет такого файла или папки."));
    QVERIFY(!QFileInfo::exists(DialogAnswer));
    QCOMPARE(QDir(Folder.path()).entryList(QDir::Files).size(), 4);
}

// The default walk (walls, a step of about 80 px in the 300 px field) for 200 moves: the model's
// line climbs far above the confined measurement. The PNG is the chart as on screen; in the
// SVG every line of the chart lies within the plot area's rows, none over the title.
void TestLabWindow::SavedMsdStaysInItsFrame()
{
    Type("particles", "20");
    Type("moves", "200");
    Type("seed", "9");
    RunAndWait();
    auto* view = Window->findChild<QChartView*>("msdChart");
    const QLineSeries* measured = MsdLine(QStringLiteral("опыт ⟨r²⟩"));
    QVERIFY(measured);
    const int segments = measured->count() - 1;
    // The chart lays its axes out on the events after the run's end: their numbers appear then.
    const auto laidOut = [view] {
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text && !text->toPlainText().isEmpty() && text->toPlainText()[0].isDigit()) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 10000);
    QTest::qWait(50);
    const QRect plot =
        view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect();

    const QString pngPath = Folder.filePath("msd.png");
    DialogAnswer = pngPath;
    Click("saveChart");
    QCOMPARE(QImage(pngPath).convertToFormat(QImage::Format_RGB32),
             view->grab().toImage().convertToFormat(QImage::Format_RGB32));

    const QString path = Folder.filePath("msd.svg");
    DialogAnswer = path;
    Click("saveChart");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each group of the drawing carries its translation; the series are drawn from the plot's
    // corner, a polyline per segment.
    QXmlStreamReader svg(&file);
    QList<QPointF> origins{{0, 0}};
    int fromCorner = 0;
    while (!svg.atEnd()) {
        svg.readNext();
        if (svg.isStartElement() && svg.name() == QLatin1String("g")) {
            const QString transform = svg.attributes().value("transform").toString();
            const QStringList matrix = transform.section('(', 1).section(')', 0, 0).split(',');
            origins << (matrix.size() == 6 ? QPointF(matrix[4].toDouble(), matrix[5].toDouble()) : origins.last());
        } else if (svg.isEndElement() && svg.name() == QLatin1String("g")) {
            origins.removeLast();
        } else if (svg.isStartElement() && svg.name() == QLatin1String("polyline")) {
            const QPointF origin = origins.last();
            const bool series = origin == QPointF(plot.topLeft());
            fromCorner += series ? 1 : 0;
            // The axes' ticks stand out below and left of the plot, never above it; a series
            // stays inside it.
            const QRectF allowed = series ? QRectF(plot).adjusted(-1, -1, 1, 1)
                                          : QRectF(0, plot.top() - 1, view->width(), view->height());
            for (const QString& pair : svg.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts)) {
                const QPointF point = origin + QPointF(pair.section(',', 0, 0).toDouble(), pair.section(',', 1).toDouble());
                QVERIFY2(allowed.contains(point), qPrintable(QStringLiteral("(%1, %2) outside the plot %3, %4, %5 × %6")
                                                                 .arg(point.x())
                                                                 .arg(point.y())
                                                                 .arg(plot.x())
                                                                 .arg(plot.y())
                                                                 .arg(plot.width())
                                                                 .arg(plot.height())));
            }
        }
    }
    QVERIFY(!svg.hasError());
    // The layout the files were drawn with is the one measured above.
    QCOMPARE(view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect(), plot);
    // Both series were found: the check above saw their lines.
    QVERIFY2(fromCorner >= 2 * segments, qPrintable(QString::number(fromCorner)));
}

// The Brownian walk chosen in the model's list as a user does (its popup opened, the item
// clicked) runs under that name; the paths are drawn in µm from the field's centre, and the
// moves shown follow the box below them.
void TestLabWindow::ChoosesTheModelAndTheMovesShown()
{
    auto* model = Window->findChild<QComboBox*>("model");
    QVERIFY(model);
    QCOMPARE(model->currentText(), QStringLiteral("программы"));
    QTest::mouseClick(model, Qt::LeftButton);
    QAbstractItemView* list = model->view();
    QTRY_VERIFY(list->isVisible());
    // The pointer passes over the item, which the list takes as its current one, and clicks it.
    const QPoint brownian = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseMove(list->viewport(), brownian);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, brownian);
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(model->currentText(), QStringLiteral("броуновская"));

    Type("particles", "3");
    Type("moves", "40");
    Type("seed", "4");
    RunAndWait();
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    const QString status = Window->findChild<QLabel*>("status")->text();
    QVERIFY2(status.contains(QStringLiteral("зерно 4, модель броуновская")), qPrintable(status));

    // Scale 5: 0,07 µm per pixel; every path starts at the centre of the 300 px field.
    const auto points = [this] {
        QList<int> counts;
        for (QAbstractSeries* series : Series("pathsChart")) {
            counts << static_cast<QLineSeries*>(series)->count();
        }
        return counts;
    };
    QCOMPARE(points(), (QList<int>{21, 21, 21, 5}));
    QCOMPARE(static_cast<QLineSeries*>(Series("pathsChart")[0])->at(0), QPointF(10.5, 10.5));
    auto* shown = Window->findChild<QSpinBox*>("shownMoves");
    QVERIFY(shown);
    QCOMPARE(shown->value(), 20);
    Window->findChild<QTabWidget*>("charts")->setCurrentIndex(2);
    shown->setFocus();
    shown->selectAll();
    QTest::keyClicks(shown, "10");
    QCOMPARE(points(), (QList<int>{11, 11, 11, 5}));
}

// A table saved by the main program: its histogram against the model's lengths and its k̂.
void TestLabWindow::OpensASavedTable()
{
    QFile table(Folder.filePath("table.txt"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write("Таблица 1.\r\nЗначения перемещения частицы\r\nза интервал времени 5 с \r\n r, мкм\r\n"
                "  5,32\r\n  5,39\r\n  5,32\r\n  5,81\r\n");
    table.close();
    OpenTable(table.fileName());
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    // The dialog shows the program's tables and their copies re-saved by a word processor.
    const QString patterns = DialogFilter.section('(', 1).section(')', 0, 0);
    for (const char* file : {"table.doc", "table.rtf", "table.docx", "table.odt", "table.txt"}) {
        QVERIFY2(QDir::match(patterns, file), qPrintable(DialogFilter + " " + file));
    }
    const Summary expected = Statistics::OfTable(Parameters{500, 0.35, 1e-3, 5, 5}, {5.32, 5.39, 5.32, 5.81});

    const QList<QAbstractSeries*> histogram = Series("histogramChart");
    QCOMPARE(histogram.size(), 1);
    const QList<QBarSet*> sets = static_cast<QBarSeries*>(histogram[0])->barSets();
    // 76 … 83 pixels at scale 5: 5,32 … 5,81 µm.
    QCOMPARE(sets[0]->count(), 8);
    const QList<double> observed{2, 1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(sets[0]->at(i), observed[i]);
        QCOMPARE(sets[1]->at(i), 0.5);
    }
    QVERIFY(Series("msdChart").isEmpty());
    QVERIFY(Series("pathsChart").isEmpty());
    const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
    QVERIFY2(results.contains("table.txt") && results.contains("n = 4") && results.contains("k̂"),
             qPrintable(results));

    // A file that is no table: the error names it, and the figures shown stay.
    QFile notes(Folder.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("Shopping list\r\n");
    notes.close();
    OpenTable(notes.fileName());
    QCOMPARE(Boxes.size(), 1);
    QVERIFY2(Boxes[0].startsWith("error|") && Boxes[0].contains("notes.txt"), qPrintable(Boxes[0]));
    QCOMPARE(Window->findChild<QPlainTextEdit*>("results")->toPlainText(), results);
}

// A table is read off the window's thread: the window answers the click before the table is
// shown, and Cancel or closing the window while it reads leave nothing behind. A pipe, even one
// with a writer that never sends, is refused at once with the error box naming it, as a device
// is: the window never waits on one.
void TestLabWindow::ReadsATableOffTheWindowThread()
{
    auto* start = Window->findChild<QPushButton*>("start");
    auto* cancel = Window->findChild<QPushButton*>("cancel");
    auto* status = Window->findChild<QLabel*>("status");
    QVERIFY(status);
    const QString table = Folder.filePath("table.txt");
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Таблица 1.\r\nЗначения перемещения частицы\r\nза интервал времени 5 с \r\n r, мкм\r\n  5,32\r\n  5,39\r\n");
    file.close();

    DialogAnswer = table;
    Click("openTable");
    QVERIFY2(!start->isEnabled() && cancel->isEnabled() && status->text().startsWith(QString::fromUtf8("Чтение таблицы")),
             "the click returned only after the table was read");
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
    QVERIFY2(results.contains("table.txt") && results.contains("n = 2"), qPrintable(results));

    // Held open for writing, so that a read of it would wait for bytes for ever.
    const QByteArray silentPath = QFile::encodeName(Folder.filePath("silent"));
    const int silent = ::mkfifo(silentPath.constData(), 0600) == 0 ? ::open(silentPath.constData(), O_RDWR) : -1;
    QVERIFY(silent >= 0);
    for (const QString& input : {Folder.filePath("silent"), QStringLiteral("/dev/zero")}) {
        Boxes.clear();
        DialogAnswer = input;
        Click("openTable");
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
        QCOMPARE(Boxes.size(), 1);
        QVERIFY2(Boxes[0].startsWith("error|" + input + ": это"), qPrintable(Boxes[0]));
        QCOMPARE(Window->findChild<QPlainTextEdit*>("results")->toPlainText(), results);
    }
    ::close(silent);
    Boxes.clear();

    DialogAnswer = table;
    Click("openTable");
    Click("cancel");
    QVERIFY(start->isEnabled());
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(Window->findChild<QPlainTextEdit*>("results")->toPlainText(), results);
    // Closing the window while it reads neither hangs nor leaves anything for the read to touch.
    Click("openTable");
    QVERIFY(!start->isEnabled());
    delete Window;
    Window = nullptr;
    QVERIFY(Boxes.isEmpty());
}

// A file given to the window, as `altavan-lab FILE` gives it: a table, tracks and a recording
// each where it belongs whatever its name, the title naming the file shown; a file of no kind
// gets the error box naming it and leaves the window as it was. An experiment's figures then
// take the file's name from the title.
void TestLabWindow::OpensAFileByItsContent()
{
    const QString title = Window->windowTitle();
    QCOMPARE(title, QStringLiteral("Лаборатория: опыт со многими частицами"));
    auto* start = Window->findChild<QPushButton*>("start");
    auto* results = Window->findChild<QPlainTextEdit*>("results");
    auto* charts = Window->findChild<QTabWidget*>("charts");

    const QString table = Folder.filePath("steps.csv");
    QFile tableFile(table);
    QVERIFY(tableFile.open(QIODevice::WriteOnly));
    tableFile.write("Таблица 1.\r\nЗначения перемещения частицы\r\nза интервал времени 5 с \r\n r, мкм\r\n"
                    "  5,32\r\n  5,39\r\n  5,32\r\n  5,81\r\n");
    tableFile.close();
    Window->OpenFile(table);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    QVERIFY2(results->toPlainText().contains("steps.csv") && results->toPlainText().contains("n = 4"),
             qPrintable(results->toPlainText()));
    QCOMPARE(Window->windowTitle(), title + " — steps.csv");

    // Tracks as the lab writes them, in µm with their times, named .txt.
    const QString tracksPath = Folder.filePath("beads.txt");
    QFile tracksFile(tracksPath);
    QVERIFY(tracksFile.open(QIODevice::WriteOnly));
    tracksFile.write(QByteArray::fromStdString(RecordedTracksCsv(7)));
    tracksFile.close();
    Window->OpenFile(tracksPath);
    QTRY_VERIFY_WITH_TIMEOUT(Window->windowTitle() == title + " — beads.txt" || !Boxes.isEmpty(), 60000);
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    QVERIFY2(results->toPlainText().contains("D̂ = "), qPrintable(results->toPlainText()));
    QCOMPARE(charts->currentIndex(), 0);

    // A recording, whatever its name, opens on its page with its first frame; the figures shown stay.
    const QString recording = Folder.filePath("frames.dat");
    std::unique_ptr<RecordingWriter> writer =
        RecordingWriter::Create(Folder.filePath("frames.tif").toStdString(), 8, 8, 8, 0.2, 0.05);
    Frame frame;
    frame.Width = 8;
    frame.Height = 8;
    frame.Pixels.assign(64, 100);
    writer->Add(frame);
    writer->Finish();
    QVERIFY(QFile::rename(Folder.filePath("frames.tif"), recording));
    const QString shown = results->toPlainText();
    Window->OpenFile(recording);
    QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join("; ")));
    QCOMPARE(charts->currentWidget()->objectName(), QString("recordingPanel"));
    QCOMPARE(Window->windowTitle(), title + " — frames.dat");
    QCOMPARE(results->toPlainText(), shown);

    const QString notes = Folder.filePath("notes.tif");
    QFile notesFile(notes);
    QVERIFY(notesFile.open(QIODevice::WriteOnly));
    notesFile.write("Shopping list\r\n");
    notesFile.close();
    Window->OpenFile(notes);
    QCOMPARE(Boxes.size(), 1);
    QVERIFY2(Boxes[0].startsWith("error|" + notes + ": не запись"), qPrintable(Boxes[0]));
    QCOMPARE(results->toPlainText(), shown);
    QCOMPARE(Window->windowTitle(), title + " — frames.dat");

    Type("particles", "5");
    Type("moves", "20");
    charts->setCurrentIndex(0);
    RunAndWait();
    QCOMPARE(Window->windowTitle(), title);
}

QTEST_MAIN(TestLabWindow)
#include "test_lab_window.moc"
