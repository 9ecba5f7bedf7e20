#include "eeprom_tools/usb_identity.h"

#include <algorithm>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "app_support/timer_ids.h"
#include "eeprom/eeprom_constants.h"
#include "eeprom_tools/run_messages.h"
#include "eeprom_tools/signature_question.h"
#include "platform/bytes.h"
#include "protocol/chip_models.h"

namespace eeprom {
namespace {

namespace ids = control_ids;

constexpr std::size_t kIdEntry = 0;
constexpr std::size_t kManufacturerEntry = 4;
constexpr std::size_t kProductCountEntry = 52;
constexpr std::size_t kProductEntry = 53;
// Entries up to this one are written even when they hold the filler.
constexpr std::size_t kLastAlwaysWritten = 4;
// A zero byte would end the string. The filler byte marks an entry with nothing to write, so the
// step would skip a character of that value and leave the old byte in its place.
constexpr char16_t kFirstByteChar = 0x0001;
constexpr char16_t kLastByteChar = static_cast<char16_t>(kUsbInfoFiller - 1);

// The identity boxes as the window's labels name them.
constexpr std::u16string_view kVendorIdField = u"VID";
constexpr std::u16string_view kProductIdField = u"PID";
constexpr std::u16string_view kProductField = u"Device Name";
constexpr std::u16string_view kManufacturerField = u"Manufacturer";

// Asked first in the engineering mode.
constexpr std::u16string_view kWriteUsbQuestion =
    u"寫入USB: 將所示的 VID, PID, 製造商及產品名稱寫入所選控制器 EEPROM "
    u"的 USB 資訊區 (位址 26 至 127).";
// What closing the window while the identity is written leaves behind.
constexpr std::u16string_view kUsbStopQuestion =
    u"正在將 USB 資訊寫入控制器的 EEPROM (寫入USB). 若現在關閉視窗, EEPROM 中的 VID, PID 或"
    u"名稱可能一半舊一半新, 控制器可能再也無法以任一組被找到.";

using platform::HighByte;
using platform::LowByte;

// The bytes of a string before its first zero: its length and characters (nothing when empty).
std::span<const uint8_t> UsedBytes(const ByteString& string) {
    const auto end = std::find(string.begin(), string.end(), uint8_t{0});
    return {string.begin(), end};
}

}  // namespace

bool ToByteString(std::u16string_view text, ByteString& buffer) {
    buffer.fill(0);
    if (text.size() > kMaxIdentityChars)
        return false;
    const bool oneByteEach = std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c >= kFirstByteChar && c <= kLastByteChar;
    });
    if (!oneByteEach)
        return false;
    buffer[0] = static_cast<uint8_t>(text.size());
    std::transform(text.begin(), text.end(), buffer.begin() + 1,
                   [](char16_t c) { return static_cast<uint8_t>(c); });
    return true;
}

UsbInfo MakeUsbInfoTable(uint16_t chipId, uint16_t vendorId, uint16_t productId,
                         const ByteString& manufacturer, const ByteString& product) {
    UsbInfo table;
    table.fill(kUsbInfoFiller);
    const bool vendorFirst = protocol::IdentityVendorFirst(chipId);
    const uint16_t first = vendorFirst ? vendorId : productId;
    const uint16_t second = vendorFirst ? productId : vendorId;
    table[kIdEntry] = LowByte(first);
    table[kIdEntry + 1] = HighByte(first);
    table[kIdEntry + 2] = LowByte(second);
    table[kIdEntry + 3] = HighByte(second);

    // Manufacturer: its length (0 when empty) and characters.
    table[kManufacturerEntry] = 0;
    const auto manufacturerBytes = UsedBytes(manufacturer);
    std::copy(manufacturerBytes.begin(), manufacturerBytes.end(),
              table.begin() + kManufacturerEntry);

    // Product: the count of the bytes that follow, then its length and characters.
    const auto productBytes = UsedBytes(product);
    table[kProductCountEntry] = static_cast<int32_t>(productBytes.size());
    std::copy(productBytes.begin(), productBytes.end(), table.begin() + kProductEntry);
    return table;
}

UsbIdentityWriter::UsbIdentityWriter(MainWindowContext& context) : context_(context) {
    usbInfoTable_.fill(kUsbInfoFiller);
}

void UsbIdentityWriter::Register(platform::ui::CommandTable& commands,
                                 platform::ui::TimerTable& timers) {
    commands.Add(
        ids::kWriteUsbButton, platform::ui::Notification::Clicked, [this] { OnWriteUsbInfo(); },
        platform::ui::ReachesDeviceAsking(kWriteUsbQuestion));
    timers.Add(timer_ids::kUsbInfoStep, [this] { UsbInfoStep(); },
               {.run = true, .stopQuestion = [] { return std::u16string(kUsbStopQuestion); }});
}

