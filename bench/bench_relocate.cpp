// The time the lab window takes to re-locate the beads of the shown frame when a locating box
// changes, on a synthetic 512 × 512 16-bit frame of 100 beads: the box's edit finished, the beads
// located, the frame and its circles painted again; beside it locating alone and painting alone.
// Runs offscreen. Usage: bench_relocate [repeats] (default 50). Prints figures; judges none.

#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/io/recording/recording.h"
#include "lab/window/frame_view.h"
#include "lab/window/lab_window.h"
#include "lab/window/recording_panel.h"
#include "platform/controls.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace altavan;

namespace {

// The median of `repeats` timings of `step`, in ms.
double MedianMs(int repeats, const std::function<void(int)>& step)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const std::string path = folder.filePath("frames.tif").toStdString();
    RenderSettings settings;
    settings.Beads = 100;
    settings.Frames = 3;
    settings.Width = 512;
    settings.Height = 512;
    Renderer renderer(settings);
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::Create(path, 512, 512, 16, 0.2, 0.02);
    Frame frame;
    Frame first;
    std::vector<TruePosition> truth;
    while (renderer.Next(frame, truth)) {
        if (frame.Index == 0) {
            first = frame;
        }
        writer->Add(frame);
    }
    writer->Finish();

    LabWindow window;
    window.resize(1600, 1000);
    window.show();
    auto* panel = window.findChild<RecordingPanel*>("recordingPanel");
    auto* charts = window.findChild<QTabWidget*>("charts");
    charts->setCurrentWidget(panel);
    auto* minMass = window.findChild<EditBox*>("minMass");
    auto* view = window.findChild<FrameView*>("frameView");
    minMass->setText(QStringLiteral("400"));
    panel->OpenRecording(QString::fromStdString(path));
    QApplication::processEvents();
    std::printf("frame: 512 x 512, 16 bit, %d beads; view %d x %d px\n", settings.Beads, view->width(),
                view->height());

    // Two floors in turn, so that every edit changes the circles.
    const double window_ms = MedianMs(repeats, [&](int i) {
        minMass->setText(i % 2 ? QStringLiteral("400") : QStringLiteral("800"));
        emit minMass->editingFinished();
        view->repaint();
    });
    std::size_t beads = 0;
    LocateSettings locate;
    locate.MinMass = 400;
    const double locate_ms = MedianMs(repeats, [&](int) { beads = Locate(first, locate).size(); });
    const double paint_ms = MedianMs(repeats, [&](int) { view->repaint(); });
    std::printf("locate alone: %.2f ms (%zu beads)\n", locate_ms, beads);
    std::printf("paint alone: %.2f ms\n", paint_ms);
    std::printf("re-locate as the window does (box edited, located, painted): %.2f ms\n", window_ms);
    return 0;
}
