// Measures what a step of a long run costs in the results box: the value line recorded and the
// table shown, through the main window's own handlers, at 100, 10 000 and 100 000 lines; then
// the time to save the longest table. Run by hand; it prints figures and fails on nothing.
// A step's cost is the CPU time of the program's thread, which other busy processes on the
// machine do not inflate; the wall-clock time is printed beside it.
#include "app/application.h"
#include "app/form1.h"
#include "results/save_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace altavan;

namespace {

// The steps timed just before each size is reached.
constexpr int MeasuredSteps = 100;

// CPU time the calling thread has used so far, in microseconds.
double ThreadCpuMicroseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1e6 + time.tv_nsec / 1e3;
}

// One step of a run as far as the results go: a new direction's value line, the pending
// events (paints of the box included), then the table.
void Step(TForm1& form, int n)
{
    form.Simulation.RecordValue(76 + n % 8, form.DecimalSeparator());
    QCoreApplication::processEvents();
    form.ShowTable();
}

// Starts the value lines of a new run, as the start of a run does.
void NewRun(TForm1& form)
{
    form.ResetValueLines();
    form.Simulation.ResetValueLines();
    form.Simulation.BeginMoves();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ConfigureApplication();
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    // Scale 5 from the default texts.
    form.ReadParameters();

    // A short run first, so that fonts and first paints are not counted.
    NewRun(form);
    for (int n = 0; n < 200; ++n) {
        Step(form, n);
    }

    NewRun(form);
    int lines = 0;
    double first = 0;
    double last = 0;
    for (const int size : {100, 10000, 100000}) {
        while (lines < size - MeasuredSteps) {
            Step(form, lines++);
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = ThreadCpuMicroseconds();
        while (lines < size) {
            Step(form, lines++);
        }
        const double mean = (ThreadCpuMicroseconds() - cpuStart) / MeasuredSteps;
        const double wall = timer.nsecsElapsed() / 1e3 / MeasuredSteps;
        std::printf("%d lines: %.1f us per step (wall clock %.1f us)\n", size, mean, wall);
        std::fflush(stdout);
        if (first == 0) {
            first = mean;
        }
        last = mean;
    }
    std::printf("step cost ratio 100000/100: %.2f\n", last / first);

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.doc");
    SetSaveDialogHook([&](const SaveDialogRequest&) { return SaveDialogAnswer{path, QString()}; });
    QElapsedTimer timer;
    timer.start();
    form.N5Click();
    std::printf("saving a %d-line table as RTF: %.1f ms, %lld bytes\n", lines, timer.nsecsElapsed() / 1e6,
                static_cast<long long>(QFileInfo(path).size()));
    return 0;
}