void UsbIdentityWriter::OnWriteUsbInfo() {
    auto& dialog = context_.dialog;
    const ParsedNumber vendorId =
        ParseNumberText(dialog.GetItemText(ids::kVendorIdEdit, kBoxUnits));
    const ParsedNumber productId =
        ParseNumberText(dialog.GetItemText(ids::kProductIdEdit, kBoxUnits));
    ByteString manufacturer{};
    ByteString product{};
    const bool manufacturerOk =
        ToByteString(dialog.GetItemText(ids::kManufacturerEdit, kBoxUnits), manufacturer);
    const bool productOk = ToByteString(dialog.GetItemText(ids::kProductEdit, kBoxUnits), product);
    if (const auto error = InputError(vendorId.ok, productId.ok, manufacturerOk, productOk)) {
        ShowError(dialog, *error);
        return;
    }
    // Only the low 16 bits of the ids are used.
    // A device whose EEPROM signature did not match is written only when the user says so.
    if (!SignatureAllowsWrite(context_))
        return;
    usbInfoTable_ = MakeUsbInfoTable(context_.tovik.Chip(), static_cast<uint16_t>(vendorId.value),
                                     static_cast<uint16_t>(productId.value), manufacturer, product);
    usbInfoIndex_ = 0;
    dialog.ProgressSetRange(ids::kProgress, 0, static_cast<int>(kUsbInfoEntries));
    dialog.ProgressSetPosition(ids::kProgress, 0);

    if (!context_.eeprom.WriteCachedByte(kUsbInfoFirstAddress, usbInfoTable_[0])) {
        usbInfoIndex_ = kUsbInfoEntries;
        ShowError(dialog, kBurnStartError);
        return;
    }
    usbInfoIndex_ = 1;
    dialog.SetTimer(timer_ids::kUsbInfoStep, kStepPeriod);
}

void UsbIdentityWriter::UsbInfoStep() {
    auto& dialog = context_.dialog;
    dialog.KillTimer(timer_ids::kUsbInfoStep);
    if (usbInfoIndex_ >= kUsbInfoEntries)
        return;
    while (usbInfoIndex_ < kUsbInfoEntries && usbInfoIndex_ > kLastAlwaysWritten &&
           usbInfoTable_[usbInfoIndex_] == kUsbInfoFiller) {
        ++usbInfoIndex_;
    }
    if (usbInfoIndex_ == kUsbInfoEntries) {
        Finish();
        return;
    }
    const int address = kUsbInfoFirstAddress + static_cast<int>(usbInfoIndex_);
    if (!context_.eeprom.WriteCachedByte(address, usbInfoTable_[usbInfoIndex_])) {
        usbInfoIndex_ = kUsbInfoEntries;
        ShowError(dialog, kUsbInfoWriteError);
        return;
    }
    ++usbInfoIndex_;
    dialog.ProgressSetPosition(ids::kProgress, static_cast<int>(usbInfoIndex_));
    if (usbInfoIndex_ == kUsbInfoEntries) {
        Finish();
        return;
    }
    dialog.SetTimer(timer_ids::kUsbInfoStep, kStepPeriod);
}

std::optional<std::u16string> UsbIdentityWriter::InputError(bool vendorOk, bool productIdOk,
                                                            bool manufacturerOk,
                                                            bool productOk) const {
    // The fields in the window's order, each named as its label names it.
    const struct {
        bool ok;
        std::u16string_view field;
        std::u16string_view takes;
    } fields[] = {
        {vendorOk, kVendorIdField, kUsbIdTakes},
        {productIdOk, kProductIdField, kUsbIdTakes},
        {productOk, kProductField, kUsbStringTakes},
        {manufacturerOk, kManufacturerField, kUsbStringTakes},
    };
    for (const auto& field : fields) {
        if (field.ok)
            continue;
        std::u16string text(kUsbInfoInputError);
        text += u' ';
        text += field.field;
        text += field.takes;
        return text;
    }
    return std::nullopt;
}

void UsbIdentityWriter::Finish() {
    // The bar ends at its end, also when the filler after the last byte was skipped.
    context_.dialog.ProgressSetPosition(ids::kProgress, static_cast<int>(kUsbInfoEntries));
    ShowInformation(context_.dialog, kUsbInfoDone);
}

}  // namespace eeprom
