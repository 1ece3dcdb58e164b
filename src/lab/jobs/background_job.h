#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace altavan {

// A job's work ended because it was asked to stop.
class JobCancelled : public std::exception {
public:
    // The exception's text, for a log.
    const char* what() const noexcept override { return "job cancelled"; }
};

// What a job's work sees of its job: the cancel flag, a counter of the work done for the
// progress shown, and the mark of a read that may wait for ever. The command line, running a
// job on its own thread, gives the work one of its own.
class JobControl {
public:
    JobControl() = default;
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    // Whether the job was asked to stop, and the flag itself for the pipelines that take one.
    bool Cancelled() const { return Cancel.load(); }
    const std::atomic<bool>& CancelFlag() const { return Cancel; }
    // Raises JobCancelled once the job was asked to stop; for the work between its stages.
    void StopIfCancelled() const;
    // The work done so far (frames, moves, ...), in the work's own unit.
    void SetProgress(int64_t done) { Done.store(done); }

    // Gives what `read` gives: a read of a file that may be a pipe or a device, which can wait
    // for bytes no one sends where the cancel flag does not reach it. A job let go while inside
    // it is not waited for (see ~JobThread).
    template <typename Read>
    decltype(auto) BlockingRead(Read&& read)
    {
        const ReadMark mark(InBlockingRead);
        return std::forward<Read>(read)();
    }

private:
    friend class JobThread;

    // Marks the read while it lives.
    struct ReadMark {
        explicit ReadMark(std::atomic<bool>& flag) : Flag(flag) { Flag.store(true); }
        ~ReadMark() { Flag.store(false); }
        ReadMark(const ReadMark&) = delete;
        ReadMark& operator=(const ReadMark&) = delete;
        std::atomic<bool>& Flag;
    };

    std::atomic<bool> Cancel{false};
    std::atomic<int64_t> Done{0};
    std::atomic<bool> InBlockingRead{false};
};

// The one way the lab runs work in the background, for the command line and the window alike:
// `work` on a thread of its own with its JobControl; the caller looks at its progress, asks it to
// stop, waits for it, and gets the exception it raised. The window looks at it from a timer.
class JobThread {
public:
    // Starts the work; raises ThreadStartError when the system will not start a thread.
    explicit JobThread(std::function<void(JobControl&)> work);
    // Asks the work to stop and waits for its thread. The one exception: work inside a
    // BlockingRead that has not ended after a short grace (time enough for a reader's own stop
    // flag, looked at between pieces of the file) is waiting on a pipe or a device that may never
    // send a byte, and waiting for it would hang the window; that thread alone is detached. It
    // owns everything it touches (its work, its control, its result), so it ends by itself once
    // the read returns, touching nothing of its caller.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Asks the work to stop; it sees that at its next look at the cancel flag.
    void Cancel();
    // Whether the work has ended; its result and error may be taken then.
    bool Finished() const;
    // Waits up to `timeout` for the work to end; whether it has.
    bool WaitFinished(std::chrono::milliseconds timeout);
    // Waits for the work's thread to end.
    void Wait();
    // What the work last gave as its progress.
    int64_t Progress() const;
    // After Wait: raises again what the work raised, if anything.
    void RethrowError() const;

private:
    struct State;
    std::shared_ptr<State> Shared;
    std::thread Thread;
};

// A JobThread whose work gives a result: work(JobControl&) -> Result.
template <typename Result>
class BackgroundJob {
public:
    template <typename Work>
    explicit BackgroundJob(Work work)
        : Slot(std::make_shared<std::optional<Result>>()),
          Thread([slot = Slot, work = std::move(work)](JobControl& control) mutable { slot->emplace(work(control)); })
    {
    }

    void Cancel() { Thread.Cancel(); }
    bool Finished() const { return Thread.Finished(); }
    bool WaitFinished(std::chrono::milliseconds timeout) { return Thread.WaitFinished(timeout); }
    int64_t Progress() const { return Thread.Progress(); }
    // Waits for the work to end and gives its result, or raises what it raised.
    Result Take()
    {
        Thread.Wait();
        Thread.RethrowError();
        return std::move(**Slot);
    }

private:
    // Shared with the work, which may outlive this object (see ~JobThread).
    std::shared_ptr<std::optional<Result>> Slot;
    JobThread Thread;
};

} // namespace altavan
