/*
 * Reads and writes single EEPROM bytes from the memory-editor buttons, with the address box and
 * the data box as its only state. Each handler parses a box through ReadBox, checks the address
 * against the wire limit and the selected chip's EEPROM size with AcceptableAddress, and only then
 * calls the protocol object's byte read or write. The two "next" buttons share StepToNextAddress,
 * which moves the box's address on by one and writes it back before the device is touched. A write
 * that goes through is also dropped from the EEPROM cache and echoed on the run state line.
 */
#include "eeprom_tools/memory_editor.h"

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "eeprom/eeprom_constants.h"
#include "platform/text.h"

namespace eeprom {
namespace {

// The device takes the low 8 bits of the value written.
constexpr int64_t kDeviceTakesLowByte = 0xFF;

namespace ids = control_ids;
using platform::ui::Notification;

// The box range and AcceptableAddress share this limit, so a number the box takes can still be
// refused later only for the chip's size or, after stepping, for the added one.
constexpr int64_t kLastWireAddress = protocol::kEepromAddressBits;
// The numbers the boxes take: an address that reaches the device, and one byte.
constexpr NumberRange kAddressBoxRange{0, kLastWireAddress};
constexpr NumberRange kDataBoxRange{0, protocol::kByteMask};

}  // namespace

MemoryEditor::MemoryEditor(MainWindowContext& context, int dataBox)
    : context_(context), dataBox_(dataBox) {}

// The timer table is unused: every action here runs once per click, and each button is registered
// with ReachesDevice().
void MemoryEditor::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable&) {
    using platform::ui::ReachesDevice;
    commands.Add(
        ids::kMemoryReadNextButton, Notification::Clicked, [this] { OnReadNextByte(); },
        ReachesDevice());
    commands.Add(
        ids::kMemoryWriteButton, Notification::Clicked, [this] { OnWriteByte(); }, ReachesDevice());
    commands.Add(
        ids::kMemoryWriteNextButton, Notification::Clicked, [this] { OnWriteNextByte(); },
        ReachesDevice());
}

bool MemoryEditor::AcceptableAddress(int64_t address, int eepromSize) {
    // Only 16 address bits reach the device: anything outside would name another byte.
    if (address < 0 || address > kLastWireAddress)
        return false;
    // The direct mark is masked off before the size test. With an EEPROM of 4096 bytes, the mark
    // plus 0x10 is taken as 0x10, while 0x1000 without the mark is refused.
    return (address & ~static_cast<int64_t>(protocol::kEepromDirectMark)) < eepromSize;
}

CheckedNumber MemoryEditor::ReadBox(int id, NumberRange range) const {
    return ParseBoxNumber(context_.dialog.GetItemText(id), kBoxUnits, range);
}

void MemoryEditor::AddressError(std::u16string_view boxText) {
    ShowError(context_.dialog, kAddressError, boxText);
}

std::optional<int> MemoryEditor::StepToNextAddress() {
    auto& dialog = context_.dialog;
    // The raw text is kept to decide the empty case and to quote the box in the error message.
    const std::u16string text = dialog.GetItemText(ids::kMemoryAddressEdit, kBoxUnits);
    int64_t address = 0;
    if (!text.empty()) {
        const CheckedNumber number = ReadBox(ids::kMemoryAddressEdit, kAddressBoxRange);
        if (!number.ok()) {
            AddressError(text);
            return std::nullopt;
        }
        // The step is applied after the range check, so a box holding the last wire address yields
        // one past it, which AcceptableAddress then refuses.
        address = number.value + 1;
    }
    // An empty box starts at 0. A box at the chip's last byte is refused here and left unchanged,
    // so the editor never wraps to 0.
    if (!AcceptableAddress(address, context_.tovik.EepromByteCount())) {
        AddressError(text);
        return std::nullopt;
    }
    // The box is updated before the read or write, so a failed device access still leaves the
    // editor on the new address.
    dialog.SetItemText(ids::kMemoryAddressEdit, platform::HexText(static_cast<uint32_t>(address)));
    return static_cast<int>(address);
}

void MemoryEditor::OnReadNextByte() {
    const std::optional<int> address = StepToNextAddress();
    if (!address)
        return;
    int value = 0;
    // On a failed read the data box keeps its old text and the message quotes the address in hex
    // digits.
    if (!context_.eeprom.ReadEepromByte(*address, value)) {
        const std::u16string digits = platform::HexDigits(static_cast<uint32_t>(*address));
        ShowError(context_.dialog, kByteReadError, digits);
        return;
    }
    context_.dialog.SetItemText(dataBox_, platform::HexText(static_cast<uint32_t>(value)));
}

void MemoryEditor::OnWriteByte() {
    const std::u16string text = context_.dialog.GetItemText(ids::kMemoryAddressEdit, kBoxUnits);
    const CheckedNumber number = ReadBox(ids::kMemoryAddressEdit, kAddressBoxRange);
    // Unlike the "next" buttons, an empty or unparsable box is an error here rather than address
    // 0.
    if (!number.ok() || !AcceptableAddress(number.value, context_.tovik.EepromByteCount())) {
        AddressError(text);
        return;
    }
    WriteDataAt(static_cast<int>(number.value));
}

void MemoryEditor::OnWriteNextByte() {
    // The new address stays in the box even when the write fails, so the next press moves on.
    if (const std::optional<int> address = StepToNextAddress())
        WriteDataAt(*address);
}

void MemoryEditor::WriteDataAt(int address) {
    auto& dialog = context_.dialog;
    const std::u16string data = dialog.GetItemText(dataBox_, kBoxUnits);
    // The byte is checked against 0 to kByteMask before any write, so a bad data box never reaches
    // the device.
    const CheckedNumber value = ReadBox(dataBox_, kDataBoxRange);
    if (!value.ok()) {
        ShowError(dialog, kDataError, data);
        return;
    }
    if (!context_.eeprom.WriteEepromByte(address, static_cast<int>(value.value))) {
        ShowError(dialog, kByteWriteError, data);
        return;
    }
    // The byte went past the cache: a later burn must write it again.
    context_.eeprom.ForgetEepromByte(address);
    // What was written where, on the engineering window's result line.
    dialog.SetItemText(
        ids::kRunStateText,
        std::u16string(kByteWritten) + platform::HexText(static_cast<uint32_t>(address)) + u": " +
            platform::HexText(static_cast<uint32_t>(value.value & kDeviceTakesLowByte)));
}

}  // namespace eeprom
