#include "lab/window/tracks_panel.h"

#include "lab/engine/tracks_settings.h"
#include "lab/formats/tracks_reader.h"
#include "lab/formats/tracks_report.h"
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

} // namespace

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
    auto* open = new QPushButton(QStringLiteral("Открыть треки…"));
    open->setObjectName(QStringLiteral("openTracks"));
    open->setFont(TimesFont(17, true, true));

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
    layout->addWidget(open);
    layout->addStretch(1);
    connect(open, &QPushButton::clicked, this, [this] { Guard([this] { OpenClick(); }); });
}

void TracksPanel::OpenClick()
{
    SaveDialogRequest request;
    request.Title = QStringLiteral("Открыть треки");
    request.ProposedPath = LastPath;
    request.Filters = QStringList{QStringLiteral("Треки (*.csv *.txt)"), QStringLiteral("Все файлы (*)")};
    request.SelectedFilter = request.Filters.front();
    const SaveDialogAnswer answer = RunOpenDialog(this, request);
    if (answer.Path.isEmpty()) {
        return;
    }
    LastPath = answer.Path;
    const std::string path = answer.Path.toStdString();
    TracksFile file = ReadTracksFile(path);
    TrackTexts texts;
    texts.PixelSize = Text(PixelSizeBox);
    texts.FrameInterval = Text(FrameIntervalBox);
    texts.Exposure = Text(ExposureBox);
    texts.Temperature = Text(TemperatureBox);
    texts.Viscosity = Text(ViscosityBox);
    texts.Radius = Text(RadiusBox);
    texts.RadiusTolerance = Text(ToleranceBox);
    texts.RemoveDrift = DriftBox->isChecked();
    const TrackTextNames names{"Пиксель", "Интервал между кадрами", "Экспозиция", "Температура", "Вязкость",
                               "Радиус шариков", "Допуск радиуса"};
    const TrackSetup setup = ReadTrackTexts(texts, names, file.InMicrometres, file.FrameIntervalS);
    if (!file.InMicrometres) {
        ScaleTracks(file.Tracks, setup.PixelSizeUm);
    }
    TrackFigures figures;
    try {
        figures = AnalyseTracks(file.Tracks, setup.Settings);
    } catch (const std::invalid_argument&) {
        throw TracksError(path + ": ни в одном треке нет двух смещений подряд между соседними кадрами — D не оценить");
    }
    Target.Results->setPlainText(QString::fromStdString(TracksSummaryText(figures, SourceOf(path, file, setup))));
    ShowTracksMsd(Target.Msd->chart(), figures);
    ShowDisplacements(Target.Histogram->chart(), figures);
    Target.Status->setText(QStringLiteral("Треки %1.").arg(answer.Path));
    Target.Charts->setCurrentWidget(Target.MsdPage);
}

} // namespace altavan
