// ostrel-flash in the test process: the tool's function on a SimBus with virtual controllers, on
// a virtual clock that also plugs controllers in and out and presses Ctrl-C at given times.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/flash_tool.h"
#include "emulator/virtual_controller.h"
#include "platform/clock.h"
#include "platform/scripted_clock.h"
#include "platform/simbus.h"
#include "tests/cli/json_value.h"
#include "tests/support/forwarding_device.h"

namespace cli_test {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using emulator::TransferKind;
using emulator::VirtualController;
using platform::Millis;

inline constexpr std::size_t kSectorBytes = 2048;
inline constexpr int kSectorCount = 12;  // the 0x6000 image area of chips 0x3300 and 0x3301

// The image area a controller must hold after the update: the carried firmware, 0x3C fill, the
// checksum byte at 0x5FFE. Worked out here on its own, not by the program's code.
const Bytes& ExpectedImage();

class StringOutput final : public cli::Output {
  public:
    explicit StringOutput(bool terminal = false) : terminal_(terminal) {}
    void Write(std::string_view text) override { text_ += text; }
    bool IsTerminal() const override { return terminal_; }
    void SetTerminal(bool terminal) { terminal_ = terminal; }
    const std::string& Text() const { return text_; }

  private:
    bool terminal_;
    std::string text_;
};

class CountedInterrupts final : public cli::Interrupts {
  public:
    int Count() const override { return count_.load(); }
    void Interrupt() { ++count_; }

  private:
    std::atomic<int> count_{0};
};

// Controller `k` (from 1) of a hub on bus 3: port "3-1.k", its own instance.
emulator::Config ControllerAt(int k);
std::string PortOf(int k);

// ---- Controllers that behave in a way of their own ------------------------------------------

inline constexpr Millis kNever = Millis::max();

// A controller's nodes belong to root until `grantedAt` on the process clock (kNever: the udev
// rule is missing), as udev hands a new node to the user at the seat a moment after it appeared.
class UdevDelay final : public test_support::ForwardingDevice {
  public:
    UdevDelay(std::shared_ptr<platform::SimDevice> inner, Millis grantedAt)
        : ForwardingDevice(std::move(inner)), grantedAt_(grantedAt) {}
    std::vector<platform::SimInterface> Interfaces() override;

  private:
    Millis grantedAt_;
};

// A controller that leaves the bus for good at its restart (C4 01).
class GoneAtRestart final : public test_support::ForwardingDevice {
  public:
    using ForwardingDevice::ForwardingDevice;
    std::vector<platform::SimInterface> Interfaces() override;
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override;

  private:
    std::atomic<bool> gone_{false};
};

// The report is the restart command (00 C4 01 ...).
bool IsRestart(const uint8_t* data, std::size_t length);

class CliRig {
  public:
    CliRig();
    ~CliRig();
    CliRig(const CliRig&) = delete;
    CliRig& operator=(const CliRig&) = delete;

    // A controller on the rig's clock, attached now unless `attach` is false.
    VirtualController& Add(emulator::Config config, bool attach = true);
    platform::SimBus::DeviceId Attach(const VirtualController& controller);
    // Actions at a time of the virtual clock, as the tool's time passes.
    void At(Millis when, std::function<void()> action);
    void InterruptAt(Millis when);

    // Runs `ostrel-flash ARGS...`; gives the exit status.
    int Run(std::vector<std::string> arguments);
    // Every line of stdout as a JSON object; fails the test when one is not.
    std::vector<JsonValue> JsonObjects() const;
    // The JSON object of the port; a null value when there is none (or several).
    JsonValue ResultOf(const std::string& port) const;
    const std::string& Out() const { return out.Text(); }
    const std::string& Err() const { return err.Text(); }
    // The controller's flash holds the image that the update must leave.
    static bool HoldsImage(const VirtualController& controller);

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::ScriptedClock> scripted;
    std::shared_ptr<platform::SimBus> bus;
    std::vector<std::unique_ptr<VirtualController>> controllers;
    StringOutput out;
    StringOutput err;
    CountedInterrupts interrupts;
};

}  // namespace cli_test
