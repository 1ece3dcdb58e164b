#include "lab/window/tracks_panel.h"

#include "lab/settings/tracks_settings.h"
#include "lab/io/tracks/tracks_reader.h"
#include "lab/report/tracks_report.h"
#include "lab/window/setting_names.h"
#include "lab/window/tracks_charts.h"
#include "platform/controls.h"
#include "platform/guard.h"
#include "results/save_dialog.h"

#include <QChartView>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace altavan {

namespace {

// A box with its object name and hint.
EditBox* TrackBox(const QString& name, const QString& hint)
{
    auto* box = new EditBox(nullptr);
    box->setObjectName(name);
    box->setFont(TimesFont(15, false, false));
    box->setToolTip(hint);
    box->setFixedWidth(150);
    return box;
}

// A box's text; absent when the box is empty.
std::optional<std::string> Text(const EditBox* box)
{
    const QString text = box->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
}

// How often the window looks at an analysis, in ms.
constexpr int PollMs = 50;

} // namespace

// Shared by the panel and the thread, which may outlive the panel: a file being read is left to
// end by itself.
struct TracksPanel::Analysis {
    std::string Path;
    TrackTexts Texts;
    std::atomic<bool> Done{false};
    // Set by the thread before Done.
    std::string Summary;
    TrackFigures Figures;
    std::vector<SettingsText> Warnings;
    std::exception_ptr Error;
};

