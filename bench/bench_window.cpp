#include "bench/bench_window.h"

#include <cstdio>
#include <utility>

#include "app_support/timer_ids.h"
#include "bench/measure.h"
#include "platform/text.h"

namespace bench {
namespace {

// Room for a minute of polling, so that the notes do not allocate while polling.
constexpr std::size_t kExpectedTicks = 3000;

}  // namespace

BenchWindow::BenchWindow(platform::ui::Backend& backend, Hooks hooks, platform::Millis benchPeriod)
    : COstrelDlg(backend), hooks_(std::move(hooks)), benchPeriod_(benchPeriod) {
    wakeTimes_.reserve(kExpectedTicks);
    handlerMicros_.reserve(kExpectedTicks);
    // Started as soon as the window exists: it can tick only once the modal run's event loop
    // turns, and a tick that came due while the program initialised and showed the window comes
    // on the loop's first turn.
    SetTimer(kBenchTimer, benchPeriod_);
}

void BenchWindow::StopPolling() {
    KillTimer(timer_ids::kDevicePoll);
}

platform::BoxResult BenchWindow::Show(const platform::BoxRequest& request) {
    ++boxesAsked_;
    std::fprintf(stderr, "ostrel-bench: the window asked for a box: %s\n",
                 platform::ToUtf8(request.text).c_str());
    return request.buttons == platform::BoxButtons::YesNo ||
                   request.buttons == platform::BoxButtons::YesNoCancel
               ? platform::BoxResult::No
               : platform::BoxResult::Ok;
}

bool BenchWindow::OnInitDialog() {
    const bool result = COstrelDlg::OnInitDialog();
    if (hooks_.initialised)
        hooks_.initialised(*this);
    return result;
}

void BenchWindow::OnTimer(int id) {
    if (id == kBenchTimer) {
        if (hooks_.benchTick)
            hooks_.benchTick(*this);
        return;
    }
    if (id != timer_ids::kDevicePoll) {
        COstrelDlg::OnTimer(id);
        return;
    }
    const int64_t start = SteadyMicros();
    wakeTimes_.push_back(start);
    pollTicks_.fetch_add(1);
    if (hooks_.emptyPollTicks)
        return;
    COstrelDlg::OnTimer(id);
    handlerMicros_.push_back(SteadyMicros() - start);
}

void BenchWindow::OnReadable(int id) {
    const int64_t start = SteadyMicros();
    wakeTimes_.push_back(start);
    busWakeups_.fetch_add(1);
    COstrelDlg::OnReadable(id);
    handlerMicros_.push_back(SteadyMicros() - start);
}

}  // namespace bench
