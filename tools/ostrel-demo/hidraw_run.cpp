/*
 * Runs the updater's dialog unchanged on the hidraw bus, adding one time-limit timer and a box
 * hook that decide how the run ends. The constructor's init step arms the timer once the window is
 * up, and OnTimer hands every other id to the dialog. The first outcome wins: the time limit, an
 * error box or the "Finished!" box each ends the dialog, and failure_ and finished_ keep the later
 * ones from changing it.
 */
#include "tools/ostrel-demo/hidraw_run.h"

#include <cstdio>

#include "platform/text.h"
#include "tools/ostrel-demo/demo_window.h"

namespace demo {
namespace {

constexpr std::u16string_view kFinishedText = u"Finished!";
constexpr long long kMillisPerSecond = 1000;

}  // namespace

HidrawRunWindow::HidrawRunWindow(platform::ui::Backend& backend)
    : COstrelDlg(backend), start_(platform::CurrentClock().Now()) {
    AddInitStep([this] {
        Print("window up on the hidraw bus; the program looks for a controller");
        SetTimer(kTimeLimitTimer, kTimeLimit);
    });
}

void HidrawRunWindow::OnTimer(int id) {
    if (id != kTimeLimitTimer) {
        COstrelDlg::OnTimer(id);
        return;
    }
    KillTimer(kTimeLimitTimer);
    failure_ = "time limit reached before \"Finished!\"";
    Print("FAILURE: " + *failure_);
    EndDialog(platform::ui::kIdCancel);
}

// OK where there is one, otherwise the answer that changes nothing; an error ends the run.
std::optional<platform::BoxResult> HidrawRunWindow::OnBox(const platform::BoxRequest& request) {
    Print("message box \"" + platform::ToUtf8(request.caption) +
          "\": " + platform::ToUtf8(request.text));
    // An error box after "Finished!" or after an earlier failure leaves the outcome as it was.
    if (request.icon == platform::BoxIcon::Error && !failure_ && !finished_) {
        failure_ = "the program reported an error: " + platform::ToUtf8(request.text);
        KillTimer(kTimeLimitTimer);
        EndDialog(platform::ui::kIdCancel);
    }
    if (request.text == kFinishedText && !failure_) {
        finished_ = true;
        KillTimer(kTimeLimitTimer);
        EndDialog(platform::ui::kIdOk);
    }
    return AutomaticAnswer(request.buttons);
}

void HidrawRunWindow::Print(const std::string& line) const {
    // For example, 1234 ms elapsed prints as "[  1.234 s]".
    const long long millis = (platform::CurrentClock().Now() - start_).count();
    std::printf("[%3lld.%03lld s] %s\n", millis / kMillisPerSecond, millis % kMillisPerSecond,
                line.c_str());
    std::fflush(stdout);
}

}  // namespace demo
