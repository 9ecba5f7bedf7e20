// The engineering window on the hidraw bus of the kernel test's guest, on the headless dialog
// framework: a user script clicks and types as the e2e tests do, while the window's virtual time
// is kept in step with real time, since the controller at the other end of the kernel runs on
// real time. Beside it, the state of the gadget bridge's controller (tools/ostrel-gadget
// --state-out), asked for with SIGUSR1.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ostrel_dlg.h"
#include "platform/ui/headless/headless_backend.h"

namespace kernel_checks {

using Bytes = std::vector<uint8_t>;
using platform::Millis;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

// What a check found: passed or not, and what it compared.
struct Verdict {
    bool passed = false;
    std::string detail;
};
inline Verdict Pass(std::string detail) {
    return {true, std::move(detail)};
}
inline Verdict Fail(std::string detail) {
    return {false, std::move(detail)};
}

// The controller's state as the bridge wrote it into one folder.
struct ControllerState {
    Bytes eeprom;
    Bytes sensors;
    Bytes flash;
    std::string transfers;  // "name value" lines
    // The image of a macro slot; nothing for an erased slot.
    std::optional<Bytes> Macro(int slot) const;
    std::filesystem::path folder;
};

// The bridge of one controller: its process and the folder it writes its state into.
class Bridge {
  public:
    Bridge(pid_t pid, std::filesystem::path stateFolder);
    // The state the controller had when the bridge started.
    std::optional<ControllerState> PowerUp() const;
    // Asks the bridge for the state now and reads it (at most 10 s).
    std::optional<ControllerState> Now() const;

  private:
    pid_t pid_;
    std::filesystem::path folder_;
};

std::optional<ControllerState> ReadState(const std::filesystem::path& folder);

// One run of the engineering window.
class Session {
  public:
    Session(HeadlessBackend& backend, HeadlessWindow& window, COstrelDlg& dialog,
            std::filesystem::path work, const Bridge* bridge);

    HeadlessWindow& Window() { return window_; }
    COstrelDlg& Dialog() { return dialog_; }
    const Bridge* Gadget() const { return bridge_; }
    const std::filesystem::path& Work() const { return work_; }

    // Lets the window run, its virtual time in step with real time, until done() holds or the
    // limit has passed; true when done() held.
    bool RunUntil(const std::function<bool()>& done, Millis limit);
    // Lets the window run for this long (in step with real time).
    void RunFor(Millis time);

    // Boxes shown since the last call of TakeBoxes, in order.
    std::vector<platform::ui::headless::RecordedBox> TakeBoxes();
    // Runs until a box whose text starts with one of the texts has been shown since the last
    // TakeBoxes, or the limit passed; the boxes shown meanwhile are kept for TakeBoxes.
    bool RunUntilBox(const std::vector<std::u16string>& starts, Millis limit);

    // The row of the combo box that shows this text; nothing when none does.
    std::optional<int> RowOf(int list, std::u16string_view text) const;
    std::u16string Text(int id) const;

    void QueueFile(const std::filesystem::path& path);

  private:
    HeadlessBackend& backend_;
    HeadlessWindow& window_;
    COstrelDlg& dialog_;
    std::filesystem::path work_;
    const Bridge* bridge_;
    std::size_t boxesTaken_ = 0;
};

// Texts for the check lines.
std::string Utf8(std::u16string_view text);
// The texts of the boxes, separated by " | " (line breaks as "\n").
std::string BoxTexts(const std::vector<platform::ui::headless::RecordedBox>& boxes);
bool AnyErrorBox(const std::vector<platform::ui::headless::RecordedBox>& boxes);
bool AnyBoxStarting(const std::vector<platform::ui::headless::RecordedBox>& boxes,
                    std::u16string_view start);

Bytes ReadBytes(const std::filesystem::path& path);
bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace kernel_checks
