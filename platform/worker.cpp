#include "platform/worker.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// The count of running workers. Workers are detached: one still inside a transfer when the
// program ends goes on while the static objects are destroyed, and counts itself out after that.
// So the count is made once and never destroyed; everything else a worker touches is its own
// (the job and the Completion it shares with its waiter).
struct WorkerCount {
    std::mutex mutex;
    std::condition_variable changed;
    int live = 0;
};

WorkerCount& Count() {
    static WorkerCount* const count = new WorkerCount;
    return *count;
}

thread_local Completion* t_completion = nullptr;

void WorkerStarted() {
    WorkerCount& count = Count();
    std::lock_guard lock(count.mutex);
    ++count.live;
}

void WorkerEnded() {
    WorkerCount& count = Count();
    std::lock_guard lock(count.mutex);
    --count.live;
    count.changed.notify_all();
}

// The body of a worker thread. A job that throws (out of memory in the middle of a transfer)
// ends as one that failed: its results stay as the caller prepared them.
void RunJob(const std::shared_ptr<Completion>& completion, std::function<void()>& job) {
    t_completion = completion.get();
    try {
        job();
    } catch (...) {
    }
    job = nullptr;  // what the job holds is released before anyone hears of its end
    t_completion = nullptr;
    WorkerEnded();
    completion->MarkDone();
}

}  // namespace

bool RunWorker(Clock& clock, std::function<void()> job, Millis timeout) {
    std::shared_ptr<Completion> completion;
    try {
        completion = std::make_shared<Completion>();
    } catch (...) {
        return false;
    }
    WorkerStarted();
    try {
        std::thread([completion, job = std::move(job)]() mutable {
            RunJob(completion, job);
        }).detach();
    } catch (...) {
        // No thread (system_error) or no memory for it (bad_alloc).
        WorkerEnded();
        return false;
    }
    return clock.WaitFor(*completion, timeout);
}

void ParkCurrentWorker() {
    if (t_completion)
        t_completion->MarkParked();
}

void UnparkCurrentWorker() {
    if (t_completion)
        t_completion->MarkUnparked();
}

int LiveWorkers() {
    WorkerCount& count = Count();
    std::lock_guard lock(count.mutex);
    return count.live;
}

void WaitForWorkers() {
    WorkerCount& count = Count();
    std::unique_lock lock(count.mutex);
    count.changed.wait(lock, [&count] { return count.live == 0; });
}

}  // namespace platform
