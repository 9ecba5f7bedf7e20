// Macro transfer of the engineering window: "寫入巨集檔至滑鼠" (1082) writes the macro image of a
// ".Mac" file into the slot that box 1083 names, "自滑鼠讀出巨集至檔案" (1085) reads that slot into
// a ".Mac" file. Each shows the macro's description in between.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app_support/program_state.h"
#include "console_formats/macro_file.h"
#include "platform/ui/routing.h"

namespace console {

// The messages of the macro transfer.
inline constexpr std::u16string_view kNoPath = u"No Path";
inline constexpr std::u16string_view kFileNotFound = u"File Not Found: ";
inline constexpr std::u16string_view kBadMacroFormat = u"Bad Macro File  Format";
inline constexpr std::u16string_view kBadMacroLoad = u"Bad Macro File LOad";
inline constexpr std::u16string_view kMacroWriteFailed = u"Macro write into mouse filed";
inline constexpr std::u16string_view kMacroReadFailed = u"Fail to read macro from mouse!";
inline constexpr std::u16string_view kMacroSaveFailed = u"Macro file not written: ";
// Box 1083 names no slot (empty, not a number, or beyond 0 to 255); its text follows. Said
// before any file dialog.
inline constexpr std::u16string_view kMacroSlotError = u"巨集編號錯誤! 須為 0 至 255: ";
// A slot that holds nothing (every byte 0xFF); the slot number follows.
inline constexpr std::u16string_view kEmptyMacroSlot = u"巨集是空的 (全部 0xFF): 巨集 ";
// What was written where: the slot and the file, or the file and the slot.
inline constexpr std::u16string_view kMacroWritten = u"巨集已寫入滑鼠: 巨集 ";
inline constexpr std::u16string_view kMacroSaved = u"巨集已存檔: 巨集 ";
inline constexpr std::u16string_view kMacroFrom = u", 檔案 ";

class MacroTransfer {
  public:
    explicit MacroTransfer(MainWindowContext& context);

    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    void OnMacroToDevice();
    void OnMacroFromDevice();

    // Reads the ".Mac" file and writes its macro image into the slot; true when the device took
    // it. Every failure is told.
    bool SendMacroFile(int slot, std::u16string_view path);
    // Reads the slot and only then writes the ".Mac" file, atomically: a failed read or write
    // leaves an existing file as it was. True when the whole file was written.
    bool SaveDeviceMacro(int slot, std::u16string_view path);
    // The description box of a macro image.
    void ShowMacroInfo(std::span<const uint8_t, kMacroImageBytes> image);
    // Whether the image is an empty slot: every byte 0xFF.
    static bool IsEmptyMacro(std::span<const uint8_t, kMacroImageBytes> image);

  private:
    // The slot number of box 1083, or -1 when its text holds no single number from 0 to 255
    // (one beyond, two numbers or a text longer than the 9 characters read name no slot).
    int SlotNumber() const;
    // The slot of box 1083; nothing (after saying so) when the box names none, also when empty.
    std::optional<int> CheckedSlot();
    // The question of the engineering mode before the file's macro overwrites the slot, naming
    // the file, the controller and the slot. True: go on (always in the plain updater).
    bool ConfirmMacroWrite(int slot, std::u16string_view path);

    MainWindowContext& context_;
};

}  // namespace console
