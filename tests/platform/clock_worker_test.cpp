#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "platform/worker.h"

namespace platform {
namespace {

TEST(VirtualClock, SleepAndAdvanceMoveTimeWithoutSpendingIt) {
    VirtualClock clock;
    clock.Sleep(Millis(120));
    clock.Advance(Millis(880));
    clock.AdvanceTo(Millis(500));  // never backwards
    EXPECT_EQ(clock.Now(), Millis(1000));
}

TEST(Worker, JobThatEndsIsReportedInTimeAndCostsNoVirtualTime) {
    VirtualClock clock;
    auto result = std::make_shared<int>(0);
    EXPECT_TRUE(RunWorker(
        clock, [result] { *result = 42; }, Millis(10000)));
    EXPECT_EQ(*result, 42);
    EXPECT_EQ(clock.Now(), Millis(0));
    EXPECT_EQ(LiveWorkers(), 0);       // a job that ended in time is no longer counted
    EXPECT_EQ(result.use_count(), 1);  // and what it held is released
}

// A gate that a job blocks on until the test opens it, parking itself first as a hung
// transfer on a simulated device does.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void Pass() {
        ParkCurrentWorker();
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// A job that throws (out of memory in the middle of a transfer) ends like one that failed: the
// program goes on, the caller hears of the end, and the worker is counted out.
TEST(Worker, AJobThatThrowsEndsAsAFailedOne) {
    VirtualClock clock;
    auto held = std::make_shared<int>(0);
    EXPECT_TRUE(RunWorker(
        clock, [held] { throw std::bad_alloc(); }, Millis(10000)));
    EXPECT_EQ(LiveWorkers(), 0);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Worker, ParkedJobTimesOutAfterExactlyTheTimeoutOfVirtualTime) {
    VirtualClock clock;
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    clock.Advance(Millis(5));
    EXPECT_FALSE(RunWorker(
        clock,
        [gate, finished] {
            gate->Pass();
            finished->store(true);
        },
        Millis(10000)));
    EXPECT_EQ(clock.Now(), Millis(10005));
    EXPECT_EQ(LiveWorkers(), 1);
    EXPECT_FALSE(finished->load());
    gate->Open();
    WaitForWorkers();
    EXPECT_TRUE(finished->load());
}

TEST(Worker, RealClockTimesOutAJobThatDoesNotEnd) {
    RealClock clock;
    auto gate = std::make_shared<Gate>();
    EXPECT_FALSE(RunWorker(
        clock, [gate] { gate->Pass(); }, Millis(1)));
    gate->Open();
    WaitForWorkers();
}

}  // namespace
}  // namespace platform
