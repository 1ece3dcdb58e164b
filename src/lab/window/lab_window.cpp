#include "lab/window/lab_window.h"

#include "lab/settings/values.h"
#include "lab/io/file_kind.h"
#include "lab/io/output_file.h"
#include "lab/io/table/table_reader.h"
#include "lab/window/box_keys.h"
#include "lab/window/lab_charts.h"
#include "lab/window/recording_panel.h"
#include "lab/window/setting_names.h"
#include "lab/window/tracks_panel.h"
#include "platform/controls.h"
#include "platform/convert.h"
#include "platform/guard.h"
#include "platform/messagebox.h"
#include "platform/qt_translations.h"
#include "results/save_dialog.h"
#include "sim/fields.h"
#include "sim/run.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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

#include <atomic>
#include <clocale>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace altavan {

namespace {

// How often the window looks at a running experiment.
constexpr int PollMs = 50;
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

// A box in the program's font and colour, with its default text and hint.
EditBox* MakeBox(const QString& name, const QString& text, const QString& hint)
{
    auto* box = new EditBox(nullptr);
    box->setObjectName(name);
    box->setFont(TimesFont(15, false, false));
    SetTextColor(box, LabelColor);
    box->setText(text);
    box->setToolTip(hint);
    box->setFixedWidth(150);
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

constexpr const char* Digits = "0123456789";

// Where the export writes the MSD file: beside the trajectories, named after them.
QString MsdPathBeside(const QString& trajectories)
{
    const QFileInfo info(trajectories);
    return info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral("_msd.csv");
}

} // namespace

LabWindow::LabWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(WindowTitle);
    BuildLayout();
    Poll.setInterval(PollMs);
    connect(&Poll, &QTimer::timeout, this, [this] { Guard([this] { PollRun(); }); });
    SetRunning(false);
    ClearChart(MsdView->chart(), QStringLiteral("Средний квадрат смещения"));
    ClearChart(HistogramView->chart(), QStringLiteral("Длины шагов"));
    ClearChart(PathsView->chart(), QStringLiteral("Траектории"));
}

// Shared by the window and the reading thread, which may outlive the window: a read waiting on a
// pipe or a device is left to end by itself rather than waited for.
struct LabWindow::TableReading {
    std::string Path;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Done{false};
    // Set by the thread before Done.
    SavedTable Table;
    std::exception_ptr Error;
};

