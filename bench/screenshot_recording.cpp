// The AppStream screenshot of the lab window's recording page: a synthetic recording of known
// truth opened, analysed and shown at a later frame with its beads and tracks, grabbed from the
// X server as the screen shows it. tools/make_screenshot_recording.sh runs it under Xvfb.
// Usage: screenshot_recording OUTPUT.png

#include "lab/engine/render.h"
#include "lab/io/recording/recording.h"
#include "lab/window/lab_window.h"
#include "lab/window/recording_panel.h"
#include "platform/controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace altavan;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_recording OUTPUT.png\n");
        return 2;
    }
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath("beads.tif");
    // Beads of a = 0.5 µm in water at 293 K: D = kT/(6πηa) = 0.429 µm²/s.
    RenderSettings settings;
    settings.Beads = 24;
    settings.Frames = 150;
    settings.Width = 256;
    settings.Height = 256;
    settings.DiffusionUm2PerS = 0.429;
    settings.PixelSizeUm = 0.2;
    settings.FrameIntervalS = 0.05;
    settings.Seed = 5;
    Renderer renderer(settings);
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::Create(
        path.toStdString(), settings.Width, settings.Height, 16, settings.PixelSizeUm, settings.FrameIntervalS);
    Frame frame;
    std::vector<TruePosition> truth;
    while (renderer.Next(frame, truth)) {
        writer->Add(frame);
    }
    writer->Finish();

    LabWindow window;
    // Room for the frame beside the boxes.
    window.resize(1270, 800);
    window.show();
    auto* panel = window.findChild<RecordingPanel*>("recordingPanel");
    window.findChild<QTabWidget*>("charts")->setCurrentWidget(panel);
    // The minimum brightness left empty: chosen above the noise, as a student first sees it.
    const std::pair<const char*, const char*> boxes[] = {{"recordingExposure", "0"},
                                                         {"recordingTemperature", "293"},
                                                         {"recordingViscosity", "0,001"},
                                                         {"recordingRadius", "0,5"}};
    for (const auto& [name, text] : boxes) {
        window.findChild<EditBox*>(name)->setText(QString::fromUtf8(text));
    }
    panel->OpenRecording(path);
    auto* analyse = window.findChild<QPushButton*>("analyseRecording");
    analyse->click();
    QElapsedTimer waited;
    waited.start();
    while (!analyse->isEnabled() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    window.findChild<QSlider*>("frameSlider")->setValue(99);
    // Let the window manager and the X server show the last paint.
    waited.restart();
    while (waited.elapsed() < 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    if (!analyse->isEnabled() || shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "screenshot_recording: no screenshot taken\n");
        return 1;
    }
    return 0;
}
