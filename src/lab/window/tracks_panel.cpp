#include "lab/window/tracks_panel.h"

#include "lab/engine/track_steps.h"
#include "lab/report/tracks_report.h"
#include "lab/window/boxes.h"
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

#include <optional>
#include <utility>

namespace altavan {

QString KeepStuckHint()
{
    return QStringLiteral("Без флажка треки прилипших к стеклу бусин (их смещения слишком малы для остальных по χ²) "
                          "и треки короче %1 смещений между соседними кадрами в оценки не входят; сводка называет их "
                          "число")
        .arg(MinTestedSteps);
}

TracksPanel::TracksPanel(const Views& views, QWidget* parent)
    : QWidget(parent), Target(views), Poll(this, [this] { PollAnalysis(); })
{
    setObjectName(QStringLiteral("tracksPanel"));
    // Empty at first: a real bead has no defaults.
    PixelSizeBox = MakeBox(Quantity::Positive, QStringLiteral("pixelSize"),
                           QStringLiteral("Длина пикселя, мкм, для координат в пикселях"));
    FrameIntervalBox = MakeBox(Quantity::Positive, QStringLiteral("frameInterval"),
                               QStringLiteral("Время между кадрами, с; пустое поле: из времени в файле"));
    ExposureBox = MakeBox(Quantity::NonNegative, QStringLiteral("exposure"),
                          QStringLiteral("Экспозиция кадра, с; пустое поле: весь кадр"));
    TemperatureBox = MakeBox(Quantity::ProgramTemperature, QStringLiteral("trackTemperature"),
                             QStringLiteral("Температура образца, К, целое число"));
    ViscosityBox = MakeBox(Quantity::Exponent, QStringLiteral("trackViscosity"),
                           QStringLiteral("Вязкость среды при этой температуре, Па·с"));
    RadiusBox = MakeBox(Quantity::Positive, QStringLiteral("trackRadius"),
                        QStringLiteral("Радиус шариков, мкм"));
    ToleranceBox = MakeBox(Quantity::NonNegative, QStringLiteral("radiusTolerance"),
                           QStringLiteral("Допуск радиуса шариков, мкм"));
    TemperatureToleranceBox = MakeBox(Quantity::NonNegative, QStringLiteral("temperatureTolerance"),
                                      QStringLiteral("Допуск температуры, ± К: входит в интервал k"));
    ViscosityToleranceBox = MakeBox(Quantity::Exponent, QStringLiteral("viscosityTolerance"),
                                    QStringLiteral("Допуск вязкости, ± Па·с: входит в интервал k"));
    WaterBox = WaterChoice(QStringLiteral("trackWater"), ViscosityBox, ViscosityToleranceBox);
    DriftBox = new QCheckBox(QStringLiteral("Вычитать общий снос"));
    DriftBox->setObjectName(QStringLiteral("removeDrift"));
    DriftBox->setChecked(true);
    KeepStuckBox = new QCheckBox(QStringLiteral("Оставлять неподвижные и короткие треки"));
    KeepStuckBox->setObjectName(QStringLiteral("keepStuck"));
    KeepStuckBox->setToolTip(KeepStuckHint());
    OpenButton = new QPushButton(QStringLiteral("Открыть треки…"));
    OpenButton->setObjectName(QStringLiteral("openTracks"));
    OpenButton->setFont(TimesFont(17, true, true));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пиксель, мкм:"), PixelSizeBox);
    form->addRow(QStringLiteral("Интервал между кадрами, с:"), FrameIntervalBox);
    form->addRow(QStringLiteral("Экспозиция, с:"), ExposureBox);
    form->addRow(QStringLiteral("Температура, К:"), TemperatureBox);
    form->addRow(QStringLiteral("Допуск температуры, К:"), TemperatureToleranceBox);
    form->addRow(QStringLiteral("Вязкость, Па·с:"), WithWater(ViscosityBox, WaterBox));
    form->addRow(QStringLiteral("Допуск вязкости, Па·с:"), ViscosityToleranceBox);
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
    layout->addWidget(KeepStuckBox);
    layout->addWidget(OpenButton);
    layout->addStretch(1);
    connect(OpenButton, &QPushButton::clicked, this, [this] { Guard([this] { OpenClick(); }); });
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
    TracksRequest request;
    request.Path = path.toStdString();
    TrackTexts& texts = request.Texts;
    texts.PixelSize = BoxText(PixelSizeBox);
    texts.FrameInterval = BoxText(FrameIntervalBox);
    texts.Exposure = BoxText(ExposureBox);
    texts.Temperature = BoxText(TemperatureBox);
    texts.Viscosity = WaterBox->isChecked() ? std::optional<std::string>("water") : BoxText(ViscosityBox);
    texts.Radius = BoxText(RadiusBox);
    texts.RadiusTolerance = BoxText(ToleranceBox);
    texts.TemperatureTolerance = BoxText(TemperatureToleranceBox);
    texts.ViscosityTolerance = WaterBox->isChecked() ? std::nullopt : BoxText(ViscosityToleranceBox);
    texts.RemoveDrift = DriftBox->isChecked();
    texts.KeepStuck = KeepStuckBox->isChecked();
    // Off the GUI thread: a large file must not freeze the window.
    Running = std::make_unique<BackgroundJob<TracksAnalysis>>(
        [request = std::move(request)](JobControl& control) { return RunTracksJob(request, control); });
    OpenButton->setEnabled(false);
    Target.Status->setText(QStringLiteral("Обработка треков %1…").arg(path));
    Poll.Start();
}

void TracksPanel::PollAnalysis()
{
    if (!Running || !Running->Finished()) {
        return;
    }
    Poll.Stop();
    const std::unique_ptr<BackgroundJob<TracksAnalysis>> running = std::move(Running);
    OpenButton->setEnabled(true);
    TracksAnalysis analysis;
    try {
        analysis = running->Take();
    } catch (...) {
        Target.Status->setText(QStringLiteral("Треки не обработаны."));
        RethrowWorded(std::current_exception(), TrackBoxName);
    }
    const QString path = QString::fromStdString(analysis.Source.File);
    Target.Results->setPlainText(
        QString::fromStdString(TracksSummaryText(analysis.Figures, analysis.Source, TrackBoxName)));
    ShowTrackCharts(Target, analysis.Figures);
    // A box filled in vain is named on the status line, as the command line warns of its option.
    QString status = QStringLiteral("Треки %1.").arg(path);
    for (const SettingsText& warning : analysis.Warnings.Settings) {
        status += QStringLiteral(" %1.").arg(QString::fromStdString(warning.Worded(TrackBoxName)));
    }
    Target.Status->setText(status);
    Target.Charts->setCurrentWidget(Target.MsdPage);
    emit Shown();
    emit Opened(path);
}

void ShowTrackCharts(const TracksPanel::Views& views, const TrackFigures& figures)
{
    ShowTracksMsd(views.Msd->chart(), figures);
    ShowDisplacements(views.Histogram->chart(), figures);
    if (views.MsdLogLog != nullptr) {
        ShowTracksMsdLogLog(views.MsdLogLog->chart(), figures);
    }
    if (views.PerTrack != nullptr) {
        ShowPerTrackDiffusion(views.PerTrack->chart(), figures);
    }
}

} // namespace altavan