LabWindow::~LabWindow()
{
    if (Reading) {
        Reading->Stop.store(true);
    }
}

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

    TemperatureBox = MakeBox(QStringLiteral("temperature"), QString::fromStdString(DefaultBoxTexts.Temperature),
                             QStringLiteral("Температура. Целое число"));
    RadiusBox = MakeBox(QStringLiteral("radius"), QString::fromStdString(DefaultBoxTexts.ParticleRadius),
                        QStringLiteral("Радиус частицы "));
    ViscosityBox = MakeBox(QStringLiteral("viscosity"), QString::fromStdString(DefaultBoxTexts.Viscosity),
                           QStringLiteral("Вязкость среды"));
    IntervalBox = MakeBox(QStringLiteral("interval"), QString::fromStdString(DefaultBoxTexts.Interval),
                          QStringLiteral("Интервал времени, через который регистрируется положение частицы. "
                                         "Целое число"));
    ScaleBox = MakeBox(QStringLiteral("scale"), QString::fromStdString(DefaultBoxTexts.Scale),
                       QStringLiteral("Масштаб: пиксель поля равен %1 / масштаб мкм. Целое число")
                           .arg(QString::fromStdString(FloatToStr(MicrometresPerPixel, ","))));
    ParticlesBox = MakeBox(QStringLiteral("particles"), QString::number(DefaultParticles),
                           QStringLiteral("Число частиц опыта"));
    MovesBox = MakeBox(QStringLiteral("moves"), QString::number(DefaultMoves),
                       QStringLiteral("Число перемещений каждой частицы"));
    SeedBox = MakeBox(QStringLiteral("seed"), QString(),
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
    const TracksPanel::Views views{Charts, msdPage, MsdView, HistogramView, ResultsPanel, Status};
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
    // Enter moves the focus on to the next box, and from the last to "Запустить".
    const auto keys = [](EditBox* box, const char* accepted, QWidget* next) {
        FilterKeys(box, accepted, [next] { next->setFocus(Qt::OtherFocusReason); });
    };
    keys(TemperatureBox, Digits, RadiusBox);
    keys(RadiusBox, "0123456789,", ViscosityBox);
    keys(ViscosityBox, "0123456789,-e", IntervalBox);
    keys(IntervalBox, Digits, ScaleBox);
    keys(ScaleBox, Digits, ParticlesBox);
    keys(ParticlesBox, Digits, MovesBox);
    keys(MovesBox, Digits, SeedBox);
    keys(SeedBox, Digits, StartButton);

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

std::optional<Parameters> LabWindow::ReadBoxParameters(const std::string& intervalText)
{
    const BoxTexts texts{TemperatureBox->text().toStdString(), RadiusBox->text().toStdString(),
                         ViscosityBox->text().toStdString(), intervalText, ScaleBox->text().toStdString()};
    try {
        return ReadParameterTexts(texts);
    } catch (const SettingsError& error) {
        WarnAboutBox(error);
        return std::nullopt;
    }
}

std::optional<ExperimentSettings> LabWindow::ReadSettings()
{
    const std::optional<Parameters> params = ReadBoxParameters(IntervalBox->text().toStdString());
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
    Poll.start();
}

void LabWindow::PollRun()
{
    if (Reading) {
        if (Reading->Done.load()) {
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
        // The thread finds the request between pieces of the file; its result is not waited for.
        Reading->Stop.store(true);
        Reading.reset();
        Poll.stop();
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
    Poll.stop();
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
    // Off the GUI thread: a large file or a slow device must not freeze the window.
    auto reading = std::make_shared<TableReading>();
    reading->Path = path.toStdString();
    std::thread([reading] {
        try {
            reading->Table = ReadTableFile(reading->Path, &reading->Stop);
        } catch (...) {
            reading->Error = std::current_exception();
        }
        reading->Done.store(true);
    }).detach();
    Reading = std::move(reading);
    SetRunning(true);
    Status->setText(QStringLiteral("Чтение таблицы %1…").arg(path));
    Poll.start();
}

void LabWindow::EndTableReading()
{
    Poll.stop();
    const std::shared_ptr<TableReading> reading = std::move(Reading);
    SetRunning(false);
    if (reading->Error) {
        Status->setText(QStringLiteral("Таблица не прочитана."));
        // A file that is no table raised TableError naming the file; the guard shows it.
        std::rethrow_exception(reading->Error);
    }
    const SavedTable& table = reading->Table;
    const std::optional<Parameters> params = ReadBoxParameters(table.IntervalText);
    if (!params) {
        return;
    }
    Shown shown;
    shown.Figures = Statistics::OfTable(*params, table.StepsUm);
    shown.Source.Params = *params;
    shown.Source.Table = reading->Path;
    shown.Bars = TableHistogram(table.StepsUm, *params);
    Status->setText(QStringLiteral("Таблица %1.").arg(QString::fromStdString(reading->Path)));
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
                                                           : nullptr;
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

std::optional<int> RunLabWindow([[maybe_unused]] int argc, char** argv, const char* file)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt aborts when no platform starts, and an X display named but not answering is common
    // (a closed session, a forwarded display gone); offscreen, tried last, always starts and
    // so tells that no screen answered. With neither display nor platform named there is none.
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        QByteArrayList named;
        if (!qgetenv("DISPLAY").isEmpty()) {
            named.append("xcb");
        }
        if (!qgetenv("WAYLAND_DISPLAY").isEmpty()) {
            named.append("wayland");
        }
        if (named.isEmpty()) {
            return std::nullopt;
        }
        platforms = named.join(';');
    }
    platforms.append(";offscreen");
    QByteArray platformOption("-platform");
    std::vector<char*> arguments{argv[0], platformOption.data(), platforms.data(), nullptr};
    int count = 3;
    // The platforms that fail say so on standard error; the command line speaks for itself,
    // unless Qt's plugins are being debugged (QT_DEBUG_PLUGINS), when their reasons are wanted.
    const bool quiet = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") == 0;
    const QtMessageHandler previous =
        quiet ? qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}) : nullptr;
    std::optional<QApplication> application(std::in_place, count, arguments.data());
    if (quiet) {
        qInstallMessageHandler(previous);
    }
    const QString platform = QGuiApplication::platformName();
    // Offscreen or minimal: a window there could never be seen nor closed.
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) {
        // The application set the user's locale; the command line runs in the C locale, as
        // when no application was made.
        application.reset();
        std::setlocale(LC_ALL, "C");
        return std::nullopt;
    }
#else
    std::optional<QApplication> application(std::in_place, argc, argv);
#endif
    LoadQtRussianTranslations(*application);
    LabWindow window;
    window.show();
    if (file != nullptr) {
        // Once the loop runs, so that the window is up behind a box the file may bring.
        const QString path = QFile::decodeName(file);
        QTimer::singleShot(0, &window, [&window, path] { Guard([&window, path] { window.OpenFile(path); }); });
    }
    return application->exec();
}

} // namespace altavan
