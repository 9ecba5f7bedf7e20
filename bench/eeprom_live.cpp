// The EEPROM burn on the real clock: the engineering window on the Qt backend (offscreen) burns a
// whole image into a virtual controller, every timer and every wait of the byte commands running
// in real time. Two figures: how much later than its timer's period each byte's step starts after
// the step before (the time beyond the schedule: the step's own work, the byte command with its
// waits, and the lateness of the timer), and how long an event that another thread posts to the
// window waits before the window's thread handles it (the window's responsiveness during the run).
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ostrel_dlg.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "bench/measure.h"
#include "bench/scenarios.h"
#include "eeprom_tools/run_messages.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/text.h"
#include "platform/ui/qt/qt_backend.h"
#include "protocol/chip_models.h"

namespace bench {
namespace {

namespace ids = control_ids;

// The driver's own timer (an id far above the program's) and how often it looks at the window.
constexpr int kDriveTimer = 0x7101;
constexpr platform::Millis kDrivePeriod{20};
// How often the other thread posts an event to the window.
constexpr std::chrono::milliseconds kPostPeriod{100};
constexpr double kMicrosPerMilli = 1000.0;

// The real clock, adding up the pauses that the byte commands prescribe (the pacing after a send,
// the pause after a poll without a final answer): they belong to the schedule, not to the
// program's own work.
class PauseCountingClock final : public platform::Clock {
  public:
    platform::Millis Now() const override { return real_.Now(); }
    void Sleep(platform::Millis duration) override {
        prescribedMicros_.fetch_add(static_cast<int64_t>(duration.count()) * 1000);
        real_.Sleep(duration);
    }
    bool WaitFor(platform::Completion& completion, platform::Millis timeout) override {
        return real_.WaitFor(completion, timeout);
    }
    int64_t PrescribedMicros() const { return prescribedMicros_.load(); }

  private:
    platform::RealClock real_;
    std::atomic<int64_t> prescribedMicros_{0};
};

// The engineering window, driven by its own timer: it presses "燒錄" once the controller is
// selected and ends when the burn has ended; it notes when every burn step starts.
class LiveWindow final : public COstrelDlg {
  public:
    LiveWindow(platform::ui::Backend& backend, std::filesystem::path image,
               const PauseCountingClock& clock, bool logPane)
        : COstrelDlg(backend, ProgramMode{.engineering = true, .logPane = logPane}),
          image_(std::move(image)),
          clock_(clock) {
        SetTimer(kDriveTimer, kDrivePeriod);
    }

    const std::vector<int64_t>& StepStarts() const { return stepStarts_; }
    const std::vector<double>& StepMicros() const { return stepMicros_; }
    // The pauses each step slept, and the boxes that told something (questions are answered
    // Yes and not counted).
    const std::vector<double>& StepPauses() const { return stepPauses_; }
    std::u16string LastBox() const { return lastBox_; }
    int Boxes() const { return boxes_; }
    std::u16string Image() const { return image_.u16string(); }

    platform::BoxResult Show(const platform::BoxRequest& request) override {
        if (request.buttons == platform::BoxButtons::YesNo)
            return platform::BoxResult::Yes;  // "Go on?" before the burn
        ++boxes_;
        lastBox_ = request.text;
        if (request.text != eeprom::kBurnDone) {
            std::fprintf(stderr, "ostrel-bench: box during the burn: %s\n",
                         platform::ToUtf8(request.text).c_str());
        }
        return platform::BoxResult::Ok;
    }

  protected:
    void OnTimer(int id) override {
        if (id == kDriveTimer) {
            Drive();
            return;
        }
        if (id != timer_ids::kBurnStep) {
            COstrelDlg::OnTimer(id);
            return;
        }
        const int64_t start = SteadyMicros();
        const int64_t pausedBefore = clock_.PrescribedMicros();
        stepStarts_.push_back(start);
        COstrelDlg::OnTimer(id);
        stepMicros_.push_back(static_cast<double>(SteadyMicros() - start));
        stepPauses_.push_back(static_cast<double>(clock_.PrescribedMicros() - pausedBefore));
    }

  private:
    void Drive() {
        if (!pressed_) {
            if (!IsItemEnabled(ids::kBurnButton))
                return;  // the controller is not selected yet
            pressed_ = true;
            OnCommand(ids::kBurnButton, platform::ui::Notification::Clicked);
            return;
        }
        if (IsTimerSet(timer_ids::kBurnStep))
            return;
        KillTimer(kDriveTimer);
        EndDialog(0);
    }

