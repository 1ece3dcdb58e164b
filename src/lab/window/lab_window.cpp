#include "lab/window/lab_window.h"

#include "lab/settings/values.h"
#include "lab/io/file_kind.h"
#include "lab/io/output_file.h"
#include "lab/window/boxes.h"
#include "lab/window/lab_charts.h"
#include "lab/window/recording_panel.h"
#include "lab/window/setting_names.h"
#include "lab/window/tracks_panel.h"
#include "platform/controls.h"
#include "platform/convert.h"
#include "platform/guard.h"
#include "platform/messagebox.h"
#include "results/save_dialog.h"
#include "sim/fields.h"
#include "sim/run.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace altavan {

namespace {

// The progress bar's steps.
constexpr int ProgressSteps = 1000;
const QColor LabelColor(0, 0, 128);
// The window's title, also the title of its warnings.
const QString WindowTitle = QStringLiteral("Лаборатория: опыт со многими частицами");

QLabel* MakeLabel(const QString& caption)
{
    auto* label = new QLabel(caption);
    label->setFont(TimesFont(19, false, false));
    SetTextColor(label, LabelColor);
    return label;
}

// A box in the labels' colour.
QuantityBox* ColouredBox(Quantity kind, const QString& name, const QString& hint, const QString& text = QString())
{
    QuantityBox* box = MakeBox(kind, name, hint, text);
    SetTextColor(box, LabelColor);
    return box;
}

PushButton* MakeButton(const QString& name, const QString& caption)
{
    auto* button = new PushButton(caption, nullptr);
    button->setObjectName(name);
    button->setFont(TimesFont(17, true, true));
    SetTextColor(button, LabelColor);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QChartView* MakeChartView(const QString& name)
{
    auto* view = new QChartView(new QChart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(640, 520);
    return view;
}

// Where the export writes the MSD file: beside the trajectories, named after them.
QString MsdPathBeside(const QString& trajectories)
{
    const QFileInfo info(trajectories);
    return info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral("_msd.csv");
}

} // namespace

LabWindow::LabWindow(QWidget* parent) : QMainWindow(parent), Poll(this, [this] { PollRun(); })
{
    setWindowTitle(WindowTitle);
    BuildLayout();
    SetRunning(false);
    ClearChart(MsdView->chart(), QStringLiteral("Средний квадрат смещения"));
    ClearChart(HistogramView->chart(), QStringLiteral("Длины шагов"));
    ClearChart(PathsView->chart(), QStringLiteral("Траектории"));
}

// The jobs, as they go, stop a run and a table being read.
LabWindow::~LabWindow() = default;

void LabWindow::BuildLayout()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);
    auto* columns = new QHBoxLayout(client);
    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    BuildParameterBoxes(left);
    BuildRunControls(left);
    BuildCharts();
    columns->addWidget(Charts, 1);
    ConnectControls();
}

