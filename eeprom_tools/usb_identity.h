// "寫入USB": writes the USB identity that the window shows (vendor id, product id, manufacturer
// and product strings) into the EEPROM area from address 26 to 127, one byte per tick of timer
// 4104, through the EEPROM cache, so that bytes the device already holds are not sent again. A
// controller whose EEPROM signature did not match is written only after a question
// (eeprom_tools/signature_question.h).
//
// Layout of the area (entry i of UsbInfoTable is the byte for address 26 + i):
//   0-3     the ids, low byte first: vendor then product from chip 0x2600 on, product then
//           vendor below it
//   4-51    manufacturer: its length L (0 to 47), then its L characters, one byte each
//   52-101  product: the number of bytes that follow (L + 1, or 0 when empty), then its length
//           L, then its L characters
//   the rest 255, which marks an entry with nothing to write (entries 0 to 4 are always written)
// A character becomes one byte, so only U+0001 to U+00FE can be written; a string with any other
// character is refused (U+00FF would be the filler, skipped, and the old byte would stay).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_support/program_state.h"
#include "platform/clock.h"

namespace eeprom {

inline constexpr std::u16string_view kUsbInfoInputError = u"USB資訊輸入錯誤!";
// What follows kUsbInfoInputError: the field (as the window labels it) and what it takes.
inline constexpr std::u16string_view kUsbIdTakes = u": 須為數字 (十進位, 或 0x 開頭的十六進位)";
inline constexpr std::u16string_view kUsbStringTakes =
    u": 最多 47 個字元, 每個字元須在 0x01 至 0xfe 之間";
inline constexpr std::u16string_view kUsbInfoWriteError = u"USB VID/PID 寫入錯誤!";
inline constexpr std::u16string_view kUsbInfoDone = u"USB 資訊寫入 OK!";

inline constexpr int kUsbInfoFirstAddress = 26;
inline constexpr std::size_t kUsbInfoEntries = 102;
inline constexpr int32_t kUsbInfoFiller = 255;
// A string of the identity: byte 0 its length, bytes 1 to L its characters, zeros after them.
inline constexpr std::size_t kByteStringSize = 128;
// The longest string that fits its block.
inline constexpr std::size_t kMaxIdentityChars = 47;

using UsbInfo = std::array<int32_t, kUsbInfoEntries>;
using ByteString = std::array<uint8_t, kByteStringSize>;

// Fills the buffer with zeros, then the text's length and its characters, one byte each. False
// (buffer all zeros) for a text of more than 47 characters or with a character outside U+0001 to
// U+00FE: one byte cannot hold it, 0 ends the string and 255 is the filler that is not written.
bool ToByteString(std::u16string_view text, ByteString& buffer);

// The bytes of the identity area for a chip (entries that carry nothing hold 255).
UsbInfo MakeUsbInfoTable(uint16_t chipId, uint16_t vendorId, uint16_t productId,
                         const ByteString& manufacturer, const ByteString& product);

class UsbIdentityWriter {
  public:
    static constexpr platform::Millis kStepPeriod{30};
    // Characters read from each identity box.
    static constexpr std::size_t kBoxUnits = 63;

    explicit UsbIdentityWriter(MainWindowContext& context);

    // Registers "寫入USB" and timer 4104.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    void OnWriteUsbInfo();
    void UsbInfoStep();

    const UsbInfo& UsbInfoTable() const { return usbInfoTable_; }

  private:
    // The message of the first identity box that cannot be written, or nothing.
    std::optional<std::u16string> InputError(bool vendorOk, bool productIdOk, bool manufacturerOk,
                                             bool productOk) const;
    void Finish();

    MainWindowContext& context_;
    UsbInfo usbInfoTable_{};
    std::size_t usbInfoIndex_ = kUsbInfoEntries;
};

}  // namespace eeprom
