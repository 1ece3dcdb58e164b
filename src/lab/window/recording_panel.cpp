#include "lab/window/recording_panel.h"

#include "lab/engine/link.h"
#include "lab/settings/values.h"
#include "lab/report/csv.h"
#include "lab/report/figures_text.h"
#include "lab/io/output_file.h"
#include "lab/io/recording/registry.h"
#include "lab/window/boxes.h"
#include "lab/window/frame_view.h"
#include "lab/window/render_dialog.h"
#include "lab/window/setting_names.h"
#include "lab/window/tracks_charts.h"
#include "platform/controls.h"
#include "platform/guard.h"
#include "platform/messagebox.h"
#include "results/save_dialog.h"

#include <QBuffer>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace altavan {

namespace {

// The pause between frames played, in ms.
constexpr int PlayMs = 40;
constexpr int ProgressSteps = 1000;
// A box of the page's narrow column.
QuantityBox* NarrowBox(Quantity kind, const QString& name, const QString& hint, const QString& text = QString())
{
    QuantityBox* box = MakeBox(kind, name, hint, text);
    box->setFixedWidth(100);
    return box;
}

PushButton* MakeButton(const QString& name, const QString& caption)
{
    auto* button = new PushButton(caption, nullptr);
    button->setObjectName(name);
    button->setFont(TimesFont(15, true, true));
    return button;
}

// The minimum brightness an empty box stands for on the frame shown: the floor above its
// background's noise peaks, as the analysis chooses it from the first frames.
double AutomaticMinMass(const Frame& frame, const LocateSettings& settings)
{
    return AutoMinMass({frame}, settings);
}

// The contrasts of the beads' list, in its order, as the texts name them.
const char* const ContrastWords[] = {"auto", "bright", "dark"};

// The units beside the calibration boxes: the quantity itself first, then its reciprocal.
constexpr int Reciprocal = 1;

QComboBox* UnitChoice(const QString& name, const QString& hint, const QString& direct, const QString& reciprocal)
{
    auto* choice = new QComboBox;
    choice->setObjectName(name);
    choice->setFont(TimesFont(15, false, false));
    choice->addItem(direct);
    choice->addItem(reciprocal);
    choice->setToolTip(hint);
    return choice;
}

// A value of the file as its box shows it in the unit chosen; empty where the file has none.
QString InUnit(const std::optional<double>& value, bool reciprocal)
{
    return value ? BoxNumber(reciprocal ? 1 / *value : *value) : QString();
}

// The wait cursor while it lives: a far seek reads many frames.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

RecordingPanel::RecordingPanel(const TracksPanel::Views& views, QWidget* parent)
    : QWidget(parent), Target(views), Poll(this, [this] { PollAnalysis(); })
{
    setObjectName(QStringLiteral("recordingPanel"));
    BuildLayout();
    Player.setInterval(PlayMs);
    connect(&Player, &QTimer::timeout, this, [this] {
        Guard([this] {
            if (CountKnown && Current.Index + 1 >= FramesKnown) {
                PlayClick();
                return;
            }
            FrameSlider->setValue(FrameSlider->value() + 1);
        });
    });
    SetAnalysing(false);
    ShowPart();
}

// The analysis' job, as it goes, stops it.
RecordingPanel::~RecordingPanel() = default;

void RecordingPanel::BuildLayout()
{
    OpenButton = MakeButton(QStringLiteral("openRecording"), QStringLiteral("Открыть запись…"));
    CreateButton = MakeButton(QStringLiteral("createRecording"), QStringLiteral("Создать запись…"));
    CreateButton->setToolTip(QStringLiteral("Синтетическая запись броуновских шариков с известным D, для практики"));
    AnalyseButton = MakeButton(QStringLiteral("analyseRecording"), QStringLiteral("Анализ"));
    CancelButton = MakeButton(QStringLiteral("cancelAnalysis"), QStringLiteral("Отмена"));
    TracksButton = MakeButton(QStringLiteral("exportTracks"), QStringLiteral("Треки CSV…"));
    MsdButton = MakeButton(QStringLiteral("exportMsd"), QStringLiteral("MSD CSV…"));
    FrameButton = MakeButton(QStringLiteral("saveFrame"), QStringLiteral("Кадр PNG…"));
    TracksButton->setToolTip(QStringLiteral("Треки анализа: particle, frame, t_s, x_um, y_um, mass"));
    MsdButton->setToolTip(QStringLiteral("Средний квадрат смещения анализа с подобранной прямой и её полосой"));
    FrameButton->setToolTip(QStringLiteral("Показанный кадр с найденными бусинами и треками"));

    View = new FrameView;
    FrameSlider = new QSlider(Qt::Horizontal);
    FrameSlider->setObjectName(QStringLiteral("frameSlider"));
    // A sequential reader seeks by reading: the frame is fetched once the slider is let go.
    FrameSlider->setTracking(false);
    FrameSlider->setRange(0, 0);
    PlayButton = MakeButton(QStringLiteral("play"), QStringLiteral("Пуск"));
    FrameLabel = new QLabel;
    FrameLabel->setObjectName(QStringLiteral("frameLabel"));
    FrameLabel->setMinimumWidth(130);
    InfoLabel = new QLabel(QStringLiteral("Запись не открыта."));
    InfoLabel->setObjectName(QStringLiteral("recordingInfo"));
    InfoLabel->setWordWrap(true);
    BeadsLabel = new QLabel;
    BeadsLabel->setObjectName(QStringLiteral("beadsLabel"));
    BeadsLabel->setWordWrap(true);

    const LocateSettings locate;
    const LinkSettings link;
    DiameterBox = NarrowBox(Quantity::Count, QStringLiteral("diameter"),
                            QStringLiteral("Видимый диаметр бусины, пикселей: нечётное, не меньше 3"),
                            QString::number(locate.Diameter));
    MinMassBox = NarrowBox(Quantity::NonNegative, QStringLiteral("minMass"),
                           QStringLiteral("Наименьшая суммарная яркость бусины; пустое поле: выбирается по кадру"));
    MinMassBox->setPlaceholderText(QStringLiteral("авто"));
    MinMassAuto = new QLabel;
    MinMassAuto->setObjectName(QStringLiteral("minMassAuto"));
    ContrastChoice = new QComboBox;
    ContrastChoice->setObjectName(QStringLiteral("beadContrast"));
    ContrastChoice->setFont(TimesFont(15, false, false));
    ContrastChoice->addItems({QStringLiteral("авто"), QStringLiteral("светлые"), QStringLiteral("тёмные")});
    ContrastChoice->setToolTip(QStringLiteral("Бусины светлее фона (флуоресценция, тёмное поле) или темнее (светлое поле "
                                              "школьного микроскопа); авто — по кадрам"));
    ContrastAuto = new QLabel;
    ContrastAuto->setObjectName(QStringLiteral("contrastAuto"));
    SearchRangeBox = NarrowBox(Quantity::PositiveOrAuto, QStringLiteral("searchRange"),
                               QStringLiteral("Наибольшее смещение бусины за кадр, пикселей; «авто» или пустое поле: "
                                              "подбирается по шагам так, чтобы отрезать 0,1 % шагов"),
                               QStringLiteral("авто"));
    SearchRangeBox->setPlaceholderText(QStringLiteral("авто"));
    SearchRangeAuto = new QLabel;
    SearchRangeAuto->setObjectName(QStringLiteral("searchRangeAuto"));
    MemoryBox = NarrowBox(Quantity::Count, QStringLiteral("memory"),
                          QStringLiteral("Сколько кадров бусина может пропасть и продолжить трек"),
                          QString::number(link.Memory));
    MinLengthBox = NarrowBox(Quantity::Count, QStringLiteral("minLength"),
                             QStringLiteral("Наименьшее число положений трека"), QString::number(link.MinLength));
    PixelSizeBox = NarrowBox(Quantity::Positive, QStringLiteral("recordingPixelSize"),
                             QStringLiteral("Длина пикселя, мкм, или число пикселей на мкм — как выбрано рядом"));
    PixelSizeUnit = UnitChoice(QStringLiteral("pixelSizeUnit"),
                               QStringLiteral("Размер пикселя в мкм на пиксель или в пикселях на мкм, как его записал "
                                              "микроскоп"),
                               QStringLiteral("мкм/пиксель"), QStringLiteral("пиксель/мкм"));
    PixelSizeMark = new QLabel;
    FrameIntervalBox =
        NarrowBox(Quantity::Positive, QStringLiteral("recordingFrameInterval"),
                  QStringLiteral("Время между кадрами, с, или частота кадров, кадр/с — как выбрано рядом"));
    FrameIntervalUnit = UnitChoice(QStringLiteral("frameIntervalUnit"),
                                   QStringLiteral("Интервал между кадрами в секундах или частота кадров в кадрах в "
                                                  "секунду"),
                                   QStringLiteral("с"), QStringLiteral("кадр/с"));
    FrameIntervalMark = new QLabel;
    FrameIntervalMark->setWordWrap(true);
    ExposureBox = NarrowBox(Quantity::NonNegative, QStringLiteral("recordingExposure"),
                            QStringLiteral("Экспозиция кадра, с; пустое поле: весь кадр"));
    TemperatureBox = NarrowBox(Quantity::ProgramTemperature, QStringLiteral("recordingTemperature"),
                               QStringLiteral("Температура образца, К, целое число"));
    ViscosityBox = NarrowBox(Quantity::Exponent, QStringLiteral("recordingViscosity"),
                             QStringLiteral("Вязкость среды при этой температуре, Па·с"));
    RadiusBox = NarrowBox(Quantity::Positive, QStringLiteral("recordingRadius"), QStringLiteral("Радиус шариков, мкм"));
    ToleranceBox = NarrowBox(Quantity::NonNegative, QStringLiteral("recordingTolerance"),
                             QStringLiteral("Допуск радиуса шариков, мкм"));
    TemperatureToleranceBox = NarrowBox(Quantity::NonNegative, QStringLiteral("recordingTemperatureTolerance"),
                                        QStringLiteral("Допуск температуры, ± К: входит в интервал k"));
    ViscosityToleranceBox = NarrowBox(Quantity::Exponent, QStringLiteral("recordingViscosityTolerance"),
                                      QStringLiteral("Допуск вязкости, ± Па·с: входит в интервал k"));
    WaterBox = WaterChoice(QStringLiteral("recordingWater"), ViscosityBox, ViscosityToleranceBox);
    PixelSizeMark->setObjectName(QStringLiteral("pixelSizeFromFile"));
    FrameIntervalMark->setObjectName(QStringLiteral("frameIntervalFromFile"));
    DriftBox = new QCheckBox(QStringLiteral("Вычитать общий снос"));
    DriftBox->setObjectName(QStringLiteral("recordingDrift"));
    DriftBox->setChecked(true);
    KeepStuckBox = new QCheckBox(QStringLiteral("Оставлять неподвижные и короткие треки"));
    KeepStuckBox->setObjectName(QStringLiteral("recordingKeepStuck"));
    KeepStuckBox->setToolTip(KeepStuckHint());
    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("analysisProgress"));
    Progress->setRange(0, ProgressSteps);
    Progress->setValue(0);