void LabWindow::BuildParameterBoxes(QVBoxLayout* left)
{
    auto* heading = MakeLabel(QStringLiteral("Параметры задачи"));
    heading->setFont(TimesFont(21, true, true));
    left->addWidget(heading);

    const BoxTexts& d = DefaultBoxTexts;
    TemperatureBox = ColouredBox(Quantity::ProgramTemperature, QStringLiteral("temperature"),
                                 QStringLiteral("Температура. Целое число"), QString::fromStdString(d.Temperature));
    RadiusBox = ColouredBox(Quantity::ProgramRadius, QStringLiteral("radius"), QStringLiteral("Радиус частицы "),
                            QString::fromStdString(d.ParticleRadius));
    ViscosityBox = ColouredBox(Quantity::ProgramViscosity, QStringLiteral("viscosity"),
                               QStringLiteral("Вязкость среды"), QString::fromStdString(d.Viscosity));
    IntervalBox = ColouredBox(Quantity::ProgramInterval, QStringLiteral("interval"),
                              QStringLiteral("Интервал времени, через который регистрируется положение частицы. "
                                             "Целое число"),
                              QString::fromStdString(d.Interval));
    ScaleBox = ColouredBox(Quantity::ProgramScale, QStringLiteral("scale"),
                           QStringLiteral("Масштаб: пиксель поля равен %1 / масштаб мкм. Целое число")
                               .arg(QString::fromStdString(FloatToStr(MicrometresPerPixel, ","))),
                           QString::fromStdString(d.Scale));
    ParticlesBox = ColouredBox(Quantity::Count, QStringLiteral("particles"), QStringLiteral("Число частиц опыта"),
                               QString::number(DefaultParticles));
    MovesBox = ColouredBox(Quantity::Count, QStringLiteral("moves"), QStringLiteral("Число перемещений каждой частицы"),
                           QString::number(DefaultMoves));
    SeedBox = ColouredBox(Quantity::Seed, QStringLiteral("seed"),
                          QStringLiteral("Зерно опыта; пустое поле: новое зерно, оно показывается после опыта"));
    WallsBox = new QCheckBox(QStringLiteral("Стенки поля %1 × %1").arg(Fields::Size));
    WallsBox->setObjectName(QStringLiteral("walls"));
    WallsBox->setFont(TimesFont(17, false, false));
    SetTextColor(WallsBox, LabelColor);
    WallsBox->setChecked(true);
    ModelBox = new QComboBox;
    ModelBox->setObjectName(QStringLiteral("model"));
    ModelBox->setFont(TimesFont(15, false, false));
    ModelBox->addItem(QStringLiteral("программы"), QVariant::fromValue(static_cast<int>(WalkModel::Program)));
    ModelBox->addItem(QStringLiteral("броуновская"), QVariant::fromValue(static_cast<int>(WalkModel::Brownian)));
    ModelBox->setItemData(0, QStringLiteral("Как в программе: каждый шаг длиной около √(6Dt), в плоскости"),
                          Qt::ToolTipRole);
    ModelBox->setItemData(1, QStringLiteral("Как видно в микроскоп: смещения по x и по y нормальны, дисперсия 2Dt"),
                          Qt::ToolTipRole);
    ModelBox->setToolTip(QStringLiteral("Модель блуждания частиц"));

    auto* grid = new QGridLayout;
    const auto row = [grid](int at, const QString& label, QWidget* box, const QString& unit) {
        grid->addWidget(MakeLabel(label), at, 0);
        grid->addWidget(box, at, 1);
        if (!unit.isEmpty()) {
            grid->addWidget(MakeLabel(unit), at, 2);
        }
    };
    row(0, QStringLiteral("Температура:"), TemperatureBox, QStringLiteral("К"));
    row(1, QStringLiteral("Радиус частицы:"), RadiusBox, QStringLiteral("мкм"));
    row(2, QStringLiteral("Вязкость среды:"), ViscosityBox, QStringLiteral("Па·с"));
    row(3, QStringLiteral("Время регистрации:"), IntervalBox, QStringLiteral("с"));
    row(4, QStringLiteral("Масштаб:"), ScaleBox, QString());
    row(5, QStringLiteral("Число частиц:"), ParticlesBox, QString());
    row(6, QStringLiteral("Перемещений каждой:"), MovesBox, QString());
    row(7, QStringLiteral("Зерно:"), SeedBox, QString());
    row(8, QStringLiteral("Модель:"), ModelBox, QString());
    grid->addWidget(WallsBox, 9, 0, 1, 3);
    left->addLayout(grid);
}

