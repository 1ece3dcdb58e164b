#pragma once

// The engine's worker threads, for the experiment's walks and the locating of frames: how many,
// starting and stopping them, and the error when the system will not start one.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace altavan {

// A thread the system would not start (a limit on processes or memory); the message says which
// and why, in Russian.
class ThreadStartError : public std::runtime_error {
public:
    // Thread `number` of `wanted` failed with `error`.
    ThreadStartError(int number, int wanted, const std::system_error& error);
};

// The threads to work on: `asked` when positive, else one per core (at least one).
int WorkerThreads(int asked);

// What the workers share with the calling thread: the lock, the signal of any change made under
// it, the flag that tells everyone to stop, and the first exception a worker raised.
struct WorkerSync {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Stop = false;
    std::exception_ptr Failure;

    // Inside a worker's catch: keeps the exception being handled as Failure unless one is kept
    // already, and tells every worker to stop.
    void Fail();
};

// Starts `count` threads running `work` and runs `caller` on the calling thread; then sets Stop,
// wakes the workers and joins them. Gives what `caller` returns; rethrows what it raised, else a
// worker's Failure. Raises ThreadStartError when the system will not start a thread (the ones
// started are stopped first).
bool RunWithWorkers(WorkerSync& sync, int count, const std::function<void()>& work,
                    const std::function<bool()>& caller);

} // namespace altavan
