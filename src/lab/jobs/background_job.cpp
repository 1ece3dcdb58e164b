#include "lab/jobs/background_job.h"

#include "lab/engine/experiment.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace altavan {

namespace {

// How long a job let go inside a blocking read is given to notice its stop before it is left.
constexpr std::chrono::milliseconds ReadGrace(200);

} // namespace

void JobControl::StopIfCancelled() const
{
    if (Cancelled()) {
        throw JobCancelled();
    }
}

// Shared by the caller and the thread, so that a detached thread keeps all it uses.
struct JobThread::State {
    JobControl Control;
    std::function<void(JobControl&)> Work;
    std::exception_ptr Error;
    std::mutex Mutex;
    std::condition_variable Ended;
    // Set under Mutex once Error and the work's result are written.
    std::atomic<bool> Done{false};
};

JobThread::JobThread(std::function<void(JobControl&)> work) : Shared(std::make_shared<State>())
{
    Shared->Work = std::move(work);
    try {
        Thread = std::thread([state = Shared] {
            try {
                state->Work(state->Control);
            } catch (...) {
                state->Error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(state->Mutex);
                state->Done.store(true);
            }
            state->Ended.notify_all();
        });
    } catch (const std::system_error& error) {
        throw ThreadStartError(1, 1, error);
    }
}

JobThread::~JobThread()
{
    if (!Thread.joinable()) {
        return;
    }
    Cancel();
    while (!WaitFinished(ReadGrace)) {
        if (Shared->Control.InBlockingRead.load()) {
            Thread.detach();
            return;
        }
    }
    Thread.join();
}

void JobThread::Cancel()
{
    Shared->Control.Cancel.store(true);
}

bool JobThread::Finished() const
{
    return Shared->Done.load();
}

bool JobThread::WaitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(Shared->Mutex);
    return Shared->Ended.wait_for(lock, timeout, [this] { return Shared->Done.load(); });
}

void JobThread::Wait()
{
    if (Thread.joinable()) {
        Thread.join();
    }
}

int64_t JobThread::Progress() const
{
    return Shared->Control.Done.load();
}

void JobThread::RethrowError() const
{
    if (Shared->Error) {
        std::rethrow_exception(Shared->Error);
    }
}

} // namespace altavan