void LabWindow::BuildRunControls(QVBoxLayout* left)
{
    StartButton = MakeButton(QStringLiteral("start"), QStringLiteral("Запустить"));
    CancelButton = MakeButton(QStringLiteral("cancel"), QStringLiteral("Отмена"));
    OpenTableButton = MakeButton(QStringLiteral("openTable"), QStringLiteral("Открыть таблицу…"));
    ExportButton = MakeButton(QStringLiteral("exportCsv"), QStringLiteral("Экспорт CSV…"));
    SaveChartButton = MakeButton(QStringLiteral("saveChart"), QStringLiteral("Сохранить график…"));
    auto* runButtons = new QHBoxLayout;
    runButtons->addWidget(StartButton);
    runButtons->addWidget(CancelButton);
    left->addLayout(runButtons);

    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("progress"));
    Progress->setRange(0, ProgressSteps);
    Progress->setValue(0);
    left->addWidget(Progress);
    Status = MakeLabel(QString());
    Status->setObjectName(QStringLiteral("status"));
    Status->setFont(TimesFont(15, false, false));
    Status->setWordWrap(true);
    left->addWidget(Status);

    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(OpenTableButton);
    fileButtons->addWidget(ExportButton);
    fileButtons->addWidget(SaveChartButton);
    left->addLayout(fileButtons);

    auto* resultsHeading = MakeLabel(QStringLiteral("Результаты"));
    resultsHeading->setFont(TimesFont(21, true, true));
    left->addWidget(resultsHeading);
    ResultsPanel = new QPlainTextEdit;
    ResultsPanel->setObjectName(QStringLiteral("results"));
    ResultsPanel->setReadOnly(true);
    ResultsPanel->setFont(TimesFont(15, false, false));
    ResultsPanel->setMinimumWidth(480);
    left->addWidget(ResultsPanel, 1);
}

void LabWindow::BuildCharts()
{
    Charts = new QTabWidget;
    Charts->setObjectName(QStringLiteral("charts"));
    Charts->setFont(TimesFont(15, false, false));
    MsdView = MakeChartView(QStringLiteral("msdChart"));
    HistogramView = MakeChartView(QStringLiteral("histogramChart"));
    PathsView = MakeChartView(QStringLiteral("pathsChart"));
    LogAxesBox = new QCheckBox(QStringLiteral("Логарифмические оси"));
    LogAxesBox->setObjectName(QStringLiteral("logAxes"));
    // Log–log shows the model's line and the walls' plateau together; linear axes squash the
    // confined measurement against zero.
    LogAxesBox->setChecked(true);
    LogAxesBox->setFont(TimesFont(15, false, false));
    SetTextColor(LogAxesBox, LabelColor);
    auto* msdPage = new QWidget;
    auto* msdLayout = new QVBoxLayout(msdPage);
    msdLayout->addWidget(MsdView, 1);
    msdLayout->addWidget(LogAxesBox);
    ShownMovesBox = new QSpinBox;
    ShownMovesBox->setObjectName(QStringLiteral("shownMoves"));
    ShownMovesBox->setFont(TimesFont(15, false, false));
    ShownMovesBox->setRange(1, static_cast<int>(MaxMoves));
    ShownMovesBox->setValue(static_cast<int>(DefaultShownMoves));
    ShownMovesBox->setToolTip(QStringLiteral("Сколько первых перемещений каждой частицы нарисовано"));
    auto* pathsPage = new QWidget;
    auto* pathsLayout = new QVBoxLayout(pathsPage);
    pathsLayout->addWidget(PathsView, 1);
    auto* shownMoves = new QHBoxLayout;
    auto* shownMovesLabel = new QLabel(QStringLiteral("Перемещений на графике:"));
    shownMovesLabel->setFont(TimesFont(15, false, false));
    SetTextColor(shownMovesLabel, LabelColor);
    shownMoves->addWidget(shownMovesLabel);
    shownMoves->addWidget(ShownMovesBox);
    shownMoves->addStretch(1);
    pathsLayout->addLayout(shownMoves);
    Charts->addTab(msdPage, QStringLiteral("Средний квадрат смещения"));
    Charts->addTab(HistogramView, QStringLiteral("Гистограмма шагов"));
    Charts->addTab(pathsPage, QStringLiteral("Траектории"));
    // Tracks of real beads: their own page, showing their figures in the same views; an
    // experiment's figures are gone then, so that its axes, paths and export no longer apply.
    TracksPanel::Views views{Charts, msdPage, MsdView, HistogramView, ResultsPanel, Status};
    // The diagnostics of tracks, last, so that the tabs before keep their places.
    views.MsdLogLog = MakeChartView(QStringLiteral("msdLogLogChart"));
    views.PerTrack = MakeChartView(QStringLiteral("perTrackChart"));
    const auto forgetExperiment = [this] {
        Current.reset();
        ClearChart(PathsView->chart(), QStringLiteral("Траектории"));
    };
    Tracks = new TracksPanel(views);
    Charts->addTab(Tracks, QStringLiteral("Треки"));
    connect(Tracks, &TracksPanel::Shown, this, forgetExperiment);
    connect(Tracks, &TracksPanel::Opened, this, &LabWindow::ShowFileInTitle);
    // A microscope recording, with its frames, its beads and their tracks, the same way.
    Recording = new RecordingPanel(views);
    Charts->addTab(Recording, QStringLiteral("Запись"));
    connect(Recording, &RecordingPanel::Shown, this, forgetExperiment);
    connect(Recording, &RecordingPanel::Opened, this, &LabWindow::ShowFileInTitle);
    Charts->addTab(views.MsdLogLog, QStringLiteral("MSD треков в логарифмах"));
    Charts->addTab(views.PerTrack, QStringLiteral("D по трекам"));
    ClearChart(views.MsdLogLog->chart(), QStringLiteral("MSD треков в логарифмах"));
    ClearChart(views.PerTrack->chart(), QStringLiteral("D по трекам"));
}

