/*
 * Runs four button handlers that read or write one sensor register through ConsoleChannel over
 * context_.tovik, with the address and data held as text in two dialog boxes. The plain buttons
 * parse the address box with TypedAddress. The "next" buttons call StepToNextAddress, which writes
 * the advanced address back before the register is touched. Read puts the value into the data box
 * as hexadecimal. Write parses the data box, sends the value, rewrites the data box in Hex form
 * and reports the write on the result line.
 */
#include "console/sensor_registers.h"

#include <string>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "console/box_values.h"
#include "console/console_channel.h"
#include "platform/text.h"

namespace console {
namespace {

namespace ids = control_ids;
using platform::ui::Notification;

// This is the length of the "0x" that Hex puts in front, removed when a read error names a stepped
// address.
constexpr std::size_t kHexPrefixLength = 2;

std::u16string Hex(int value) {
    return platform::HexText(static_cast<uint32_t>(value));
}

}  // namespace

SensorRegisters::SensorRegisters(MainWindowContext& context) : context_(context) {}

void SensorRegisters::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable&) {
    using platform::ui::ReachesDevice;
    commands.Add(
        ids::kSensorReadButton, Notification::Clicked, [this] { OnSensorRead(); }, ReachesDevice());
    commands.Add(
        ids::kSensorReadNextButton, Notification::Clicked, [this] { OnSensorReadNext(); },
        ReachesDevice());
    commands.Add(
        ids::kSensorWriteButton, Notification::Clicked, [this] { OnSensorWrite(); },
        ReachesDevice());
    commands.Add(
        ids::kSensorWriteNextButton, Notification::Clicked, [this] { OnSensorWriteNext(); },
        ReachesDevice());
}

std::optional<int> SensorRegisters::TypedAddress() {
    auto& dialog = context_.dialog;
    const std::optional<int> address =
        SensorAddressFromText(dialog.GetItemText(ids::kSensorAddressEdit));
    if (!address) {
        // The message quotes only the first kSensorBoxUnits characters of the box, while parsing
        // uses its whole text.
        ShowError(dialog, kSensorAddressError,
                  dialog.GetItemText(ids::kSensorAddressEdit, kSensorBoxUnits));
    }
    return address;
}

std::optional<int> SensorRegisters::StepToNextAddress() {
    auto& dialog = context_.dialog;
    const std::u16string text = dialog.GetItemText(ids::kSensorAddressEdit, kSensorBoxUnits);
    const std::optional<int> address =
        NextSensorAddressFromText(dialog.GetItemText(ids::kSensorAddressEdit));
    if (!address) {
        ShowError(dialog, kSensorAddressError, text);
        return std::nullopt;
    }
    // Writing the address back makes repeated presses walk upward one register at a time from
    // whatever the box holds.
    dialog.SetItemText(ids::kSensorAddressEdit, Hex(*address));
    return address;
}

void SensorRegisters::Read(int address, std::u16string_view shownAddress) {
    int value = 0;
    // On failure the data box keeps its old text, so an earlier value stays visible beside the
    // error.
    if (!ConsoleChannel(context_.tovik).ReadSensorRegister(address, value)) {
        ShowError(context_.dialog, kSensorReadError, shownAddress);
        return;
    }
    context_.dialog.SetItemText(ids::kSensorDataEdit, Hex(value));
}

namespace {
// The result line after a write: the register, then its new value.
constexpr std::u16string_view kSensorWritten = u"已寫入感測器暫存器 ";
}  // namespace

void SensorRegisters::Write(int address) {
    auto& dialog = context_.dialog;
    const std::u16string data = dialog.GetItemText(ids::kSensorDataEdit, kSensorBoxUnits);
    const std::optional<int> value = SensorValueFromText(dialog.GetItemText(ids::kSensorDataEdit));
    if (!value) {
        ShowError(dialog, kSensorDataError, data);
        return;
    }
    if (!ConsoleChannel(context_.tovik).WriteSensorRegister(address, *value)) {
        ShowError(dialog, kSensorWriteError, data);
        return;
    }
    // The data box is rewritten with the parsed value in Hex form only after the device accepted
    // the write.
    dialog.SetItemText(ids::kSensorDataEdit, Hex(*value));
    // What was written where, on the engineering window's result line.
    dialog.SetItemText(ids::kRunStateText,
                       std::u16string(kSensorWritten) + Hex(address) + u": " + Hex(*value));
}

void SensorRegisters::OnSensorRead() {
    // The typed text is read before TypedAddress so that a read error can quote it.
    const std::u16string typed =
        context_.dialog.GetItemText(ids::kSensorAddressEdit, kSensorBoxUnits);
    if (const std::optional<int> address = TypedAddress())
        Read(*address, typed);
}

void SensorRegisters::OnSensorReadNext() {
    if (const std::optional<int> address = StepToNextAddress())
        Read(*address, Hex(*address).substr(kHexPrefixLength));
}

void SensorRegisters::OnSensorWrite() {
    if (const std::optional<int> address = TypedAddress())
        Write(*address);
}

void SensorRegisters::OnSensorWriteNext() {
    // The new address stays in the box even when the data turns out to be wrong.
    if (const std::optional<int> address = StepToNextAddress())
        Write(*address);
}

}  // namespace console
