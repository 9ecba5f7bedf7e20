// The updater's main window as the demo runs it: exactly the program's window and code, with a
// few timers of its own (ids the program does not use) that plug the virtual controller in,
// print the trace of the update, take the screenshots and, with --auto, end the run once the
// controller runs the new firmware.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/ostrel_dlg.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "tools/ostrel-demo/expected_image.h"
#include "tools/ostrel-demo/session_verdict.h"
#include "tools/ostrel-demo/transfer_trace.h"

namespace demo {

// What the demo presses in a box: OK where there is one, otherwise the answer that changes
// nothing.
platform::BoxResult AutomaticAnswer(platform::BoxButtons buttons);

struct DemoOptions {
    // Answer the message boxes (OK) and end the run by itself.
    bool autoAnswer = false;
    // Folder for the PNG pictures of the window; nothing: no pictures.
    std::optional<std::filesystem::path> screenshotDir;
    // The controller powers up in its boot loader, as after an update that stopped half-way.
    bool startInBootLoader = false;
    // The engineering window: the demo presses "Start Update" itself (with --auto) once the
    // controller is shown, and answers its question with Yes.
    bool engineering = false;
    // In the engineering window, instead of the update: a burn of a small ".Dat" image into the
    // controller's EEPROM, then its verify (the demo chooses the file and presses the buttons).
    bool eeprom = false;
    // In the engineering window, instead of the update: "更新DFU" with this boot-loader image
    // (the demo chooses the file and presses the button).
    std::optional<std::filesystem::path> dfuImage;
};

// What the demo says when it ends: whether it passed, and its last line.
struct DemoOutcome {
    bool passed = false;
    std::string line;
};

class DemoWindow final : public COstrelDlg {
  public:
    // The demo's own timers; the program's timers are 4096 to 4105.
    static constexpr int kPlugTimer = 0x7000;
    static constexpr int kTraceTimer = 0x7001;
    static constexpr int kTimeLimitTimer = 0x7002;
    static constexpr platform::Millis kPlugDelay{1500};
    static constexpr platform::Millis kTracePeriod{50};
    static constexpr platform::Millis kTimeLimit{90000};

    // Picture names in the screenshot folder.
    static constexpr const char* kPollingShot = "demo-1-polling.png";
    static constexpr const char* kWritingShot = "demo-2-writing.png";
    static constexpr const char* kFinishedShot = "demo-3-finished.png";
    static constexpr const char* kEngineeringShot = "demo-engineering.png";
    static constexpr const char* kBurningShot = "demo-eeprom-burning.png";
    static constexpr const char* kVerifiedShot = "demo-eeprom-verified.png";
    // The image the EEPROM demo burns: this many bytes from this address.
    static constexpr int kEepromImageStart = kEepromDemoStart;
    static constexpr int kEepromImageBytes = kEepromDemoBytes;

    DemoWindow(platform::ui::Backend& backend, platform::SimBus& bus,
               emulator::VirtualController& controller, DemoOptions options);
    ~DemoWindow() override;

    // The file hook: the EEPROM demo answers the ".Dat" dialogs with its image.
    std::optional<std::optional<std::u16string>> OnFileDialog(
        const platform::ui::FileDialogRequest& request);

    // The box hook: prints the box; with --auto answers it, otherwise lets the user answer it.
    std::optional<platform::BoxResult> OnBox(const platform::BoxRequest& request);

    // After the run: whether the controller ended up running the expected image, and else what
    // went wrong, if the demo saw it (nothing: the window was closed before the end).
    bool Verified() const { return verified_; }
    std::optional<std::string> Failure() const;
    // In the interactive engineering window the user chooses what to run, so the demo judges
    // the state the controller is left in when the window closes (SessionVerdict): present,
    // running an application image that passes its check, no write left failed, stopped or
    // half-done. A box the user's input caused is no failure. Call after the run; does nothing
    // in the other modes.
    void JudgeEndState();
    // After the run: judges the end state and gives what the demo says.
    DemoOutcome Conclude();
    // The line of a verdict given by JudgeEndState or by an image other than the carried one;
    // empty for the others.
    const std::string& Verdict() const { return verdict_; }

  protected:
    void OnTimer(int id) override;

  private:
    void Start();
    void Plug();
    void PollTrace();
    void TraceTransfers();
    void TraceDeviceFound(platform::Millis at);
    void TraceIdentity(platform::Millis at);
    void TraceController(platform::Millis at);
    void TakeWritingShot();
    void ReadReportForPicture();
    void PressStartUpdate();
    void StepEepromDemo();
    void CheckEepromImage();
    void VerifyBootLoaderArea();
    int ShotsExpected() const;
    void CheckFinalState();
    // The user drives the engineering window (no --auto, no scripted run).
    bool InteractiveEngineering() const;
    // The controller runs an application image that passes its check; said with `what`.
    bool AcceptRunningController(const std::string& what);
    void VerifyFlash();
    void SaveShot(const char* name);
    void Fail(const std::string& reason);
    void Print(platform::Millis at, const std::string& line) const;
    platform::Millis Now() const;

    platform::SimBus& bus_;
    emulator::VirtualController& controller_;
    const DemoOptions options_;
    const platform::Millis start_;
    TransferTrace trace_;
    std::size_t recordsSeen_ = 0;
    bool plugged_ = false;
    bool wasPresent_ = false;
    int reEnumerationsSeen_ = 0;
    bool returnPending_ = false;
    bool deviceFoundShown_ = false;
    bool identityShown_ = false;
    bool writingShotTaken_ = false;
    bool startPressed_ = false;
    enum class EepromPhase { Waiting, Burning, Burnt, Verifying, Done };
    EepromPhase eepromPhase_ = EepromPhase::Waiting;
    std::filesystem::path eepromImage_;
    bool burningShotTaken_ = false;
    int shotsSaved_ = 0;
    bool finishedShown_ = false;
    bool verified_ = false;
    std::optional<std::string> failure_;
    std::optional<std::string> lastError_;  // the last error box a user answered
    std::string verdict_;
    SessionVerdict session_;
};

}  // namespace demo
