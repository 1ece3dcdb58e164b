#pragma once

#include <QTimer>

#include <functional>

namespace altavan {

// How the window follows a job on its thread (a JobThread, or a job built on one): one timer
// that, every PollMs on the GUI thread and inside the guard (so an error gets the error box),
// calls `look`, which shows the job's progress and takes its end, stopping the poll then.
class JobPoll {
public:
    // How often the job is looked at, in ms.
    static constexpr int PollMs = 50;

    // `owner` is the window or page whose members `look` uses; the timer dies with it.
    JobPoll(QObject* owner, std::function<void()> look);
    void Start() { Timer.start(); }
    void Stop() { Timer.stop(); }

private:
    QTimer Timer;
};

} // namespace altavan