void LabWindow::ConnectControls()
{
    // Enter leads from box to box in this order and on to the start button.
    setTabOrder(TemperatureBox, RadiusBox);
    setTabOrder(RadiusBox, ViscosityBox);
    setTabOrder(ViscosityBox, IntervalBox);
    setTabOrder(IntervalBox, ScaleBox);
    setTabOrder(ScaleBox, ParticlesBox);
    setTabOrder(ParticlesBox, MovesBox);
    setTabOrder(MovesBox, SeedBox);
    setTabOrder(SeedBox, ModelBox);
    setTabOrder(ModelBox, WallsBox);
    setTabOrder(WallsBox, StartButton);
    // Enter skips the model and the walls: from the seed it goes to "Запустить".
    LeadEnter({TemperatureBox, RadiusBox, ViscosityBox, IntervalBox, ScaleBox, ParticlesBox, MovesBox, SeedBox,
               StartButton});

    const auto wire = [this](QPushButton* button, void (LabWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    wire(StartButton, &LabWindow::StartClick);
    wire(CancelButton, &LabWindow::CancelClick);
    wire(OpenTableButton, &LabWindow::OpenTableClick);
    wire(ExportButton, &LabWindow::ExportClick);
    wire(SaveChartButton, &LabWindow::SaveChartClick);
    connect(LogAxesBox, &QCheckBox::toggled, this, [this] { Guard([this] { RedrawMsd(); }); });
    connect(ShownMovesBox, &QSpinBox::valueChanged, this, [this] { Guard([this] { RedrawPaths(); }); });
    TemperatureBox->setFocus(Qt::OtherFocusReason);
}

void LabWindow::SetRunning(bool running)
{
    StartButton->setEnabled(!running);
    CancelButton->setEnabled(running);
    OpenTableButton->setEnabled(!running);
    ExportButton->setEnabled(!running);
    SaveChartButton->setEnabled(!running);
}

void LabWindow::WarnAboutBox(const SettingsError& error)
{
    const std::pair<Setting, EditBox*> boxes[] = {
        {Setting::Temperature, TemperatureBox}, {Setting::ParticleRadius, RadiusBox},
        {Setting::Viscosity, ViscosityBox},     {Setting::Interval, IntervalBox},
        {Setting::Scale, ScaleBox},             {Setting::Particles, ParticlesBox},
        {Setting::Moves, MovesBox},             {Setting::Seed, SeedBox},
    };
    ShowWarning(this, QString::fromStdString(error.Worded(BoxName)), WindowTitle);
    for (const auto& [setting, box] : boxes) {
        if (setting == error.Settings().front()) {
            box->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

BoxTexts LabWindow::ParameterTexts() const
{
    return BoxTexts{TemperatureBox->text().toStdString(), RadiusBox->text().toStdString(),
                    ViscosityBox->text().toStdString(), IntervalBox->text().toStdString(),
                    ScaleBox->text().toStdString()};
}

std::optional<Parameters> LabWindow::ReadBoxParameters()
{
    try {
        return ReadParameterTexts(ParameterTexts());
    } catch (const SettingsError& error) {
        WarnAboutBox(error);
        return std::nullopt;
    }
}

std::optional<ExperimentSettings> LabWindow::ReadSettings()
{
    const std::optional<Parameters> params = ReadBoxParameters();
    if (!params) {
        return std::nullopt;
    }
    ExperimentSettings settings;
    settings.Params = *params;
    try {
        settings.Particles = ReadCount(Setting::Particles, ParticlesBox->text().toStdString(), 1, MaxParticles);
        settings.Moves = ReadCount(Setting::Moves, MovesBox->text().toStdString(), 1, MaxMoves);
        CheckRunSize(settings.Particles, settings.Moves);
        const std::string seed = SeedBox->text().toStdString();
        settings.Seed = seed.empty() ? ClockSeed() : SeedValue(Setting::Seed, seed);
    } catch (const SettingsError& error) {
        WarnAboutBox(error);
        return std::nullopt;
    }
    settings.Walls = WallsBox->isChecked();
    settings.Model = static_cast<WalkModel>(ModelBox->currentData().toInt());
    return settings;
}

void LabWindow::StartClick()
{
    if (Job) {
        return;
    }
    const std::optional<ExperimentSettings> settings = ReadSettings();
    if (!settings) {
        return;
    }
    StartRun(std::make_unique<ExperimentJob>(*settings), false);
}

void LabWindow::StartRun(std::unique_ptr<ExperimentJob> run, bool exporting)
{
    Job = std::move(run);
    Exporting = exporting;
    SetRunning(true);
    Progress->setValue(0);
    Status->setText(exporting ? QStringLiteral("Запись файлов CSV…") : QStringLiteral("Опыт идёт…"));
    Poll.Start();
}

void LabWindow::PollRun()
{
    if (Reading) {
        if (Reading->Finished()) {
            EndTableReading();
        }
        return;
    }
    if (!Job) {
        return;
    }
    const int64_t total = Job->MovesTotal();
    const double share = total > 0 ? static_cast<double>(Job->MovesDone()) / static_cast<double>(total) : 1;
    Progress->setValue(static_cast<int>(share * ProgressSteps));
    if (Job->Finished()) {
        EndRun();
    }
}

void LabWindow::CancelClick()
{
    if (Reading) {
        // The reader finds the request between pieces of the file; one waiting on a silent pipe
        // is not waited for (see ~JobThread).
        Reading.reset();
        Poll.Stop();
        SetRunning(false);
        Status->setText(QStringLiteral("Чтение таблицы отменено; показаны прежние результаты."));
        return;
    }
    if (!Job) {
        return;
    }
    Job->Cancel();
    Job->Wait();
    EndRun();
}

void LabWindow::EndRun()
{
    Poll.Stop();
    const std::unique_ptr<ExperimentJob> run = std::move(Job);
    const bool exporting = Exporting;
    SetRunning(false);
    run->Wait();
    const RunOutcome& outcome = run->Outcome();
    if (!outcome.Complete) {
        // The bar tells of the run going on; the figures shown are the earlier run's.
        Progress->setValue(0);
    }
    if (!outcome.Failure.empty()) {
        Status->setText(exporting ? QStringLiteral("Файлы не записаны.") : QStringLiteral("Опыт не удался."));
        ShowErrorBox(QString::fromStdString(outcome.Failure));
        return;
    }
    if (!outcome.Complete) {
        Status->setText(exporting ? QStringLiteral("Экспорт отменён, файлы не записаны.")
                                  : QStringLiteral("Опыт отменён; показаны прежние результаты."));
        return;
    }
    Progress->setValue(ProgressSteps);
    if (exporting) {
        Status->setText(QStringLiteral("Записаны файлы %1 и %2.").arg(CsvPath, MsdPathBeside(CsvPath)));
        return;
    }
    Shown shown;
    shown.Figures = outcome.Figures;
    shown.Settings = outcome.Settings;
    shown.Source = ExperimentSource(outcome.Settings, outcome.Seconds);
    shown.Bars = ExperimentHistogram(outcome.Figures, outcome.Settings.Params);
    shown.Paths = outcome.Paths;
    Status->setText(QStringLiteral("Опыт закончен, зерно %1, модель %2.")
                        .arg(outcome.Settings.Seed)
                        .arg(ModelBox->itemText(ModelBox->findData(static_cast<int>(outcome.Settings.Model)))));
    ShowResults(std::move(shown));
}

void LabWindow::ShowResults(Shown shown)
{
    Current = std::move(shown);
    ShowFileInTitle(QString::fromStdString(Current->Source.Table));
    ResultsPanel->setPlainText(QString::fromStdString(SummaryText(Current->Figures, Current->Source)));
    ShowHistogram(HistogramView->chart(), Current->Bars);
    // The tracks' diagnostics are not of an experiment.
    for (const char* name : {"msdLogLogChart", "perTrackChart"}) {
        QChartView* view = Charts->findChild<QChartView*>(QLatin1String(name));
        ClearChart(view->chart(), Charts->tabText(Charts->indexOf(view)));
    }
    if (Current->Settings) {
        ShowMsd(MsdView->chart(), Current->Figures, LogAxesBox->isChecked());
        RedrawPaths();
    } else {
        ClearChart(MsdView->chart(), QStringLiteral("Средний квадрат смещения: у таблицы нет траекторий"));
        ClearChart(PathsView->chart(), QStringLiteral("Траектории: у таблицы их нет"));
    }
}

void LabWindow::RedrawMsd()
{
    if (Current && Current->Settings) {
        ShowMsd(MsdView->chart(), Current->Figures, LogAxesBox->isChecked());
    }
}

void LabWindow::RedrawPaths()
{
    if (Current && Current->Settings) {
        PathsDrawing drawing;
        drawing.Walls = Current->Settings->Walls;
        drawing.MicrometresPerPixel = static_cast<double>(MicrometresPerPixel / Current->Settings->Params.Scale);
        drawing.Moves = Current->Settings->Moves;
        drawing.ShownMoves = ShownMovesBox->value();
        ShowPaths(PathsView->chart(), Current->Paths, drawing);
    }
}

void LabWindow::OpenTableClick()
{
    SaveDialogRequest request;
    request.Title = QStringLiteral("Открыть таблицу");
    request.ProposedPath = TablePath;
    // The program's own .doc is RTF; a re-saved copy may be DOCX, ODT or text.
    request.Filters = QStringList{QStringLiteral("Таблица программы (*.doc *.rtf *.docx *.odt *.txt)"),
                                  QStringLiteral("Все файлы (*)")};
    request.SelectedFilter = request.Filters.front();
    const SaveDialogAnswer answer = RunOpenDialog(this, request);
    if (!answer.Path.isEmpty()) {
        ReadTable(answer.Path);
    }
}

void LabWindow::ReadTable(const QString& path)
{
    TablePath = path;
    TableRequest request{path.toStdString(), ParameterTexts(), true};
    // Off the GUI thread: a large file or a slow device must not freeze the window.
    Reading = std::make_unique<BackgroundJob<TableAnalysis>>(
        [request = std::move(request)](JobControl& control) { return RunTableJob(request, control); });
    SetRunning(true);
    Status->setText(QStringLiteral("Чтение таблицы %1…").arg(path));
    Poll.Start();
}

void LabWindow::EndTableReading()
{
    Poll.Stop();
    const std::unique_ptr<BackgroundJob<TableAnalysis>> reading = std::move(Reading);
    SetRunning(false);
    TableAnalysis table;
    try {
        table = reading->Take();
    } catch (const SettingsError& error) {
        // The boxes with the table's interval: the warning naming the box, as before a run.
        WarnAboutBox(error);
        return;
    } catch (...) {
        Status->setText(QStringLiteral("Таблица не прочитана."));
        // A file that is no table raised TableError naming the file; the guard shows it.
        throw;
    }
    Shown shown;
    shown.Figures = table.Figures;
    shown.Source = table.Source;
    shown.Bars = std::move(table.Bars);
    Status->setText(QStringLiteral("Таблица %1.").arg(QString::fromStdString(table.Source.Table)));
    ShowResults(std::move(shown));
    Charts->setCurrentWidget(HistogramView);
}

void LabWindow::OpenFile(const QString& path)
{
    switch (RecogniseFile(path.toStdString())) {
    case LabFileKind::Table:
        ReadTable(path);
        break;
    case LabFileKind::Tracks:
        Charts->setCurrentWidget(Tracks);
        Tracks->OpenTracks(path);
        break;
    case LabFileKind::Recording:
        Charts->setCurrentWidget(Recording);
        Recording->OpenRecording(path);
        break;
    case LabFileKind::Unknown:
        ShowErrorBox(QString::fromStdString(UnknownFileMessage(path.toStdString())));
        break;
    }
}

void LabWindow::ShowFileInTitle(const QString& path)
{
    setWindowTitle(path.isEmpty() ? WindowTitle
                                  : QStringLiteral("%1 — %2").arg(WindowTitle, QFileInfo(path).fileName()));
}

void LabWindow::ExportClick()
{
    if (!Current || !Current->Settings) {
        ShowWarning(this, QStringLiteral("Сначала проведите опыт: файлы CSV повторяют его с тем же зерном."),
                    WindowTitle);
        return;
    }
    SaveDialogRequest request;
    request.Title = QStringLiteral("Экспорт CSV: траектории (средний квадрат смещения — в файл *_msd.csv рядом)");
    request.ProposedPath = CsvPath.isEmpty() ? QStringLiteral("trajectories.csv") : CsvPath;
    request.Filters = QStringList{QStringLiteral("Файлы CSV (*.csv)")};
    request.SelectedFilter = request.Filters.front();
    request.DefaultSuffix = QStringLiteral("csv");
    const SaveDialogAnswer answer = RunSaveDialog(this, request);
    if (answer.Path.isEmpty()) {
        return;
    }
    CsvPath = answer.Path;
    RunFiles files;
    files.Trajectories = CsvPath.toStdString();
    files.Msd = MsdPathBeside(CsvPath).toStdString();
    // The same settings and seed walk the same paths, so the files match the figures shown.
    StartRun(std::make_unique<ExperimentJob>(*Current->Settings, files), true);
}

void LabWindow::SaveChartClick()
{
    // The chart of the tab shown; the pages of tracks and of a recording hold none.
    QWidget* page = Charts->currentWidget();
    QChartView* view = page == MsdView->parentWidget() ? MsdView
                       : page == HistogramView         ? HistogramView
                       : page == PathsView->parentWidget() ? PathsView
                                                           : qobject_cast<QChartView*>(page);
    if (view == nullptr) {
        ShowWarning(this, QStringLiteral("Выберите вкладку графика, который сохранить."), windowTitle());
        return;
    }
    const QString png = QStringLiteral("Рисунок PNG (*.png)");
    const QString svg = QStringLiteral("Рисунок SVG (*.svg)");
    SaveDialogRequest request;
    request.Title = QStringLiteral("Сохранить график");
    request.ProposedPath = ChartPath.isEmpty() ? QStringLiteral("chart.png") : ChartPath;
    request.Filters = QStringList{png, svg};
    request.SelectedFilter = ChartPath.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ? svg : png;
    request.DefaultSuffix = QStringLiteral("png");
    const SaveDialogAnswer answer = RunSaveDialog(this, request);
    if (answer.Path.isEmpty()) {
        return;
    }
    ChartPath = answer.Path;
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    const QString suffix = QFileInfo(answer.Path).suffix().toLower();
    if (suffix == QStringLiteral("svg") || (suffix != QStringLiteral("png") && answer.SelectedFilter == svg)) {
        QSvgGenerator generator;
        generator.setOutputDevice(&bytes);
        generator.setSize(view->size());
        generator.setViewBox(view->rect());
        generator.setTitle(view->chart()->title());
        QPainter painter(&generator);
        view->render(&painter);
    } else {
        view->grab().save(&bytes, "PNG");
    }
    bytes.close();
    // By the saving rules of the CSV files: a failure leaves no half file, and the message is the
    // lab's own.
    OutputFile file(answer.Path.toStdString());
    file.Write(std::string_view(bytes.data().constData(), static_cast<std::size_t>(bytes.data().size())));
    file.Finish();
    Status->setText(QStringLiteral("График сохранён: %1.").arg(answer.Path));
}

} // namespace altavan
