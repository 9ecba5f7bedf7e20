// The memory editor of the main window, in the group "記憶體管理": the address box (1013) and
// "讀取下一個", "寫入" and "寫入下一個", with the byte shown in and taken from box 1017. It works
// on single EEPROM bytes of the device that the protocol object has selected, and keeps no state
// but the texts of its two boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_support/parse_number.h"
#include "app_support/program_state.h"

namespace eeprom {

inline constexpr std::u16string_view kAddressError = u"位址錯誤: ";
inline constexpr std::u16string_view kByteReadError = u"此位址資料讀取錯誤: ";
inline constexpr std::u16string_view kDataError = u"資料錯誤: ";
inline constexpr std::u16string_view kByteWriteError = u"寫入此位址資料錯誤: ";
// A write went through: the address and the byte (the device takes the low 8 bits) follow.
inline constexpr std::u16string_view kByteWritten = u"已寫入位址 ";

class MemoryEditor {
  public:
    // Characters read from the address and data boxes.
    static constexpr std::size_t kBoxUnits = 19;

    // `dataBox`: the edit box that shows and gives the byte (MemoryEditorDataBox).
    MemoryEditor(MainWindowContext& context, int dataBox);

    // Registers the three buttons.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    // Steps to the next address (0 from an empty box) and shows its byte.
    void OnReadNextByte();
    // Writes the data box's byte at the address in the box.
    void OnWriteByte();
    // Steps to the next address and writes the data box's byte there.
    void OnWriteNextByte();

    // An address the editor takes: 0 to 0xFFFF, below the chip's EEPROM size with bit 15 (the
    // direct-write mark, passed to the device) cleared.
    static bool AcceptableAddress(int64_t address, int eepromSize);

  private:
    // The address after the one in the box, written back into the box; nothing (its message
    // shown) when the box holds no single number from 0 to 0xFFFF or the next address is not
    // acceptable.
    std::optional<int> StepToNextAddress();
    // Writes the data box's byte at the address; tells a failure, and a box that holds no
    // single number from 0 to 255.
    void WriteDataAt(int address);
    // The number of box `id` (its whole text, of which kBoxUnits characters are read) when it
    // lies in the range; refused when wrapping, cutting or a separator would read another one.
    CheckedNumber ReadBox(int id, NumberRange range) const;
    void AddressError(std::u16string_view boxText);

    MainWindowContext& context_;
    const int dataBox_;
};

}  // namespace eeprom