    const auto withMark = [](EditBox* box, QLabel* mark, QComboBox* unit = nullptr) {
        auto* row = new QHBoxLayout;
        row->addWidget(box);
        if (unit != nullptr) {
            row->addWidget(unit);
        }
        row->addWidget(mark, 1);
        return row;
    };
    auto* locating = new QFormLayout;
    locating->addRow(QStringLiteral("Бусины:"), [&] {
        auto* row = new QHBoxLayout;
        row->addWidget(ContrastChoice);
        row->addWidget(ContrastAuto, 1);
        return row;
    }());
    locating->addRow(QStringLiteral("Диаметр, пикселей:"), DiameterBox);
    locating->addRow(QStringLiteral("Мин. яркость:"), withMark(MinMassBox, MinMassAuto));
    locating->addRow(QStringLiteral("Дальность поиска, пикс.:"), withMark(SearchRangeBox, SearchRangeAuto));
    locating->addRow(QStringLiteral("Пропуск, кадров:"), MemoryBox);
    locating->addRow(QStringLiteral("Мин. длина трека:"), MinLengthBox);
    auto* calibration = new QFormLayout;
    calibration->addRow(QStringLiteral("Пиксель:"), withMark(PixelSizeBox, PixelSizeMark, PixelSizeUnit));
    calibration->addRow(QStringLiteral("Интервал:"), withMark(FrameIntervalBox, FrameIntervalMark, FrameIntervalUnit));
    calibration->addRow(QStringLiteral("Экспозиция, с:"), ExposureBox);
    calibration->addRow(QStringLiteral("Температура, К:"), TemperatureBox);
    calibration->addRow(QStringLiteral("Допуск температуры, К:"), TemperatureToleranceBox);
    calibration->addRow(QStringLiteral("Вязкость, Па·с:"), WithWater(ViscosityBox, WaterBox));
    calibration->addRow(QStringLiteral("Допуск вязкости, Па·с:"), ViscosityToleranceBox);
    calibration->addRow(QStringLiteral("Радиус шариков, мкм:"), RadiusBox);
    calibration->addRow(QStringLiteral("Допуск радиуса, мкм:"), ToleranceBox);

