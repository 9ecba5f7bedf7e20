/*
 * Holds the console's fixed command list and two system-parameter tables, all built at compile
 * time. MapConsoleCommand copies the fixed bytes of a chosen row into the caller's record and
 * returns how many it wrote. MakeTable pairs each value of a byte array with an address that
 * counts up from 0x0080, which gives the two tables. SysParamTableFor picks one of those tables by
 * chip id.
 */
#include "console/command_table.h"

#include "protocol/chip_models.h"

namespace console {
namespace {

// Row positions are indexes that the header's named constants point at (11, 16, 24), so reordering
// rows changes which command those indexes reach. Bytes past a row's fixedCount are zero from
// aggregate initialisation.
constexpr ConsoleCommand kCommands[kCommandCount] = {
    {u"啟用變更後的新EEPROM內容", {0xC4, 0x00}, 2},
    {u"重新啟動滑鼠", {0xC4, 0x01}, 2},
    {u"強迫停止劇本執行", {0xC4, 0x02}, 2},
    {u"控制單一LED: 關", {0xC4, 0x03, 0x00}, 3},
    {u"控制單一LED: 開", {0xC4, 0x03, 0x01}, 3},
    {u"控制單一LED: 反向", {0xC4, 0x03, 0x02}, 3},
    {u"控制所有LED: 關", {0xC4, 0x03, 0x03, 0x00}, 4},
    {u"控制所有LED: 開", {0xC4, 0x03, 0x03, 0x01}, 4},
    {u"控制所有LED: 反向", {0xC4, 0x03, 0x03, 0x02}, 4},
    {u"控制所有LED: 回復正常狀態", {0xC4, 0x03, 0x03, 0x03}, 4},
    {u"Profile 切換", {0xC4, 0x07}, 2},
    {u"進入軔體更新模式", {0xC4, 0x05}, 2},
    {u"取得軔體版本", {0xC4, 0x08, 0x00}, 3},
    {u"取得SRAM Code 版本", {0xC4, 0x08, 0x01}, 3},
    {u"進入按鍵測式模式", {0xC4, 0x06, 0x01}, 3},
    {u"退出按鍵測式模式", {0xC4, 0x06, 0x00}, 3},
    {u"重設系統參數值", {kSystemResetMarker}, 1},
    {u"重設組態", {0xC4, 0x0A, 0x00}, 3},
    {u"重設個人化統計", {0xC4, 0x0A, 0xA0}, 3},
    {u"重設裝置使用紀錄", {0xC4, 0x0A, 0xB0}, 3},
    {u"設定讀取劇本", {0xC4, 0x0B, 0x00, 0x00}, 4},
    {u"設定寫入劇本", {0xC4, 0x0B, 0x00, 0x01}, 4},
    {u"設定讀取組態", {0xC4, 0x0C, 0x00, 0x00}, 4},
    {u"設定寫入組態", {0xC4, 0x0C, 0x00, 0x01}, 4},
    {u"顯示觀測點資料", {0xC4, 0x0D}, 2},
};

constexpr uint16_t kFirstParameterAddress = 0x0080;
// 46 rows from 0x0080 end at 0x0080 + 45 = 0x00AD.
constexpr std::size_t kTableARows = 46;
// 40 rows from 0x0080 end at 0x0080 + 39 = 0x00A7.
constexpr std::size_t kTableBRows = 40;

constexpr uint8_t kTableAValues[kTableARows] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 0x80
    0xFF, 0xFF, 0xFF, 0xFF,                                                  //
    0xFF, 0xFF, 0x03, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  // 0x90
    0xFF, 0x00, 0xFF, 0x00,                                                  //
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00,  // 0xA0
    0x3F, 0xFF,                                                              // to 0xAD
};
constexpr uint8_t kTableBValues[kTableBRows] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 0x80
    0x03, 0x02, 0x00, 0x00,                                                  //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF,  // 0x90
    0xFF, 0x00, 0x00, 0x00,                                                  //
    0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x3F, 0xFF,                          // 0xA0 to 0xA7
};

template <std::size_t N>
constexpr std::array<SysParamRow, N> MakeTable(const uint8_t (&values)[N]) {
    std::array<SysParamRow, N> rows{};
    for (std::size_t i = 0; i < N; ++i) {
        // Row i takes address 0x0080 + i, so i = 18 gives 0x0092, and its value is values[i]
        // unchanged.
        rows[i] = {static_cast<uint16_t>(kFirstParameterAddress + i), values[i]};
    }
    return rows;
}

// N comes from the array's declared length, so a table's row count always matches its value array.
constexpr auto SysParamTableA = MakeTable(kTableAValues);
constexpr auto SysParamTableB = MakeTable(kTableBValues);

}  // namespace

std::span<const ConsoleCommand> ConsoleCommands() {
    return kCommands;
}

int MapConsoleCommand(int index, CommandBytes& bytes) {
    // The index must be 0 to 24; nothing here checks it.
    const ConsoleCommand& command = kCommands[static_cast<std::size_t>(index)];
    // Only the first fixedCount bytes are written, and the rest of `bytes` keeps what the caller
    // put there. For example, row 6 writes C4 03 03 00 and returns 4.
    for (int i = 0; i < command.fixedCount; ++i) {
        bytes[static_cast<std::size_t>(i)] = command.fixed[static_cast<std::size_t>(i)];
    }
    return command.fixedCount;
}

std::span<const SysParamRow> SysParamTableFor(uint16_t chipId) {
    // Any chip id for which this test fails, including an unknown id, gets table B.
    if (protocol::UsesSystemParameterTableA(chipId))
        return SysParamTableA;
    return SysParamTableB;
}

}  // namespace console
