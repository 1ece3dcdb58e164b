#pragma once

#include "lab/jobs/background_job.h"
#include "lab/jobs/tracks_job.h"
#include "lab/window/job_poll.h"

#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QChartView;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
QT_END_NAMESPACE

namespace altavan {

class EditBox;

// The hint of the pages' box that keeps the tracks of stuck beads and the short ones.
QString KeepStuckHint();

// The lab window's page for tracks of real beads: the boxes of the recording and of the beads,
// and "Открыть треки…", which analyses a tracks file into the window's figures and charts.
class TracksPanel : public QWidget {
    Q_OBJECT
public:
    // Where the figures go: the window's chart tabs with its MSD and histogram views, its
    // figures' panel and status line.
    struct Views {
        QTabWidget* Charts = nullptr;
        QWidget* MsdPage = nullptr;
        QChartView* Msd = nullptr;
        QChartView* Histogram = nullptr;
        QPlainTextEdit* Results = nullptr;
        QLabel* Status = nullptr;
        // The diagnostics' charts: the MSD on log–log axes and the tracks' own D.
        QChartView* MsdLogLog = nullptr;
        QChartView* PerTrack = nullptr;
    };
    // Builds the page, its boxes empty (a real bead has no defaults).
    explicit TracksPanel(const Views& views, QWidget* parent = nullptr);
    // Analyses a tracks file with the boxes' values on a thread of its own; its figures, or its
    // error for the guard, come once it is done.
    void OpenTracks(const QString& path);

signals:
    // Tracks' figures replaced what the views showed.
    void Shown();
    // The figures shown are those of this file.
    void Opened(const QString& path);

private:
    // Asks for a tracks file and opens it.
    void OpenClick();
    // The poll's look at the analysis on its thread: its figures once it is done, or its error
    // (a bad box or file) raised for the guard.
    void PollAnalysis();

    Views Target;
    EditBox* PixelSizeBox = nullptr;
    EditBox* FrameIntervalBox = nullptr;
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
    QString LastPath;
    std::unique_ptr<BackgroundJob<TracksAnalysis>> Running;
    JobPoll Poll;
};

// Draws tracks' figures into the views' charts: the MSD, the displacements, and the diagnostics'.
void ShowTrackCharts(const TracksPanel::Views& views, const TrackFigures& figures);

} // namespace altavan