    auto* settings = new QVBoxLayout;
    const auto heading = [settings](const QString& text) {
        auto* label = new QLabel(text);
        label->setFont(TimesFont(17, true, true));
        settings->addWidget(label);
    };
    heading(QStringLiteral("Поиск бусин"));
    settings->addLayout(locating);
    settings->addWidget(BeadsLabel);
    heading(QStringLiteral("Калибровка"));
    settings->addLayout(calibration);
    settings->addWidget(DriftBox);
    settings->addWidget(KeepStuckBox);
    settings->addStretch(1);

    auto* player = new QHBoxLayout;
    player->addWidget(PlayButton);
    player->addWidget(FrameSlider, 1);
    player->addWidget(FrameLabel);
    FirstHereButton = MakeButton(QStringLiteral("firstFrameHere"), QStringLiteral("С этого кадра"));
    LastHereButton = MakeButton(QStringLiteral("lastFrameHere"), QStringLiteral("По этот кадр"));
    AllFramesButton = MakeButton(QStringLiteral("allFrames"), QStringLiteral("Все кадры"));
    WholeFrameButton = MakeButton(QStringLiteral("wholeFrame"), QStringLiteral("Весь кадр"));
    FirstHereButton->setToolTip(QStringLiteral("Анализировать запись с показанного кадра"));
    LastHereButton->setToolTip(QStringLiteral("Анализировать запись по показанный кадр включительно"));
    AllFramesButton->setToolTip(QStringLiteral("Анализировать все кадры записи"));
    WholeFrameButton->setToolTip(QStringLiteral("Искать бусины по всему кадру, а не в выделенной области"));
    View->setToolTip(QStringLiteral("Выделите мышью прямоугольник, чтобы искать бусины только в нём"));
    PartLabel = new QLabel;
    PartLabel->setObjectName(QStringLiteral("recordingPart"));
    PartLabel->setWordWrap(true);
    PartLabel->setToolTip(QStringLiteral("Кадры и область кадра, которые возьмёт анализ; область в пикселях, угол — "
                                         "левый верхний. Область выделяется мышью на кадре"));
    // Two by two, so that the frame's column keeps its width.
    auto* part = new QGridLayout;
    part->addWidget(FirstHereButton, 0, 0);
    part->addWidget(LastHereButton, 0, 1);
    part->addWidget(AllFramesButton, 1, 0);
    part->addWidget(WholeFrameButton, 1, 1);
    part->setColumnStretch(2, 1);