    std::filesystem::path image_;
    const PauseCountingClock& clock_;
    bool pressed_ = false;
    std::vector<int64_t> stepStarts_;
    std::vector<double> stepMicros_;
    std::vector<double> stepPauses_;
    std::u16string lastBox_;
    int boxes_ = 0;
};

// Posts an event to the window's thread every kPostPeriod and notes, on that thread, how long
// each waited. Made on the window's thread; events still waiting when it goes are dropped with
// their receiver.
class Poster {
  public:
    Poster()
        : thread_([this] {
              while (!stop_.load()) {
                  const int64_t posted = SteadyMicros();
                  QMetaObject::invokeMethod(
                      &receiver_,
                      [this, posted] {
                          waits_.push_back(static_cast<double>(SteadyMicros() - posted));
                      },
                      Qt::QueuedConnection);
                  std::this_thread::sleep_for(kPostPeriod);
              }
          }) {}
    ~Poster() { Stop(); }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    // Read on the window's thread after Stop.
    const std::vector<double>& Waits() const { return waits_; }

  private:
    QObject receiver_;
    std::atomic<bool> stop_{false};
    std::vector<double> waits_;
    std::thread thread_;
};

bool SameBytes(const std::vector<uint8_t>& eeprom, int bytes) {
    if (static_cast<int>(eeprom.size()) < bytes)
        return false;
    for (int a = 0; a < bytes; ++a) {
        if (eeprom[static_cast<std::size_t>(a)] != EepromImageByte(a))
            return false;
    }
    return true;
}

}  // namespace

int RunEepromLive(platform::ui::Backend& backend, const EepromLiveOptions& options) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("ostrel-bench-eeprom-live-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto image = WriteEepromImage(folder, options.bytes);

    auto bus = std::make_shared<platform::SimBus>();
    platform::InstallHidBus(bus);
    emulator::Config config;
    config.clock = std::make_shared<platform::RealClock>();
    emulator::VirtualController controller(config);
    auto clock = std::make_shared<PauseCountingClock>();
    platform::InstallClock(clock);
    bus->Attach(controller.Device());
    const auto period = protocol::EepromStepInterval(config.chipId);

    auto& qt = static_cast<platform::ui::qt::QtBackend&>(backend);
    std::vector<double> beyond;
    std::vector<double> late;
    std::vector<double> steps;
    std::vector<double> waits;
    std::u16string lastBox;
    int boxes = 0;
    const int64_t begin = SteadyMicros();
    {
        LiveWindow window(backend, image, *clock, options.logPane);
        qt.SetFileDialogHook(
            [&window](const platform::ui::FileDialogRequest&) { return window.Image(); });
        Poster poster;
        window.DoModal();
        poster.Stop();
        qt.SetFileDialogHook({});
        waits = poster.Waits();
        // Each step is due one period after the step before has ended (the step sets its timer
        // again as it ends), and that step spent part of its time in prescribed pauses.
        const auto& starts = window.StepStarts();
        const auto& pauses = window.StepPauses();
        const double periodMicros = static_cast<double>(period.count()) * kMicrosPerMilli;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const double interval = static_cast<double>(starts[i] - starts[i - 1]);
            late.push_back(interval - periodMicros);
            beyond.push_back(interval - periodMicros - pauses[i - 1]);
        }
        steps = window.StepMicros();
        lastBox = window.LastBox();
        boxes = window.Boxes();
    }
    const double totalSeconds = static_cast<double>(SteadyMicros() - begin) / 1e6;
    // The first byte is written by the button's handler, each other by one step.
    const bool burnt = lastBox == eeprom::kBurnDone && boxes == 1 &&
                       static_cast<int>(beyond.size()) == options.bytes - 2 &&
                       SameBytes(controller.Eeprom(), options.bytes);
    controller.Release();
    platform::InstallHidBus(nullptr);
    platform::InstallClock(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    const Summary over = Summarize(beyond);
    const Summary after = Summarize(late);
    const Summary work = Summarize(steps);
    const Summary wait = Summarize(waits);
    ResultLine("eeprom-live")
        .Add("bytes", static_cast<long>(options.bytes))
        .Add("log_pane", options.logPane ? "yes" : "no")
        .Add("period_ms", static_cast<long>(period.count()))
        .Add("seconds", totalSeconds, 1)
        .Add("after_period_median_ms", after.median / kMicrosPerMilli, 3)
        .Add("pauses_per_byte_ms",
             static_cast<double>(clock->PrescribedMicros()) / kMicrosPerMilli / options.bytes, 3)
        .Add("beyond_median_ms", over.median / kMicrosPerMilli, 3)
        .Add("beyond_p90_ms", over.p90 / kMicrosPerMilli, 3)
        .Add("beyond_max_ms", over.max / kMicrosPerMilli, 3)
        .Add("step_median_ms", work.median / kMicrosPerMilli, 3)
        .Add("posted", static_cast<long>(waits.size()))
        .Add("wait_median_ms", wait.median / kMicrosPerMilli, 3)
        .Add("wait_p90_ms", wait.p90 / kMicrosPerMilli, 3)
        .Add("wait_max_ms", wait.max / kMicrosPerMilli, 3)
        .Add("burnt", burnt ? "yes" : "no")
        .Print();
    return burnt ? 0 : 1;
}

}  // namespace bench
