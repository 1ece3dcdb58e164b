#pragma once

#include "lab/engine/histogram.h"
#include "lab/engine/statistics.h"
#include "lab/jobs/background_job.h"
#include "lab/jobs/experiment_job.h"
#include "lab/jobs/table_job.h"
#include "lab/report/experiment_report.h"
#include "lab/settings/setting.h"
#include "lab/window/job_poll.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
QT_END_NAMESPACE

namespace altavan {

class EditBox;
class RecordingPanel;
class TracksPanel;

// The lab program's window: the parameters and the experiment's size, a run off the GUI thread
// with its progress, the three charts, the figures, a saved table's analysis and the exports.
class LabWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window with the main program's default texts.
    explicit LabWindow(QWidget* parent = nullptr);
    // Cancels a run still going and stops a table being read.
    ~LabWindow() override;
    // Shows what a file holds, recognised by its content: a saved table's analysis, a tracks
    // file's on the page of tracks, a recording on its page; a file of no such kind gets the
    // error box naming it. The title names the file once its figures are shown.
    void OpenFile(const QString& path);

private:
    // What the window shows: an experiment's or a table's figures.
    struct Shown {
        Summary Figures;
        ReportSource Source;
        std::vector<HistogramBar> Bars;
        // The experiment behind the figures; absent for a table.
        std::optional<ExperimentSettings> Settings;
        std::vector<ParticlePath> Paths;
    };

    // Builds the boxes, buttons, charts and the figures' panel.
    void BuildLayout();
    // The heading and the boxes of the parameters and the experiment's size, with the walls.
    void BuildParameterBoxes(QVBoxLayout* left);
    // The run's and the files' buttons, the progress, the status and the figures' panel.
    void BuildRunControls(QVBoxLayout* left);
    // The three charts on their tabs.
    void BuildCharts();
    // Tab's and Enter's order through the boxes, and the handlers.
    void ConnectControls();
    // The button handlers.
    void StartClick();
    void CancelClick();
    void OpenTableClick();
    // Analyses a saved table on a thread of its own; its figures come in EndTableReading.
    void ReadTable(const QString& path);
    void ExportClick();
    void SaveChartClick();
    // The timer's look at a run: progress, and the end of the run.
    void PollRun();
    // Takes a finished run's outcome: its figures on screen, or the export's files reported.
    void EndRun();
    // Takes a table analysed on its thread: its figures on screen, or its error shown.
    void EndTableReading();
    // The experiment the boxes ask for; a bad box gets the program's warning naming it and its
    // focus, and the answer is empty.
    std::optional<ExperimentSettings> ReadSettings();
    // The texts of the five parameters' boxes.
    BoxTexts ParameterTexts() const;
    // The parameters of the boxes; empty after a warning.
    std::optional<Parameters> ReadBoxParameters();
    // Shows a warning naming the box of a settings error and gives that box the focus.
    void WarnAboutBox(const SettingsError& error);
    // Starts a background run (an experiment, or the export's re-run writing the files).
    void StartRun(std::unique_ptr<ExperimentJob> run, bool exporting);
    // Puts new figures on screen.
    void ShowResults(Shown shown);
    // Enables the controls for idle or running.
    void SetRunning(bool running);
    // The MSD chart again, for a change of its axes.
    void RedrawMsd();
    // The paths chart again, for a change of the moves shown.
    void RedrawPaths();
    // The title, naming the file whose figures are shown; none for an experiment's.
    void ShowFileInTitle(const QString& path);

    EditBox* TemperatureBox = nullptr;
    EditBox* RadiusBox = nullptr;
    EditBox* ViscosityBox = nullptr;
    EditBox* IntervalBox = nullptr;
    EditBox* ScaleBox = nullptr;
    EditBox* ParticlesBox = nullptr;
    EditBox* MovesBox = nullptr;
    EditBox* SeedBox = nullptr;
    QCheckBox* WallsBox = nullptr;
    QComboBox* ModelBox = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* OpenTableButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* SaveChartButton = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Status = nullptr;
    QTabWidget* Charts = nullptr;
    QChartView* MsdView = nullptr;
    QChartView* HistogramView = nullptr;
    QChartView* PathsView = nullptr;
    QCheckBox* LogAxesBox = nullptr;
    QSpinBox* ShownMovesBox = nullptr;
    QPlainTextEdit* ResultsPanel = nullptr;
    TracksPanel* Tracks = nullptr;
    RecordingPanel* Recording = nullptr;

    std::unique_ptr<ExperimentJob> Job;
    std::unique_ptr<BackgroundJob<TableAnalysis>> Reading;
    bool Exporting = false;
    // Follows the run or the table being read.
    JobPoll Poll;
    std::optional<Shown> Current;
    // The last folder and names chosen in the dialogs.
    QString TablePath;
    QString CsvPath;
    QString ChartPath;
};

} // namespace altavan