    auto* frame = new QVBoxLayout;
    frame->addWidget(View, 1);
    frame->addLayout(player);
    frame->addLayout(part);
    frame->addWidget(PartLabel);
    frame->addWidget(InfoLabel);
    auto* middle = new QHBoxLayout;
    middle->addLayout(frame, 1);
    middle->addLayout(settings);

    auto* top = new QHBoxLayout;
    top->addWidget(OpenButton);
    top->addWidget(CreateButton);
    top->addWidget(AnalyseButton);
    top->addWidget(CancelButton);
    top->addWidget(Progress, 1);
    auto* exports = new QHBoxLayout;
    exports->addWidget(TracksButton);
    exports->addWidget(MsdButton);
    exports->addWidget(FrameButton);
    exports->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(exports);

    const auto wire = [this](QPushButton* button, void (RecordingPanel::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    wire(OpenButton, &RecordingPanel::OpenClick);
    wire(CreateButton, &RecordingPanel::CreateClick);
    wire(AnalyseButton, &RecordingPanel::AnalyseClick);
    wire(CancelButton, &RecordingPanel::CancelClick);
    wire(PlayButton, &RecordingPanel::PlayClick);
    wire(TracksButton, &RecordingPanel::ExportTracksClick);
    wire(MsdButton, &RecordingPanel::ExportMsdClick);
    wire(FrameButton, &RecordingPanel::SaveFrameClick);
    wire(FirstHereButton, &RecordingPanel::FirstHereClick);
    wire(LastHereButton, &RecordingPanel::LastHereClick);
    wire(AllFramesButton, &RecordingPanel::AllFramesClick);
    wire(WholeFrameButton, &RecordingPanel::WholeFrameClick);
    connect(View, &FrameView::RegionChosen, this,
            [this](const PixelRegion& region) { Guard([this, region] { ChooseRegion(region); }); });
    connect(FrameSlider, &QSlider::valueChanged, this, [this](int value) { Guard([this, value] { ShowFrame(value); }); });
    connect(FrameSlider, &QSlider::sliderMoved, this, [this](int value) { FrameLabel->setText(FrameText(value)); });
    for (EditBox* box : {DiameterBox, MinMassBox, SearchRangeBox, MemoryBox, MinLengthBox}) {
        connect(box, &QLineEdit::editingFinished, this, [this] { Guard([this] { Relocate(); }); });
    }
    // The circles follow the contrast chosen at once.
    connect(ContrastChoice, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { Relocate(); }); });
    for (EditBox* box : {PixelSizeBox, FrameIntervalBox}) {
        connect(box, &QLineEdit::textChanged, this, [this] { Guard([this] { MarkFileValues(); }); });
    }
    connect(PixelSizeUnit, &QComboBox::currentIndexChanged, this, [this](int unit) {
        Guard([this, unit] { UnitChanged(PixelSizeBox, FilePixelSize, Info.PixelSizeUm, unit == Reciprocal); });
    });
    connect(FrameIntervalUnit, &QComboBox::currentIndexChanged, this, [this](int unit) {
        Guard([this, unit] { UnitChanged(FrameIntervalBox, FileInterval, Info.FrameIntervalS, unit == Reciprocal); });
    });
    // Tab visits each unit after its box; Enter goes on from box to box, as on the other pages.
    setTabOrder(PixelSizeBox, PixelSizeUnit);
    setTabOrder(PixelSizeUnit, FrameIntervalBox);
    setTabOrder(FrameIntervalBox, FrameIntervalUnit);
    setTabOrder(FrameIntervalUnit, ExposureBox);
    LeadEnter({PixelSizeBox, FrameIntervalBox, ExposureBox});
}

void RecordingPanel::SetAnalysing(bool analysing)
{
    OpenButton->setEnabled(!analysing);
    CreateButton->setEnabled(!analysing);
    AnalyseButton->setEnabled(!analysing && Reader != nullptr);
    CancelButton->setEnabled(analysing);
    TracksButton->setEnabled(!analysing && Last.has_value());
    MsdButton->setEnabled(!analysing && Last.has_value());
    FrameButton->setEnabled(Reader != nullptr);
}

void RecordingPanel::OpenClick()
{
    SaveDialogRequest request;
    request.Title = QStringLiteral("Открыть запись");
    request.ProposedPath = OpenPath;
    request.Filters = QStringList{QStringLiteral("Записи (*.tif *.tiff *.avi *.mp4 *.mov *.mkv *.png *.jpg)"),
                                  QStringLiteral("Все файлы (*)")};
    request.SelectedFilter = request.Filters.front();
    const SaveDialogAnswer answer = RunOpenDialog(this, request);
    if (answer.Path.isEmpty()) {
        return;
    }
    OpenPath = answer.Path;
    OpenRecording(answer.Path);
}

void RecordingPanel::CreateClick()
{
    QString summary;
    const std::optional<QString> path = RenderDialog::Run(this, &summary);
    if (!path || path->isEmpty()) {
        return;
    }
    OpenPath = *path;
    OpenRecording(*path);
    Target.Status->setText(summary);
}