TracksPanel::TracksPanel(const Views& views, QWidget* parent) : QWidget(parent), Target(views)
{
    setObjectName(QStringLiteral("tracksPanel"));
    PixelSizeBox = TrackBox(QStringLiteral("pixelSize"), QStringLiteral("Длина пикселя, мкм, для координат в пикселях"));
    FrameIntervalBox = TrackBox(QStringLiteral("frameInterval"),
                                QStringLiteral("Время между кадрами, с; пустое поле: из времени в файле"));
    ExposureBox = TrackBox(QStringLiteral("exposure"), QStringLiteral("Экспозиция кадра, с; пустое поле: весь кадр"));
    TemperatureBox = TrackBox(QStringLiteral("trackTemperature"), QStringLiteral("Температура образца, К, целое число"));
    ViscosityBox = TrackBox(QStringLiteral("trackViscosity"), QStringLiteral("Вязкость среды при этой температуре, Па·с"));
    RadiusBox = TrackBox(QStringLiteral("trackRadius"), QStringLiteral("Радиус шариков, мкм"));
    ToleranceBox = TrackBox(QStringLiteral("radiusTolerance"), QStringLiteral("Допуск радиуса шариков, мкм"));
    DriftBox = new QCheckBox(QStringLiteral("Вычитать общий снос"));
    DriftBox->setObjectName(QStringLiteral("removeDrift"));
    DriftBox->setChecked(true);
    OpenButton = new QPushButton(QStringLiteral("Открыть треки…"));
    OpenButton->setObjectName(QStringLiteral("openTracks"));
    OpenButton->setFont(TimesFont(17, true, true));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пиксель, мкм:"), PixelSizeBox);
    form->addRow(QStringLiteral("Интервал между кадрами, с:"), FrameIntervalBox);
    form->addRow(QStringLiteral("Экспозиция, с:"), ExposureBox);
    form->addRow(QStringLiteral("Температура, К:"), TemperatureBox);
    form->addRow(QStringLiteral("Вязкость, Па·с:"), ViscosityBox);
    form->addRow(QStringLiteral("Радиус шариков, мкм:"), RadiusBox);
    form->addRow(QStringLiteral("Допуск радиуса, мкм:"), ToleranceBox);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Треки настоящих шариков из трекера (x, y, frame, particle; TrackMate; "
                                           "траектории лаборатории). Без температуры, вязкости и радиуса — "
                                           "только D."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(DriftBox);
    layout->addWidget(OpenButton);
    layout->addStretch(1);
    connect(OpenButton, &QPushButton::clicked, this, [this] { Guard([this] { OpenClick(); }); });
    Poll.setInterval(PollMs);
    connect(&Poll, &QTimer::timeout, this, [this] { Guard([this] { PollAnalysis(); }); });
}

void TracksPanel::OpenClick()
{
    SaveDialogRequest request;
    request.Title = QStringLiteral("Открыть треки");
    request.ProposedPath = LastPath;
    request.Filters = QStringList{QStringLiteral("Треки (*.csv *.txt)"), QStringLiteral("Все файлы (*)")};
    request.SelectedFilter = request.Filters.front();
    const SaveDialogAnswer answer = RunOpenDialog(this, request);
    if (!answer.Path.isEmpty()) {
        OpenTracks(answer.Path);
    }
}

void TracksPanel::OpenTracks(const QString& path)
{
    LastPath = path;
    auto analysis = std::make_shared<Analysis>();
    analysis->Path = path.toStdString();
    TrackTexts& texts = analysis->Texts;
    texts.PixelSize = Text(PixelSizeBox);
    texts.FrameInterval = Text(FrameIntervalBox);
    texts.Exposure = Text(ExposureBox);
    texts.Temperature = Text(TemperatureBox);
    texts.Viscosity = Text(ViscosityBox);
    texts.Radius = Text(RadiusBox);
    texts.RadiusTolerance = Text(ToleranceBox);
    texts.RemoveDrift = DriftBox->isChecked();
    // Off the GUI thread: a large file must not freeze the window.
    std::thread([analysis] {
        try {
            const std::string& path = analysis->Path;
            TracksFile file = ReadTracksFile(path);
            const TrackSetup setup = ReadTrackTexts(analysis->Texts, file.InMicrometres, file.FrameIntervalS);
            if (!file.InMicrometres) {
                ScaleTracks(file.Tracks, setup.PixelSizeUm);
            }
            try {
                analysis->Figures = AnalyseTracks(file.Tracks, setup.Settings);
            } catch (const std::invalid_argument&) {
                throw TracksError(path + ": ни в одном треке нет двух смещений подряд между соседними кадрами — "
                                         "D не оценить");
            }
            analysis->Summary = TracksSummaryText(analysis->Figures, SourceOf(path, file, setup), TrackBoxName);
            analysis->Warnings = setup.Warnings;
        } catch (...) {
            analysis->Error = std::current_exception();
        }
        analysis->Done.store(true);
    }).detach();
    Running = std::move(analysis);
    OpenButton->setEnabled(false);
    Target.Status->setText(QStringLiteral("Обработка треков %1…").arg(path));
    Poll.start();
}

void TracksPanel::PollAnalysis()
{
    if (!Running || !Running->Done.load()) {
        return;
    }
    Poll.stop();
    const std::shared_ptr<Analysis> analysis = std::move(Running);
    OpenButton->setEnabled(true);
    if (analysis->Error) {
        Target.Status->setText(QStringLiteral("Треки не обработаны."));
        RethrowWorded(analysis->Error, TrackBoxName);
    }
    Target.Results->setPlainText(QString::fromStdString(analysis->Summary));
    ShowTracksMsd(Target.Msd->chart(), analysis->Figures);
    ShowDisplacements(Target.Histogram->chart(), analysis->Figures);
    // A box filled in vain is named on the status line, as the command line warns of its option.
    QString status = QStringLiteral("Треки %1.").arg(QString::fromStdString(analysis->Path));
    for (const SettingsText& warning : analysis->Warnings) {
        status += QStringLiteral(" %1.").arg(QString::fromStdString(warning.Worded(TrackBoxName)));
    }
    Target.Status->setText(status);
    Target.Charts->setCurrentWidget(Target.MsdPage);
    emit Shown();
    emit Opened(QString::fromStdString(analysis->Path));
}

} // namespace altavan
