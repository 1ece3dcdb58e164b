// The background-job runner: the result or the exception handed back, the progress seen while the
// work goes, a cancel seen by the work, the thread waited for when the job goes, and the one thread
// let go: work inside a read that waits on a silent pipe.

#include "lab/jobs/background_job.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

using namespace altavan;

namespace {

// Waits, as a work does between its pieces, until the job is cancelled.
void WaitForCancel(const JobControl& control)
{
    while (!control.Cancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

class TestBackgroundJob : public QObject {
    Q_OBJECT

private slots:
    // The work's result, and what it raised with its type and message, come back to the caller.
    void HandsBackTheResultOrTheException()
    {
        BackgroundJob<std::string> done([](JobControl&) { return std::string("D = 0,25"); });
        QCOMPARE(done.Take(), std::string("D = 0,25"));
        QVERIFY(done.Finished());

        BackgroundJob<int> failed([](JobControl&) -> int { throw std::invalid_argument("нет треков"); });
        try {
            failed.Take();
            QFAIL("the work's exception was lost");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(std::string(error.what()), std::string("нет треков"));
        }
    }

    // The progress the work gives is seen while it goes; it goes on until cancelled, and then
    // ends with what it made of the cancel: its own result, or JobCancelled between its stages.
    void ProgressAndCancel()
    {
        BackgroundJob<int64_t> counting([](JobControl& control) {
            control.SetProgress(7);
            WaitForCancel(control);
            return int64_t(-1);
        });
        QTRY_COMPARE(counting.Progress(), int64_t(7));
        QVERIFY(!counting.Finished());
        QVERIFY(!counting.WaitFinished(std::chrono::milliseconds(1)));
        counting.Cancel();
        QVERIFY(counting.WaitFinished(std::chrono::milliseconds(60000)));
        QCOMPARE(counting.Take(), int64_t(-1));

        BackgroundJob<bool> staged([](JobControl& control) {
            WaitForCancel(control);
            control.StopIfCancelled();
            return true;
        });
        staged.Cancel();
        QVERIFY_THROWS_EXCEPTION(JobCancelled, staged.Take());
    }

    // A job that goes while its work runs cancels it and waits for its end: what the work does
    // after it saw the cancel is done once the job is gone.
    void GoingWhileRunningWaitsForTheWork()
    {
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        {
            BackgroundJob<int> job([&](JobControl& control) {
                started.store(true);
                WaitForCancel(control);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ended.store(true);
                return 0;
            });
            QTRY_VERIFY(started.load());
        }
        QVERIFY(ended.load());
    }

    // Work blocked in a read of a pipe no one writes to cannot see the cancel: the job goes
    // without it, and the work ends by itself once the pipe gives its bytes, touching only what
    // it owns.
    void ReadBlockedOnAPipeIsLetGo()
    {
        int pipe[2];
        QCOMPARE(::pipe(pipe), 0);
        const auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            BackgroundJob<char> job([reader = pipe[0], ended](JobControl& control) {
                char byte = 0;
                control.BlockingRead([&] { return ::read(reader, &byte, 1); });
                ended->store(true);
                return byte;
            });
        }
        QVERIFY(!ended->load());
        QCOMPARE(::write(pipe[1], "x", 1), ssize_t(1));
        QTRY_VERIFY(ended->load());
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundJob)
#include "test_background_job.moc"