void RecordingPanel::OpenRecording(const QString& path)
{
    std::unique_ptr<RecordingReader> reader = RecordingReader::Open(path.toStdString());
    Frame first;
    if (!reader->Next(first)) {
        throw RecordingError(path.toStdString() + ": в записи нет ни одного кадра");
    }
    // The recording before and the analysis of it are gone once another is open.
    if (Running) {
        Running.reset();
        Poll.Stop();
    }
    Player.stop();
    PlayButton->setText(QStringLiteral("Пуск"));
    Last.reset();
    View->SetTracks(nullptr);
    // Another recording's frames and region mean nothing here.
    Part = RecordingPart();
    SearchRangeAuto->clear();
    Path = path;
    Info = reader->Info();
    Reader = std::move(reader);
    FramesRead = 1;
    CountKnown = Info.Frames > 0;
    FramesKnown = CountKnown ? Info.Frames : 2;
    Current = std::move(first);
    Current.Index = 0;

    // What the file says goes into the boxes; what the file before said, left untouched, goes.
    const auto fill = [](EditBox* box, QString& filled, const QString& text) {
        if (!text.isEmpty()) {
            box->setText(text);
        } else if (!filled.isEmpty() && box->text().trimmed() == filled) {
            box->clear();
        }
        filled = text;
    };
    fill(PixelSizeBox, FilePixelSize, InUnit(Info.PixelSizeUm, PixelSizeUnit->currentIndex() == Reciprocal));
    fill(FrameIntervalBox, FileInterval, InUnit(Info.FrameIntervalS, FrameIntervalUnit->currentIndex() == Reciprocal));
    MarkFileValues();
    InfoLabel->setText(QStringLiteral("%1: %2, %3 × %4, %5 бит, кадров %6")
                           .arg(QFileInfo(path).fileName(), QString::fromStdString(Info.Kind))
                           .arg(Info.Width)
                           .arg(Info.Height)
                           .arg(Info.BitDepth)
                           .arg(Info.Frames > 0 ? QString::number(Info.Frames) : QStringLiteral("неизвестно")));
    {
        const QSignalBlocker quiet(FrameSlider);
        FrameSlider->setRange(0, int(FramesKnown - 1));
        FrameSlider->setValue(0);
    }
    View->SetFrame(Current);
    FrameLabel->setText(FrameText(0));
    SetAnalysing(false);
    ShowPart();
    Target.Status->setText(QStringLiteral("Запись %1.").arg(path));
    emit Opened(path);
    Relocate();
}

QString RecordingPanel::FrameText(int64_t index) const
{
    return QStringLiteral("кадр %1 из %2").arg(index + 1).arg(CountKnown ? QString::number(FramesKnown) : QStringLiteral("?"));
}

void RecordingPanel::MarkFileValues()
{
    const auto mark = [](const EditBox* box, QLabel* label, const QString& fromFile, const QString& text) {
        const bool same = !fromFile.isEmpty() && box->text().trimmed() == fromFile;
        label->setText(same ? text : QString());
        label->setToolTip(same ? QStringLiteral("Значение записано в файле записи") : QString());
    };
    mark(PixelSizeBox, PixelSizeMark, FilePixelSize, QStringLiteral("из файла"));
    mark(FrameIntervalBox, FrameIntervalMark, FileInterval,
         Info.IntervalIsPlaybackRate ? QStringLiteral("из файла: частота кадров видео, она может быть лишь "
                                                      "частотой воспроизведения")
                                     : QStringLiteral("из файла"));
}

void RecordingPanel::UnitChanged(EditBox* box, QString& filled, const std::optional<double>& value, bool reciprocal)
{
    // A value typed by hand stays as typed: it is often typed before its unit is chosen.
    const QString text = Reader ? InUnit(value, reciprocal) : QString();
    if (!filled.isEmpty() && box->text().trimmed() == filled) {
        box->setText(text);
    }
    filled = text;
    MarkFileValues();
}

void RecordingPanel::ShowFrame(int64_t index)
{
    if (!Reader || index == Current.Index) {
        return;
    }
    // The reader only goes forward: an earlier frame is reached by reading the file again.
    if (index < Current.Index) {
        Reader = RecordingReader::Open(Path.toStdString());
        FramesRead = 0;
    }
    std::optional<WaitCursor> waiting;
    if (index - FramesRead > 1) {
        waiting.emplace();
    }
    Frame next;
    Frame last;
    bool any = false;
    bool ended = false;
    try {
        while (FramesRead <= index) {
            if (!Reader->Next(next)) {
                ended = true;
                break;
            }
            ++FramesRead;
            std::swap(last, next);
            any = true;
        }
    } catch (...) {
        // A frame that cannot be read stops the playing and leaves the slider on the frame shown.
        Player.stop();
        PlayButton->setText(QStringLiteral("Пуск"));
        const QSignalBlocker quiet(FrameSlider);
        FrameSlider->setValue(int(Current.Index));
        throw;
    }
    if (any) {
        Current = std::move(last);
        Current.Index = FramesRead - 1;
    } else if (FramesRead <= Current.Index) {
        Reader.reset();
        throw RecordingError(Path.toStdString() + ": в записи стало меньше кадров, чем было прочитано");
    }
    // An end reached tells the count; until then one frame more is offered.
    if (ended) {
        CountKnown = true;
        FramesKnown = FramesRead;
    } else if (!CountKnown) {
        FramesKnown = std::max(FramesKnown, FramesRead + 1);
    }
    {
        const QSignalBlocker quiet(FrameSlider);
        FrameSlider->setMaximum(int(FramesKnown - 1));
        FrameSlider->setValue(int(Current.Index));
    }
    View->SetFrame(Current);
    FrameLabel->setText(FrameText(Current.Index));
    Relocate();
}

