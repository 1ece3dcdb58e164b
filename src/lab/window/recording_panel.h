#pragma once

#include "lab/engine/frame.h"
#include "lab/engine/locate.h"
#include "lab/settings/locating_settings.h"
#include "lab/settings/tracks_settings.h"
#include "lab/io/recording/recording.h"
#include "lab/jobs/background_job.h"
#include "lab/jobs/recording_analysis.h"
#include "lab/report/tracks_report.h"
#include "lab/window/job_poll.h"
#include "lab/window/tracks_panel.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
QT_END_NAMESPACE

namespace altavan {

class EditBox;
class FrameView;

// The lab window's page of a microscope recording: its frames with the beads located and
// circled as the locating boxes say, the calibration in the units chosen, the frames and the
// region of them to analyse, "Анализ" on a thread of its own, and the exports of its tracks, MSD
// and frame.
class RecordingPanel : public QWidget {
    Q_OBJECT
public:
    // Builds the page; its figures go to the window's views.
    explicit RecordingPanel(const TracksPanel::Views& views, QWidget* parent = nullptr);
    // Stops an analysis still going.
    ~RecordingPanel() override;
    // Opens a recording and shows its first frame with the beads located in it; raises
    // RecordingError for the caller's guard.
    void OpenRecording(const QString& path);

signals:
    // The analysis' figures replaced what the views showed.
    void Shown();
    // A recording was opened.
    void Opened(const QString& path);

private:
    // The boxes, buttons, frame and slider, laid out and connected.
    void BuildLayout();
    // Button handlers.
    void OpenClick();
    // Makes a synthetic recording in the dialog and opens it.
    void CreateClick();
    void AnalyseClick();
    void CancelClick();
    void PlayClick();
    void ExportTracksClick();
    void ExportMsdClick();
    void SaveFrameClick();
    // Shows frame `index` (from 0), reading on or reopening the sequential reader.
    void ShowFrame(int64_t index);
    // Locates the beads of the shown frame, within the region chosen, with the boxes' settings; a
    // bad box is named in the status line and leaves the frame without circles.
    void Relocate();
    // The analysis starts or ends at the frame shown, or takes them all; the region is dropped.
    void FirstHereClick();
    void LastHereClick();
    void AllFramesClick();
    void WholeFrameClick();
    // The region dragged over the frame is the one analysed.
    void ChooseRegion(const PixelRegion& region);
    // Says which frames and region the analysis takes, and outlines the region.
    void ShowPart();
    // A unit chosen beside a calibration box: the file's value, where the box still holds it,
    // follows the unit.
    void UnitChanged(EditBox* box, QString& filled, const std::optional<double>& value, bool reciprocal);
    // The frames an analysis goes through, from the recording's start; 0 while not known.
    int64_t FramesToPass() const;
    // The locating and linking settings of the boxes, an empty minimum brightness's floor
    // chosen on `frame` as the beads' contrast shows it (auto: read from `frame`); raises
    // SettingsError naming the box. `located` (if given) gets the frame to locate in: turned over
    // for dark beads; `read` (if given) what `frame` showed of the contrast where it was read.
    LocatingSetup ReadLocating(const Frame& frame, Frame* located = nullptr,
                               std::optional<ContrastReading>* read = nullptr) const;
    // The calibration and the beads' boxes read as the tracks page reads them; raises
    // SettingsError naming the box.
    TrackSetup ReadSetup() const;
    // "кадр N из M" for frame `index` (from 0); M is "?" while the count is unknown.
    QString FrameText(int64_t index) const;
    // Marks the calibration boxes that still hold what the file said.
    void MarkFileValues();
    // Enables the controls for an analysis going or not.
    void SetAnalysing(bool analysing);
    // Writes bytes to a file chosen in the save dialog; the status line names it.
    void SaveBytes(const QString& title, const QString& proposed, const QString& filter, const QString& suffix,
                   const std::string& bytes);
    // The poll's look at the analysis on its thread: its progress, then its figures or its error.
    void PollAnalysis();
    // What the last analysis gave, for the exports.
    struct Outcome {
        RecordingAnalysis Result;
        TrackSetup Setup;
    };

    TracksPanel::Views Target;
    FrameView* View = nullptr;
    QSlider* FrameSlider = nullptr;
    QPushButton* PlayButton = nullptr;
    QLabel* FrameLabel = nullptr;
    QLabel* InfoLabel = nullptr;
    QLabel* BeadsLabel = nullptr;
    EditBox* DiameterBox = nullptr;
    EditBox* MinMassBox = nullptr;
    QLabel* MinMassAuto = nullptr;
    // The beads' contrast: auto, bright, dark; beside it what auto read on the frame shown.
    QComboBox* ContrastChoice = nullptr;
    QLabel* ContrastAuto = nullptr;
    EditBox* SearchRangeBox = nullptr;
    // The range the last analysis found, beside its box.
    QLabel* SearchRangeAuto = nullptr;
    EditBox* MemoryBox = nullptr;
    EditBox* MinLengthBox = nullptr;
    EditBox* PixelSizeBox = nullptr;
    QComboBox* PixelSizeUnit = nullptr;
    QLabel* PixelSizeMark = nullptr;
    EditBox* FrameIntervalBox = nullptr;
    QComboBox* FrameIntervalUnit = nullptr;
    QLabel* FrameIntervalMark = nullptr;
    EditBox* ExposureBox = nullptr;
    EditBox* TemperatureBox = nullptr;
    EditBox* ViscosityBox = nullptr;
    EditBox* RadiusBox = nullptr;
    EditBox* ToleranceBox = nullptr;
    // Water's viscosity at the temperature instead of the box; the tolerances of T and η.
    QCheckBox* WaterBox = nullptr;
    EditBox* TemperatureToleranceBox = nullptr;
    EditBox* ViscosityToleranceBox = nullptr;
    QCheckBox* DriftBox = nullptr;
    QCheckBox* KeepStuckBox = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CreateButton = nullptr;
    QPushButton* AnalyseButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* TracksButton = nullptr;
    QPushButton* MsdButton = nullptr;
    QPushButton* FrameButton = nullptr;
    QPushButton* FirstHereButton = nullptr;
    QPushButton* LastHereButton = nullptr;
    QPushButton* AllFramesButton = nullptr;
    QPushButton* WholeFrameButton = nullptr;
    QLabel* PartLabel = nullptr;
    QProgressBar* Progress = nullptr;

    // The recording open: its path and info, the reader, the frames it has given and the last
    // of them (the one shown); the frames offered (the count once known: the file's, or where
    // the reader ended; until then one more than read).
    QString Path;
    RecordingInfo Info;
    std::unique_ptr<RecordingReader> Reader;
    int64_t FramesRead = 0;
    Frame Current;
    int64_t FramesKnown = 0;
    bool CountKnown = false;
    // The texts put into the calibration boxes from the file, in the units chosen.
    QString FilePixelSize;
    QString FileInterval;
    // The frames and the region of them the next analysis takes.
    RecordingPart Part;

    // The analysis going: what it was asked, and its job (which gives nothing once cancelled).
    struct Analysis {
        std::string Path;
        RecordingAnalysisSettings Settings;
        TrackSetup Setup;
        std::unique_ptr<BackgroundJob<std::optional<RecordingAnalysis>>> Job;
    };
    std::optional<Analysis> Running;
    std::optional<Outcome> Last;
    JobPoll Poll;
    QTimer Player;
    // The last folder and names chosen in the dialogs.
    QString OpenPath;
    QString SavePath;
};

} // namespace altavan
