#include "lab/engine/workers.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace altavan {

ThreadStartError::ThreadStartError(int number, int wanted, const std::system_error& error)
    : std::runtime_error("не удалось запустить поток " + std::to_string(number) + " из " + std::to_string(wanted) +
                         ": " +
                         (error.code() == std::errc::resource_unavailable_try_again
                              ? std::string("системе не хватает ресурсов (предел числа процессов или памяти)")
                              : error.code().message()))
{
}

int WorkerThreads(int asked)
{
    return asked > 0 ? asked : std::max(1, int(std::thread::hardware_concurrency()));
}

void WorkerSync::Fail()
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Failure)
        Failure = std::current_exception();
    Stop = true;
    Changed.notify_all();
}

bool RunWithWorkers(WorkerSync& sync, int count, const std::function<void()>& work,
                    const std::function<bool()>& caller)
{
    std::vector<std::thread> workers;
    bool result = false;
    std::exception_ptr callerFailure;
    try {
        for (int i = 0; i < count; ++i) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error& error) {
                throw ThreadStartError(i + 1, count, error);
            }
        }
        result = caller();
    } catch (...) {
        callerFailure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(sync.Mutex);
        sync.Stop = true;
        sync.Changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    if (callerFailure)
        std::rethrow_exception(callerFailure);
    if (sync.Failure)
        std::rethrow_exception(sync.Failure);
    return result;
}

} // namespace altavan