LocatingSetup RecordingPanel::ReadLocating(const Frame& frame, Frame* located,
                                           std::optional<ContrastReading>* read) const
{
    // Every box is given; only an empty minimum brightness or search range stands for the
    // automatic one.
    const auto given = [](const EditBox* box) { return std::optional<std::string>(box->text().toStdString()); };
    LocatingTexts texts;
    texts.Diameter = given(DiameterBox);
    texts.MinMass = BoxText(MinMassBox);
    texts.SearchRange = BoxText(SearchRangeBox);
    texts.Memory = given(MemoryBox);
    texts.MinLength = given(MinLengthBox);
    texts.Contrast = ContrastWords[std::max(0, ContrastChoice->currentIndex())];
    LocatingSetup setup = ReadLocatingTexts(texts);
    BeadContrast contrast = setup.Contrast.value_or(BeadContrast::Bright);
    if (!setup.Contrast) {
        const ContrastReading reading = ContrastOf({frame}, setup.Locate);
        contrast = reading.Contrast;
        if (read != nullptr) {
            *read = reading;
        }
    }
    Frame inverted;
    if (contrast == BeadContrast::Dark) {
        inverted = frame;
        Invert(inverted);
    }
    const Frame& shown = contrast == BeadContrast::Dark ? inverted : frame;
    if (setup.AutoMinMass) {
        setup.Locate.MinMass = AutomaticMinMass(shown, setup.Locate);
    }
    if (located != nullptr) {
        *located = shown;
    }
    return setup;
}

TrackSetup RecordingPanel::ReadSetup() const
{
    TrackTexts texts;
    // The file's own values, left as they were filled in, count as the file's to the last digit
    // whatever the unit (as on the command line): the summary says so.
    const auto fromFile = [](const EditBox* box, const QString& filled) {
        return !filled.isEmpty() && box->text().trimmed() == filled;
    };
    if (fromFile(PixelSizeBox, FilePixelSize)) {
        texts.PixelSize = NumberText(*Info.PixelSizeUm);
    } else {
        (PixelSizeUnit->currentIndex() == Reciprocal ? texts.PixelsPerUm : texts.PixelSize) = BoxText(PixelSizeBox);
    }
    if (!fromFile(FrameIntervalBox, FileInterval)) {
        (FrameIntervalUnit->currentIndex() == Reciprocal ? texts.FrameRate : texts.FrameInterval) =
            BoxText(FrameIntervalBox);
    }
    texts.Exposure = BoxText(ExposureBox);
    texts.Temperature = BoxText(TemperatureBox);
    texts.Viscosity = WaterBox->isChecked() ? std::optional<std::string>("water") : BoxText(ViscosityBox);
    texts.Radius = BoxText(RadiusBox);
    texts.RadiusTolerance = BoxText(ToleranceBox);
    texts.TemperatureTolerance = BoxText(TemperatureToleranceBox);
    texts.ViscosityTolerance = WaterBox->isChecked() ? std::nullopt : BoxText(ViscosityToleranceBox);
    texts.RemoveDrift = DriftBox->isChecked();
    texts.KeepStuck = KeepStuckBox->isChecked();
    return ReadTrackTexts(texts, false, Info.FrameIntervalS ? *Info.FrameIntervalS : std::nan(""));
}

void RecordingPanel::Relocate()
{
    if (!Reader) {
        return;
    }
    // The beads are looked for as the analysis will: in the region alone.
    const Frame region = Part.Region ? FramePart(Current, *Part.Region) : Frame();
    const Frame& frame = Part.Region ? region : Current;
    LocateSettings settings;
    Frame located;
    std::optional<ContrastReading> read;
    try {
        settings = ReadLocating(frame, &located, &read).Locate;
    } catch (const SettingsError& error) {
        View->SetBeads({}, 0);
        BeadsLabel->setText(QString::fromStdString(error.Worded(TrackBoxName)));
        MinMassAuto->clear();
        ContrastAuto->clear();
        return;
    }
    ContrastAuto->setText(!read                 ? QString()
                          : !read->Decided      ? QStringLiteral("авто: не понять")
                          : read->Contrast == BeadContrast::Dark ? QStringLiteral("авто: тёмные")
                                                                 : QStringLiteral("авто: светлые"));
    ContrastAuto->setToolTip(read ? QString::fromStdString("По этому кадру: " + ContrastWhy(*read)) : QString());
    if (read && !read->Decided && read->Extremes > 0) {
        // A frame whose beads could be either is not guessed at: the user says which.
        View->SetBeads({}, 0);
        MinMassAuto->clear();
        BeadsLabel->setText(QStringLiteral("Светлые это бусины или тёмные, по кадру не понять — выберите в списке "
                                           "«Бусины»."));
        return;
    }
    MinMassAuto->setText(MinMassBox->text().trimmed().isEmpty()
                             ? QStringLiteral("авто: %1").arg(QString::fromStdString(Number(settings.MinMass, 4)))
                             : QString());
    std::vector<Feature> beads = Locate(located, settings);
    for (Feature& bead : beads) {
        bead.X += double(Part.Region ? Part.Region->X : 0);
        bead.Y += double(Part.Region ? Part.Region->Y : 0);
    }
    BeadsLabel->setText((Part.Region ? QStringLiteral("Бусин в области: %1") : QStringLiteral("Бусин на кадре: %1"))
                            .arg(beads.size()));
    View->SetBeads(std::move(beads), settings.Diameter);
}

