// The console's predefined device commands and the system-parameter tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

inline constexpr int kCommandCount = 25;
inline constexpr int kCommandBytes = 5;  // bytes 1 to 5 of the command report
using CommandBytes = std::array<uint8_t, kCommandBytes>;

// Rows of the command list that the console handles apart.
inline constexpr int kEnterUpdateModeIndex = 11;     // "進入軔體更新模式"
inline constexpr int kSystemResetIndex = 16;         // "重設系統參數值"
inline constexpr int kObservationIndex = 24;         // "顯示觀測點資料"
inline constexpr uint8_t kSystemResetMarker = 0xFE;  // its only fixed byte; never sent

struct ConsoleCommand {
    std::u16string_view text;
    CommandBytes fixed;  // b1 .. bn, zeros after them
    int fixedCount;      // n
};

// The 25 rows in list order.
std::span<const ConsoleCommand> ConsoleCommands();

// Fills bytes[0 .. n-1] with the fixed bytes of row `index` (0 to 24; the caller checks) and
// returns n. The caller sets the record to zero beforehand.
int MapConsoleCommand(int index, CommandBytes& bytes);

// One row of a system-parameter table: an EEPROM address and the value written there.
struct SysParamRow {
    uint16_t address;
    uint8_t value;
};

// The rows that the reset writes on a controller of this chip id: SysParamTableA (46 rows,
// 0x0080 to 0x00AD) from chip 0x2300 up, SysParamTableB (40 rows, 0x0080 to 0x00A7) below.
std::span<const SysParamRow> SysParamTableFor(uint16_t chipId);

}  // namespace console
