#include "platform/worker.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

std::mutex g_liveMutex;
std::condition_variable g_liveChanged;
int g_live = 0;

thread_local Completion* t_completion = nullptr;

void WorkerStarted() {
    std::lock_guard lock(g_liveMutex);
    ++g_live;
}

void WorkerEnded() {
    std::lock_guard lock(g_liveMutex);
    --g_live;
    g_liveChanged.notify_all();
}

}  // namespace

bool RunWorker(Clock& clock, std::function<void()> job, Millis timeout) {
    auto completion = std::make_shared<Completion>();
    WorkerStarted();
    try {
        std::thread([completion, job = std::move(job)]() mutable {
            t_completion = completion.get();
            job();
            job = nullptr;  // what the job holds is released before anyone hears of its end
            t_completion = nullptr;
            WorkerEnded();
            completion->MarkDone();
        }).detach();
    } catch (const std::system_error&) {
        WorkerEnded();
        return false;
    }
    return clock.WaitFor(*completion, timeout);
}

void ParkCurrentWorker() {
    if (t_completion) t_completion->MarkParked();
}

void UnparkCurrentWorker() {
    if (t_completion) t_completion->MarkUnparked();
}

int LiveWorkers() {
    std::lock_guard lock(g_liveMutex);
    return g_live;
}

void WaitForWorkers() {
    std::unique_lock lock(g_liveMutex);
    g_liveChanged.wait(lock, [] { return g_live == 0; });
}

}  // namespace platform
