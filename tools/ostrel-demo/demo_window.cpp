/*
 * Runs the program's window against a virtual controller on a simulated bus and narrates on
 * stdout, with times, what crossed the bus and what the window showed. Start, run as an init step,
 * arms the timers. The plug timer attaches the controller once, and each tick of the trace timer
 * calls PollTrace: it prints new transfer records, notices the device listing, the identity fields
 * and re-enumerations, takes the next step of the chosen run (Start Update, "更新DFU" or the EEPROM
 * burn and verify), and checks the end state. OnBox sees every message box: it moves the EEPROM
 * phases on, marks "Finished!" and, with autoAnswer, answers. Fail keeps the first reason;
 * verified_ and verdict_ become Conclude's outcome.
 */
#include "tools/ostrel-demo/demo_window.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/engineering_log.h"
#include "app_support/control_ids.h"
#include "eeprom_tools/run_messages.h"
#include "firmware/embedded_firmware.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/qt/qt_backend.h"
#include "tools/ostrel-demo/expected_image.h"

namespace demo {
namespace {

// Lowercase hex without padding, e.g. 6699 gives "0x1a2b"; 16 chars hold any 32-bit value
// ("0xffffffff" plus the terminator).
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// A null text becomes an empty string.
std::string Utf8(const char16_t* text) {
    return text ? platform::ToUtf8(text) : std::string();
}

const char* IconName(platform::BoxIcon icon) {
    switch (icon) {
        case platform::BoxIcon::None:
            return "no icon";
        case platform::BoxIcon::Information:
            return "information";
        case platform::BoxIcon::Error:
            return "error";
        case platform::BoxIcon::Warning:
            return "warning";
        case platform::BoxIcon::Question:
            return "question";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

const char* AnswerName(platform::BoxResult answer) {
    switch (answer) {
        case platform::BoxResult::Ok:
            return "OK";
        case platform::BoxResult::Cancel:
            return "Cancel";
        case platform::BoxResult::Yes:
            return "Yes";
        case platform::BoxResult::No:
            return "No";
        case platform::BoxResult::Save:
            return "Save";
    }
    return "?";
}

// OnBox compares the whole box text with this, so a longer text does not count.
constexpr std::u16string_view kFinishedText = u"Finished!";
// Polling, writing and finished shots; the engineering window adds one (ShotsExpected).
constexpr int kShotCount = 3;
// VerifyBootLoaderArea expects this byte after the image, to the end of the boot-loader area.
constexpr uint8_t kErasedByte = 0xFF;
constexpr int kEepromShotCount = 4;  // polling, the controller shown, burning, verified

// Byte i of the EEPROM demo's image.
uint8_t EepromImageByte(int i) {
    return demo::EepromDemoByte(i);
}
// Print splits the elapsed millis with this, e.g. 12345 ms into 12 s and 345 ms.
constexpr long long kMillisPerSecond = 1000;
constexpr const char* kRunningVerdict =
    "demo finished: the controller runs its application, whose image passes its check";

}  // namespace

// What the demo presses: OK where there is one, otherwise the answer that changes nothing.
platform::BoxResult AutomaticAnswer(platform::BoxButtons buttons) {
    // YesNo gets No and YesNoCancel gets Cancel; any other value also falls through to Cancel.
    switch (buttons) {
        case platform::BoxButtons::Ok:
        case platform::BoxButtons::OkCancel:
            return platform::BoxResult::Ok;
        case platform::BoxButtons::YesNo:
            return platform::BoxResult::No;
        case platform::BoxButtons::YesNoCancel:
            return platform::BoxResult::Cancel;
    }
    return platform::BoxResult::Cancel;
}

// start_ is taken here, so every printed time counts from the window's creation.
// reEnumerationsSeen_ starts at the controller's current count, so TraceController reports only
// re-enumerations that happen during the demo.
DemoWindow::DemoWindow(platform::ui::Backend& backend, platform::SimBus& bus,
                       emulator::VirtualController& controller, DemoOptions options)
    : COstrelDlg(backend, ProgramMode{.engineering = options.engineering}),
      bus_(bus),
      controller_(controller),
      options_(std::move(options)),
      start_(platform::CurrentClock().Now()),
      reEnumerationsSeen_(controller.ReEnumerations()) {
    // Start is deferred to an init step so the timers are set only once the window is up.
    AddInitStep([this] { Start(); });
}

DemoWindow::~DemoWindow() {
    // Only a run that wrote the EEPROM demo image has a path here; a failed removal is ignored.
    if (eepromImage_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(eepromImage_, ignored);
}

platform::Millis DemoWindow::Now() const {
    return platform::CurrentClock().Now();
}

void DemoWindow::Print(platform::Millis at, const std::string& line) const {
    const auto elapsed = at - start_;
    const long long millis = elapsed.count();
    // Seconds are padded to three places, so 12345 ms prints as "[ 12.345 s]". The flush keeps the
    // lines in order with other output.
    std::printf("[%3lld.%03lld s] %s\n", millis / kMillisPerSecond, millis % kMillisPerSecond,
                line.c_str());
    std::fflush(stdout);
}

// Runs when the window is up: the program has looked for a controller once and now waits for
// the bus to tell of one.
void DemoWindow::Start() {
    Print(Now(), "window up: no controller attached; the program waits for the bus to tell of one");
    SetTimer(kPlugTimer, kPlugDelay);
    SetTimer(kTraceTimer, kTracePeriod);
    // Only automatic runs get a time limit; a user may take as long as they like.
    if (options_.autoAnswer)
        SetTimer(kTimeLimitTimer, kTimeLimit);
}

void DemoWindow::OnTimer(int id) {
    switch (id) {
        case kPlugTimer:
            // Killed first, so the controller is plugged in exactly once.
            KillTimer(kPlugTimer);
            Plug();
            return;
        case kTraceTimer:
            // This timer keeps running until PollTrace kills it at the end of an automatic run.
            PollTrace();
            return;
        case kTimeLimitTimer:
            KillTimer(kTimeLimitTimer);
            // The failure is recorded before the window closes with Cancel, so Conclude reports
            // it.
            Fail("time limit of " +
                 std::to_string(
                     std::chrono::duration_cast<std::chrono::seconds>(kTimeLimit).count()) +
                 " s reached before the controller ran the new firmware");
            EndDialog(platform::ui::kIdCancel);
            return;
        default:
            // Any other id belongs to the base window's own timers.
            COstrelDlg::OnTimer(id);
    }
}

void DemoWindow::Plug() {
    // The shot is taken before the attach, so it shows the window still waiting for a controller.
    SaveShot(kPollingShot);
    bus_.Attach(controller_.Device());
    plugged_ = true;
    // This seeds the presence that TraceController compares against on the next poll.
    wasPresent_ = controller_.Present();
    const auto chip = controller_.ReportedChipId();
    const bool boot = controller_.CurrentMode() == emulator::Mode::BootLoader;
    Print(Now(), "virtual controller plugged in: chip id " + Hex(chip) +
                     (boot ? ", in its boot loader" : ", running its application"));
}

void DemoWindow::PollTrace() {
    // Records go first: anything they trigger is printed at its record's time, before the checks
    // at the current time.
    TraceTransfers();
    const platform::Millis now = Now();
    TraceDeviceFound(now);
    TraceController(now);
    if (options_.eeprom) {
        StepEepromDemo();
    } else {
        PressStartUpdate();
        TakeWritingShot();
    }
    CheckFinalState();
    // Only automatic runs end the window themselves, once verified (OK) or failed (Cancel).
    if (!options_.autoAnswer || !(verified_ || failure_))
        return;
    KillTimer(kTraceTimer);
    EndDialog(verified_ ? platform::ui::kIdOk : platform::ui::kIdCancel);
}

// The transfers logged since the last look, with what the window showed in between.
void DemoWindow::TraceTransfers() {
    const std::vector<emulator::TransferRecord> records = controller_.Log().All();
    // Integer division, so a partial last sector does not count.
    const int sectorCount =
        static_cast<int>(static_cast<std::size_t>(Program().UpdateImageSize) / kSectorBytes);
    // recordsSeen_ indexes the whole log, so each record is printed once across polls.
    for (; recordsSeen_ < records.size(); ++recordsSeen_) {
        const emulator::TransferRecord& record = records[recordsSeen_];
        // Checked at each record's time, so "device found" falls in its place among the transfer
        // lines.
        TraceDeviceFound(record.time);
        if (const auto line = trace_.Describe(record, sectorCount))
            Print(record.time, *line);
        // The identity fields are only looked at once the trace has seen a firmware version.
        if (trace_.FirmwareVersion())
            TraceIdentity(record.time);
    }
}

// The program has listed the controller: its device list holds the entries.
void DemoWindow::TraceDeviceFound(platform::Millis at) {
    // Printed once, at the first look where the device list has entries; only entry 0 is
    // described.
    if (deviceFoundShown_ || ComboCount(control_ids::kDeviceList) == 0)
        return;
    deviceFoundShown_ = true;
    const CHidClient& table = DeviceTable();
    Print(at, "device found: " + std::to_string(table.GetRecognizedDevices()) +
                  " interface(s) listed, entry 0 is " + Utf8(table.GetDevice(0)));
    Print(at, "  VID " + Hex(table.GetDeviceVID(0)) + ", PID " + Hex(table.GetDevicePID(0)) +
                  ", chip id " + Hex(table.GetDeviceVer(0)));
}

// The selection step fills the identity fields once the controller has answered.
void DemoWindow::TraceIdentity(platform::Millis at) {
    // Printed once, at the first look where the vendor ID field holds text. PressStartUpdate and
    // StepEepromDemo wait for this flag.
    if (identityShown_ || GetItemText(control_ids::kVendorIdEdit).empty())
        return;
    identityShown_ = true;
    const auto field = [this](int id) { return platform::ToUtf8(GetItemText(id)); };
    Print(at, "identity shown: VID " + field(control_ids::kVendorIdEdit) + ", PID " +
                  field(control_ids::kProductIdEdit) + ", Device Name \"" +
                  field(control_ids::kProductEdit) + "\", Manufacturer \"" +
                  field(control_ids::kManufacturerEdit) + "\"");
}

// The controller leaves the bus at the boot request and at the restart and comes back a little
// later; pulled out, it stays away.
void DemoWindow::TraceController(platform::Millis at) {
    if (!plugged_)
        return;
    const bool present = controller_.Present();
    const int reEnumerations = controller_.ReEnumerations();
    // A changed re-enumeration count marks a departure that should end in a return. A loss of
    // presence without one counts as the controller being gone.
    if (reEnumerations != reEnumerationsSeen_) {
        reEnumerationsSeen_ = reEnumerations;
        returnPending_ = true;
        Print(at, "controller left the bus to re-enumerate");
    } else if (wasPresent_ && !present && !returnPending_) {
        Print(at, "controller gone from the bus");
    }
    wasPresent_ = present;
    // While a return is pending, the first poll with the controller present prints its mode and
    // clears the flag; CheckFinalState waits for this.
    if (!returnPending_ || !present)
        return;
    returnPending_ = false;
    const bool boot = controller_.CurrentMode() == emulator::Mode::BootLoader;
    Print(at, std::string("controller back on the bus running its ") +
                  (boot ? "boot loader" : "application") + ", chip id " +
                  Hex(controller_.ReportedChipId()));
}

// The engineering window waits for "Start Update": the demo shows the window with the controller
// selected, then presses it (with --auto; otherwise the user does).
void DemoWindow::PressStartUpdate() {
    // Runs once, only in engineering mode, and only after the identity is shown. With a DFU image
    // the "更新DFU" button is used instead of "Start Update".
    if (!options_.engineering || startPressed_ || !identityShown_)
        return;
    startPressed_ = true;
    ReadReportForPicture();
    SaveShot(kEngineeringShot);
    const bool dfu = options_.dfuImage.has_value();
    const std::string button = dfu ? "\"更新DFU\"" : "\"Start Update\"";
    if (!options_.autoAnswer) {
        Print(Now(), "engineering mode: press " + button +
                         (dfu ? " to write the boot loader" : " to write the firmware"));
        return;
    }
    Print(Now(), "engineering mode: the demo presses " + button);
    OnCommand(dfu ? control_ids::kDfuUpdateButton : control_ids::kStartUpdateButton,
              platform::ui::Notification::Clicked);
}

// For the picture of the engineering window: "FeatureIn" of report 0x04 fills the report box
// with its dump. Its "Report.bin" goes to the temporary folder, not the user's current one.
void DemoWindow::ReadReportForPicture() {
    // Does nothing unless screenshots are taken. It points the program's current folder at the
    // temporary folder; if that path cannot be found, the error overload leaves it empty.
    if (!options_.screenshotDir)
        return;
    // Row 1 of the FeatureIn list is chosen by its position, not by looking up its text.
    constexpr int kMacroReportEntry = 1;  // "0x04"
    std::error_code error;
    Program().Files.CurrentFolder = std::filesystem::temp_directory_path(error).u16string();
    ComboSelect(control_ids::kFeatureInIdList, kMacroReportEntry);
    OnCommand(control_ids::kFeatureInButton, platform::ui::Notification::Clicked);
    Print(Now(), "engineering mode: the demo reads report 0x04 into the report box");
}

int DemoWindow::ShotsExpected() const {
    // EEPROM runs take their own four shots, whatever the engineering flag says.
    if (options_.eeprom)
        return kEepromShotCount;
    return options_.engineering ? kShotCount + 1 : kShotCount;
}

// The EEPROM demo: once the controller is shown, a burn of a small image, then its verify; the
// controller's EEPROM must hold the image afterwards.
void DemoWindow::StepEepromDemo() {
    // One step per poll: Waiting presses burn and moves to Burning; OnBox moves to Burnt on
    // kBurnDone; here verify is pressed and the phase becomes Verifying; OnBox sets Done on
    // kVerifyDone and checks the EEPROM. A failure stops all further steps.
    if (!identityShown_ || failure_)
        return;
    switch (eepromPhase_) {
        case EepromPhase::Waiting: {
            SaveShot(kEngineeringShot);
            // The process id in the name keeps two demos from sharing one image file.
            eepromImage_ = std::filesystem::temp_directory_path() /
                           ("ostrel-demo-" + std::to_string(::getpid()) + ".Dat");
            const std::vector<uint8_t> file = demo::EepromDemoFile();
            if (!platform::WriteWholeFile(eepromImage_.u16string(), file)) {
                Fail("could not write the demo image " + eepromImage_.string());
                return;
            }
            Print(Now(), "EEPROM demo: the demo presses \"燒錄\" with " + eepromImage_.string() +
                             " (" + std::to_string(kEepromImageBytes) + " bytes from " +
                             Hex(kEepromImageStart) + ")");
            eepromPhase_ = EepromPhase::Burning;
            OnCommand(control_ids::kBurnButton, platform::ui::Notification::Clicked);
            return;
        }
        case EepromPhase::Burning: {
            const platform::ui::ProgressState progress = Progress(control_ids::kProgress);
            // A shot at half way, e.g. upper 40 with position 20. An upper of 0 means the bar has
            // not been set up yet.
            if (!burningShotTaken_ && progress.upper > 0 &&
                progress.position * 2 >= progress.upper) {
                burningShotTaken_ = true;
                SaveShot(kBurningShot);
            }
            return;
        }
        case EepromPhase::Burnt:
            Print(Now(), "EEPROM demo: the demo presses \"驗證\" with the same image");
            eepromPhase_ = EepromPhase::Verifying;
            OnCommand(control_ids::kVerifyButton, platform::ui::Notification::Clicked);
            return;
        case EepromPhase::Verifying:
        case EepromPhase::Done:
            return;
    }
}

void DemoWindow::CheckEepromImage() {
    const std::vector<uint8_t> eeprom = controller_.Eeprom();
    // A controller EEPROM too short to hold the image counts as a difference at the first missing
    // address.
    for (int i = 0; i < kEepromImageBytes; ++i) {
        const auto address = static_cast<std::size_t>(kEepromImageStart + i);
        if (address >= eeprom.size() || eeprom[address] != EepromImageByte(i)) {
            Fail("the controller's EEPROM differs from the image at " + Hex(address));
            return;
        }
    }
    Print(Now(), "the controller's EEPROM holds the image: " + std::to_string(kEepromImageBytes) +
                     " bytes compared");
    // A correct EEPROM still fails the run when any expected screenshot was not saved.
    if (options_.screenshotDir && shotsSaved_ != ShotsExpected()) {
        Fail("only " + std::to_string(shotsSaved_) + " of " + std::to_string(ShotsExpected()) +
             " screenshots were saved");
        return;
    }
    verified_ = true;
}

std::optional<std::optional<std::u16string>> DemoWindow::OnFileDialog(
    const platform::ui::FileDialogRequest& request) {
    // A DFU image takes precedence. Nothing is answered when no image is set, or in an EEPROM run
    // before its image exists.
    if (options_.dfuImage) {
        Print(Now(), "file dialog (" + platform::ToUtf8(request.filter) +
                         "): " + options_.dfuImage->string());
        return std::optional<std::u16string>(options_.dfuImage->u16string());
    }
    if (!options_.eeprom || eepromImage_.empty())
        return std::nullopt;
    Print(Now(),
          "file dialog (" + platform::ToUtf8(request.filter) + "): " + eepromImage_.string());
    return std::optional<std::u16string>(eepromImage_.u16string());
}

// Half of the sectors confirmed: the middle of the update.
void DemoWindow::TakeWritingShot() {
    if (writingShotTaken_)
        return;
    const platform::ui::ProgressState progress = Progress(control_ids::kProgress);
    // The same half-way rule as the burning shot: nothing happens before the bar has an upper
    // bound.
    if (progress.upper <= 0 || progress.position * 2 < progress.upper)
        return;
    writingShotTaken_ = true;
    SaveShot(kWritingShot);
}

// After "Finished!": the controller must come back running its application from the new image.
void DemoWindow::CheckFinalState() {
    // Waits until "Finished!" has been shown, no verdict has been reached, and any pending return
    // has happened; then the controller must be present and running its application.
    if (!finishedShown_ || verified_ || failure_ || returnPending_)
        return;
    if (!controller_.Present())
        return;
    if (controller_.CurrentMode() != emulator::Mode::Application) {
        Fail("the controller restarted into its boot loader: the image did not pass its check");
        return;
    }
    if (options_.dfuImage)
        VerifyBootLoaderArea();
    else
        VerifyFlash();
}

// After "更新DFU": the boot-loader area holds the chosen image and 0xFF after it, and the
// application image is untouched.
void DemoWindow::VerifyBootLoaderArea() {
    const emulator::FlashState flash = controller_.Flash();
    // At most the area's size is read. The expected area is the file followed by 0xFF, so a
    // 4096-byte area with a 3000-byte file needs 1096 bytes of 0xFF after it.
    const auto file =
        platform::ReadWholeFile(options_.dfuImage->u16string(), flash.bootLoaderArea.size());
    if (!file) {
        Fail("could not read back " + options_.dfuImage->string());
        return;
    }
    std::vector<uint8_t> expected(flash.bootLoaderArea.size(), kErasedByte);
    std::copy(file->begin(), file->end(), expected.begin());
    if (const auto at = FirstDifference(flash.bootLoaderArea, expected)) {
        Fail("the boot-loader area differs from the image at offset " + Hex(*at));
        return;
    }
    // The application image must still pass its check after the boot loader changed.
    if (!flash.check.Runnable()) {
        Fail("the controller's application image no longer passes its check");
        return;
    }
    Print(Now(), "boot-loader area holds the image: " + std::to_string(file->size()) +
                     " bytes and 0xff fill (" + std::to_string(expected.size()) +
                     " bytes compared); the application still passes its check");
    if (options_.screenshotDir && shotsSaved_ != ShotsExpected()) {
        Fail("only " + std::to_string(shotsSaved_) + " of " + std::to_string(ShotsExpected()) +
             " screenshots were saved");
        return;
    }
    verified_ = true;
}

bool DemoWindow::InteractiveEngineering() const {
    // The user drives the window: no automatic answers, EEPROM run or DFU image.
    return options_.engineering && !options_.autoAnswer && !options_.eeprom && !options_.dfuImage;
}

bool DemoWindow::AcceptRunningController(const std::string& what) {
    // Only a present controller in application mode whose image passes its check is accepted. Then
    // verdict_ becomes the line that Conclude reports.
    if (!controller_.Present() || controller_.CurrentMode() != emulator::Mode::Application ||
        !controller_.Flash().check.Runnable())
        return false;
    Print(Now(), what);
    verdict_ = kRunningVerdict;
    verified_ = true;
    return true;
}

void DemoWindow::JudgeEndState() {
    if (!InteractiveEngineering() || failure_)
        return;
    const bool wasVerified = verified_;
    const std::string earlierVerdict = verdict_;
    // Cleared before judging, so only the end state decides: a reason from the judge fails the run
    // even if it was verified earlier.
    verified_ = false;
    verdict_.clear();
    if (const auto reason = session_.Judge(EndStateOf(controller_))) {
        // Whatever was verified before, the controller was left wrong.
        Fail(*reason);
        return;
    }
    Print(Now(), "window closed: the controller runs its application (chip id " +
                     Hex(controller_.ReportedChipId()) + "), its image check passes");
    verified_ = true;
    // A run verified before keeps its own line (none: the carried firmware's).
    verdict_ = wasVerified ? earlierVerdict : std::string(kRunningVerdict);
}

DemoOutcome DemoWindow::Conclude() {
    // The interactive end state is judged first, so a wrong end state overrides an earlier
    // success.
    JudgeEndState();
    // A verdict set by AcceptRunningController or JudgeEndState takes precedence over the
    // run-specific line.
    if (verified_ && !verdict_.empty())
        return {true, verdict_};
    if (verified_) {
        return {true, options_.eeprom
                          ? "demo finished: the controller's EEPROM holds the burnt image"
                      : options_.dfuImage
                          ? "demo finished: the controller's boot-loader area holds the image"
                          : "demo finished: the controller runs the firmware that the program "
                            "carries"};
    }
    return {false,
            "demo FAILED: " + Failure().value_or("the window was closed before the update ended")};
}

void DemoWindow::VerifyFlash() {
    const emulator::FlashState flash = controller_.Flash();
    const std::span<const uint8_t> firmware = firmware::EmbeddedFirmware();
    // The flash must hold the carried firmware laid out over kImageAreaBytes by
    // ExpectedFlashImage.
    const std::vector<uint8_t> expected = ExpectedFlashImage(firmware, kImageAreaBytes);
    // carried is true when the flash matches the carried image byte for byte.
    const bool carried = !FirstDifference(flash.image, expected);
    // The user may have run another update than the carried firmware ("更新DFU" changes the boot
    // loader, not the application): the controller must still run an application that passes.
    if (!carried && InteractiveEngineering() &&
        AcceptRunningController("the update is done: the controller runs its application again, "
                                "its image check passes"))
        return;
    if (const auto at = FirstDifference(flash.image, expected)) {
        // When the images differ only in length, the difference lies past the end of one of them,
        // so the sizes are reported instead of bytes.
        const bool inRange = *at < flash.image.size() && *at < expected.size();
        Fail("the flash differs from the expected image at offset " + Hex(*at) +
             (inRange ? ": holds " + Hex(flash.image[*at]) + ", expected " + Hex(expected[*at])
                      : ": the flash holds " + std::to_string(flash.image.size()) + " bytes"));
        return;
    }
    if (!flash.check.Runnable()) {
        Fail("the controller's image check did not pass");
        return;
    }
    // The checksum's offset counts back from the end of the image area by kChecksumFromEnd.
    const std::size_t checksumAt = kImageAreaBytes - kChecksumFromEnd;
    Print(Now(), "flash holds the expected image: " + std::to_string(firmware.size()) +
                     " firmware bytes, " + Hex(kImageFill) + " fill, checksum " +
                     Hex(expected[checksumAt]) + " at " + Hex(checksumAt) + " (" +
                     std::to_string(expected.size()) + " bytes compared)");
    Print(Now(), "controller runs its application again: image check passed, chip id " +
                     Hex(controller_.ReportedChipId()));
    // As elsewhere, missing screenshots fail an otherwise correct run.
    if (options_.screenshotDir && shotsSaved_ != ShotsExpected()) {
        Fail("only " + std::to_string(shotsSaved_) + " of " + std::to_string(ShotsExpected()) +
             " screenshots were saved");
        return;
    }
    verified_ = true;
    // An interactive run stays open; the user closes it, and JudgeEndState judges again.
    if (!options_.autoAnswer)
        Print(Now(), "the update is done: close the box with OK, then the window with Exit");
}

std::optional<platform::BoxResult> DemoWindow::OnBox(const platform::BoxRequest& request) {
    // Pending records are printed first, so the box appears after the transfers that led to it.
    TraceTransfers();  // what led to the box comes first
    session_.OnBox(request.text);
    Print(Now(), "message box \"" + platform::ToUtf8(request.caption) + "\" (" +
                     IconName(request.icon) + "): " + platform::ToUtf8(request.text));
    // With --auto no one but the program makes boxes appear, so an error ends the demo. A user
    // may cause one (e.g. "FW Ver." while the boot loader runs); the end state decides then.
    if (request.icon == platform::BoxIcon::Error) {
        const std::string reported =
            "the program reported an error: " + platform::ToUtf8(request.text);
        // In interactive runs only the latest error box is kept, and it counts only when no Fail
        // was recorded.
        if (options_.autoAnswer)
            Fail(reported);
        else
            lastError_ = reported;
    }
    if (options_.eeprom && request.text == eeprom::kBurnDone) {
        eepromPhase_ = EepromPhase::Burnt;
    }
    if (options_.eeprom && request.text == eeprom::kVerifyDone) {
        eepromPhase_ = EepromPhase::Done;
        SaveShot(kVerifiedShot);
        CheckEepromImage();
    }
    if (request.text == kFinishedText) {
        finishedShown_ = true;
        SaveShot(kFinishedShot);
    }
    // Interactive runs return no answer, so the user answers the box.
    if (!options_.autoAnswer)
        return std::nullopt;
    // The engineering window's question before "Start Update" is the demo's own doing.
    const bool startQuestion =
        options_.engineering && request.buttons == platform::BoxButtons::YesNo;
    // In engineering mode every Yes/No box is answered Yes; all others get AutomaticAnswer.
    const platform::BoxResult answer =
        startQuestion ? platform::BoxResult::Yes : AutomaticAnswer(request.buttons);
    Print(Now(), std::string("  answered ") + AnswerName(answer));
    return answer;
}

std::optional<std::string> DemoWindow::Failure() const {
    // A recorded Fail wins over the last error box.
    return failure_ ? failure_ : lastError_;
}

void DemoWindow::SaveShot(const char* name) {
    if (!options_.screenshotDir)
        return;
    // The log pane shows what crossed the bus up to the picture, not up to its last refresh.
    if (Log())
        Log()->Refresh();
    const std::filesystem::path path = *options_.screenshotDir / name;
    if (!platform::ui::qt::QtBackend::SaveWindowImage(Host(), path.string())) {
        Fail("could not save the screenshot " + path.string());
        return;
    }
    // Only saved shots count, and their number is compared with ShotsExpected in the final checks.
    ++shotsSaved_;
    Print(Now(), "screenshot saved: " + path.string());
}

void DemoWindow::Fail(const std::string& reason) {
    // The first reason sticks; later calls neither replace nor print theirs.
    if (failure_)
        return;
    failure_ = reason;
    Print(Now(), "FAILURE: " + reason);
}

}  // namespace demo