void RecordingPanel::FirstHereClick()
{
    if (!Reader) {
        return;
    }
    Part.FirstFrame = Current.Index;
    if (Part.LastFrame && *Part.LastFrame < Part.FirstFrame) {
        Part.LastFrame.reset();
    }
    ShowPart();
}

void RecordingPanel::LastHereClick()
{
    if (!Reader) {
        return;
    }
    Part.LastFrame = Current.Index;
    if (Part.FirstFrame > Current.Index) {
        Part.FirstFrame = 0;
    }
    ShowPart();
}

void RecordingPanel::AllFramesClick()
{
    Part.FirstFrame = 0;
    Part.LastFrame.reset();
    ShowPart();
}

void RecordingPanel::WholeFrameClick()
{
    Part.Region.reset();
    ShowPart();
    Relocate();
}

void RecordingPanel::ChooseRegion(const PixelRegion& region)
{
    if (!Reader) {
        return;
    }
    Part.Region = region;
    ShowPart();
    Relocate();
}

void RecordingPanel::ShowPart()
{
    // Frames as the label under the slider counts them, from 1.
    QString frames = QStringLiteral("все кадры");
    if (Part.LastFrame) {
        frames = QStringLiteral("с кадра %1 по %2").arg(Part.FirstFrame + 1).arg(*Part.LastFrame + 1);
    } else if (Part.FirstFrame > 0) {
        frames = QStringLiteral("с кадра %1 до конца").arg(Part.FirstFrame + 1);
    }
    const QString region = Part.Region ? QStringLiteral("область %1 × %2 с углом (%3, %4)")
                                             .arg(Part.Region->Width)
                                             .arg(Part.Region->Height)
                                             .arg(Part.Region->X)
                                             .arg(Part.Region->Y)
                                       : QStringLiteral("весь кадр");
    PartLabel->setText(Reader ? QStringLiteral("Анализ: %1, %2").arg(frames, region) : QString());
    View->SetRegion(Part.Region);
    FirstHereButton->setEnabled(Reader != nullptr);
    LastHereButton->setEnabled(Reader != nullptr);
    AllFramesButton->setEnabled(Reader && (Part.FirstFrame > 0 || Part.LastFrame));
    WholeFrameButton->setEnabled(Reader && Part.Region);
}

int64_t RecordingPanel::FramesToPass() const
{
    return Part.LastFrame ? *Part.LastFrame + 1 : std::max<int64_t>(Info.Frames, 0);
}

void RecordingPanel::PlayClick()
{
    if (Player.isActive()) {
        Player.stop();
        PlayButton->setText(QStringLiteral("Пуск"));
        return;
    }
    if (!Reader) {
        return;
    }
    if (CountKnown && Current.Index + 1 >= FramesKnown) {
        // Played to the end: again from the start.
        FrameSlider->setValue(0);
    }
    Player.start();
    PlayButton->setText(QStringLiteral("Пауза"));
}

void RecordingPanel::AnalyseClick()
{
    if (!Reader || Running) {
        return;
    }
    Analysis analysis;
    analysis.Path = Path.toStdString();
    LocatingSetup locating;
    try {
        locating = ReadLocating(Current);
        analysis.Setup = ReadSetup();
    } catch (const SettingsError&) {
        RethrowWorded(std::current_exception(), TrackBoxName);
    }
    locating.Part = Part;
    // An empty minimum brightness: the floor is chosen from the recording's first frames.
    analysis.Settings = AnalysisSettingsOf(locating, analysis.Setup);
    // A fresh reader of its own: the frame shown keeps its reader.
    analysis.Job = std::make_unique<BackgroundJob<std::optional<RecordingAnalysis>>>(
        [path = analysis.Path, settings = analysis.Settings](JobControl& control) -> std::optional<RecordingAnalysis> {
            // Cancel reaches the reader too, in the middle of a large frame.
            std::unique_ptr<RecordingReader> reader;
            try {
                reader = RecordingReader::Open(path, &control.CancelFlag());
            } catch (const RecordingStopped&) {
                return std::nullopt;
            }
            return AnalyseRecordingFrames(
                *reader, path, settings, [&control](int64_t done) { control.SetProgress(done); },
                control.CancelFlag());
        });
    Running = std::move(analysis);
    Progress->setValue(0);
    if (FramesToPass() <= 0) {
        // A length unknown: the bar only says that the work goes on.
        Progress->setRange(0, 0);
    }
    SetAnalysing(true);
    Target.Status->setText(QStringLiteral("Анализ записи %1…").arg(Path));
    Poll.Start();
}

