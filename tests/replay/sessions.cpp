/*
 * Replays fixed actions of the engineering window on the headless backend, each session starting
 * only after WaitForIdentity sees the vendor ID edit filled in. BurnAndVerify queues the backend's
 * file and box answers before each click, then runs the window until the expected completion box
 * has been shown. ConsoleSession instead clicks through its commands with a one-second settle
 * after each and checks no outcome. Every wait also ends when the stop callback returns true.
 */
#include "tests/replay/sessions.h"

#include <algorithm>
#include <chrono>

#include "app_support/control_ids.h"
#include "eeprom_tools/run_messages.h"

namespace replay_sessions {
namespace {

using namespace std::chrono_literals;
namespace ids = control_ids;

constexpr platform::Millis kLongestWait = 10min;
constexpr platform::Millis kSettle = 1s;
// Item index handed to ChooseComboItem for the command list.
constexpr int kObservationCommand = 24;  // "顯示觀測點資料"

bool BoxShown(const HeadlessBackend& backend, std::u16string_view text) {
    const auto boxes = backend.Boxes();
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const auto& box) { return box.request.text == text; });
}

}  // namespace

bool WaitForIdentity(HeadlessWindow& window, const Stop& stop) {
    return window.RunUntil([&] { return stop() || !window.GetText(ids::kVendorIdEdit).empty(); },
                           kLongestWait);
}

void BurnAndVerify(HeadlessWindow& window, HeadlessBackend& backend, const std::u16string& datFile,
                   const Stop& stop) {
    // The wait's predicate is also met by stop(), so a true result alone does not prove the
    // identity appeared.
    if (!WaitForIdentity(window, stop) || stop())
        return;
    backend.QueueFileAnswer(datFile);
    // Queued before the click because the burn handler asks its question while the click runs.
    backend.QueueBoxAnswer(platform::BoxResult::Yes);  // the question before the burn
    window.Click(ids::kBurnButton);
    window.RunUntil([&] { return stop() || BoxShown(backend, eeprom::kBurnDone); }, kLongestWait);
    // Without this check a stopped replay would still start the verify.
    if (stop())
        return;
    // The verify opens its own file dialog and needs a fresh answer.
    backend.QueueFileAnswer(datFile);
    window.Click(ids::kVerifyButton);
    window.RunUntil([&] { return stop() || BoxShown(backend, eeprom::kVerifyDone); }, kLongestWait);
}

void ConsoleSession(HeadlessWindow& window, const Stop& stop) {
    if (!WaitForIdentity(window, stop) || stop())
        return;
    window.ChooseComboItem(ids::kCommandList, kObservationCommand);
    window.Click(ids::kMouseCommandButton);
    // A fixed settle time: nothing here checks what each command produced.
    window.RunFor(kSettle);
    window.TypeText(ids::kSensorAddressEdit, u"0x10");
    window.Click(ids::kSensorReadButton);
    window.RunFor(kSettle);
    window.Click(ids::kSensorReadNextButton);
    window.RunFor(kSettle);
    window.Click(ids::kFirmwareVersionButton);
    window.RunFor(kSettle);
}

}  // namespace replay_sessions