void RecordingPanel::CancelClick()
{
    if (!Running) {
        return;
    }
    // The thread finds the request within the frame it reads and is waited for.
    Running.reset();
    Poll.Stop();
    Progress->setRange(0, ProgressSteps);
    Progress->setValue(0);
    SetAnalysing(false);
    Target.Status->setText(QStringLiteral("Анализ отменён; показаны прежние результаты."));
}

void RecordingPanel::PollAnalysis()
{
    if (!Running) {
        return;
    }
    if (const int64_t frames = FramesToPass(); frames > 0) {
        Progress->setValue(int(ProgressSteps * Running->Job->Progress() / frames));
    }
    if (!Running->Job->Finished()) {
        return;
    }
    Poll.Stop();
    const Analysis analysis = std::move(*Running);
    Running.reset();
    Progress->setRange(0, ProgressSteps);
    std::optional<RecordingAnalysis> result;
    try {
        try {
            result = analysis.Job->Take();
        } catch (const ContrastUndecided&) {
            // The list names the choice better than the setting's name would.
            throw std::runtime_error(analysis.Path + ": светлые это бусины или тёмные, по первым кадрам записи не "
                                                     "понять — выберите в списке «Бусины» «светлые» или «тёмные»");
        }
    } catch (...) {
        SetAnalysing(false);
        Progress->setValue(0);
        Target.Status->setText(QStringLiteral("Анализ не удался; показаны прежние результаты."));
        RethrowWorded(std::current_exception(), TrackBoxName);
    }
    if (!result) {
        SetAnalysing(false);
        return;
    }
    Progress->setValue(ProgressSteps);
    Last = Outcome{std::move(*result), analysis.Setup};
    SetAnalysing(false);
    const RecordingAnalysis& shown = Last->Result;
    const TracksSource source = RecordingSource(analysis.Path, Info.Kind, Last->Setup, shown, analysis.Settings);
    Target.Results->setPlainText(QString::fromStdString(TracksSummaryText(shown.Figures, source, TrackBoxName)));
    ShowTrackCharts(Target, shown.Figures);
    View->SetTracks(std::make_shared<const std::vector<LinkedTrack>>(shown.Linked));
    SearchRangeAuto->setText(shown.Range.Auto ? QStringLiteral("авто: %1").arg(QString::fromStdString(Number(shown.Range.RangePx, 3)))
                                              : QString());
    QString status = QStringLiteral("Анализ записи закончен: треков %1; графики — на вкладках «Средний квадрат "
                                    "смещения» и «Гистограмма шагов».")
                         .arg(shown.Linked.size());
    if (const std::string gaps = RecordingGapsText(shown.Gaps, shown.FramesDeclared, shown.Frames); !gaps.empty()) {
        status += QStringLiteral(" Внимание: %1.").arg(QString::fromStdString(gaps));
    }
    Target.Status->setText(status);
    emit Shown();
}

void RecordingPanel::SaveBytes(const QString& title, const QString& proposed, const QString& filter,
                               const QString& suffix, const std::string& bytes)
{
    SaveDialogRequest request;
    request.Title = title;
    request.ProposedPath = SavePath.isEmpty() ? proposed : QFileInfo(SavePath).path() + QLatin1Char('/') + proposed;
    request.Filters = QStringList{filter};
    request.SelectedFilter = filter;
    request.DefaultSuffix = suffix;
    const SaveDialogAnswer answer = RunSaveDialog(this, request);
    if (answer.Path.isEmpty()) {
        return;
    }
    SavePath = answer.Path;
    // The recording shown, or a picture of its folder, stays as it is.
    if (!Path.isEmpty() && WritesOverRecording(answer.Path.toStdString(), Path.toStdString())) {
        Target.Status->setText(QStringLiteral("Файл %1 — это открытая запись или один из её кадров; выберите другое имя.")
                                   .arg(answer.Path));
        return;
    }
    // A failure leaves no half file, and the message is the lab's own.
    OutputFile file(answer.Path.toStdString());
    file.Write(bytes);
    file.Finish();
    Target.Status->setText(QStringLiteral("Записан файл %1.").arg(answer.Path));
}

void RecordingPanel::ExportTracksClick()
{
    if (!Last) {
        return;
    }
    const std::string csv =
        TrajectoriesCsv(Last->Result.Linked, Last->Setup.PixelSizeUm, Last->Setup.Settings.FrameIntervalS);
    SaveBytes(QStringLiteral("Треки записи"), QStringLiteral("trajectories.csv"), QStringLiteral("Файлы CSV (*.csv)"),
              QStringLiteral("csv"), csv);
}

void RecordingPanel::ExportMsdClick()
{
    if (!Last) {
        return;
    }
    SaveBytes(QStringLiteral("Средний квадрат смещения"), QStringLiteral("msd.csv"), QStringLiteral("Файлы CSV (*.csv)"),
              QStringLiteral("csv"), TracksMsdCsv(Last->Result.Figures));
}

void RecordingPanel::SaveFrameClick()
{
    if (!Reader) {
        return;
    }
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    View->Picture().save(&bytes, "PNG");
    bytes.close();
    SaveBytes(QStringLiteral("Кадр с бусинами"), QStringLiteral("frame%1.png").arg(Current.Index + 1),
              QStringLiteral("Рисунок PNG (*.png)"), QStringLiteral("png"),
              std::string(bytes.data().constData(), std::size_t(bytes.data().size())));
}

} // namespace altavan
