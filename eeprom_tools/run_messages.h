// The messages of the EEPROM runs, shown through the main window's message routine.
#pragma once

#include <string_view>

namespace eeprom {

// A burn could not start: nothing written, or its first byte refused.
inline constexpr std::u16string_view kBurnStartError = u"起始燒錄錯誤!";
inline constexpr std::u16string_view kBurnRetry = u"燒錄錯誤! 再試一次";
inline constexpr std::u16string_view kBurnFailed = u"燒錄錯誤!";
inline constexpr std::u16string_view kBurnDone = u"燒錄完成!!";
// The same for "清除" and "簡易清除", which write 0xFF.
inline constexpr std::u16string_view kEraseStartError = u"起始清除錯誤!";
inline constexpr std::u16string_view kEraseRetry = u"清除錯誤! 再試一次";
inline constexpr std::u16string_view kEraseFailed = u"清除錯誤!";
inline constexpr std::u16string_view kEraseDone = u"清除完成!!";
// The erase range that the boxes give is refused; the highest address of the chip follows.
inline constexpr std::u16string_view kEraseRangeError =
    u"清除範圍錯誤! 起始位址須小於結束位址, 且都不大於 ";
// "簡易清除" before any burn: it has no addresses to erase.
inline constexpr std::u16string_view kNothingBurnt = u"尚未燒錄, 沒有可清除的位址!";
inline constexpr std::u16string_view kVerifyDone = u"驗證完成!!";
inline constexpr std::u16string_view kReadStartError = u"起始讀取錯誤!";

// The run's state under the progress bar: "位址 0x1ff: 512 / 8192, 約剩 245 秒".
inline constexpr std::u16string_view kRunStateAddress = u"位址 ";
inline constexpr std::u16string_view kRunStateLeft = u", 約剩 ";
inline constexpr std::u16string_view kRunStateSeconds = u" 秒";

// "停止" ended a run: where, and what is left as it was. The address of the next record
// follows the first part, the counts the second.
inline constexpr std::u16string_view kBurnStopped = u"燒錄已停止於位址 ";
inline constexpr std::u16string_view kBurnStoppedTail = u" 筆, 其餘位址保持原值.";
inline constexpr std::u16string_view kEraseStopped = u"清除已停止於位址 ";
inline constexpr std::u16string_view kWrittenCount = u": 已寫入 ";
inline constexpr std::u16string_view kVerifyStopped = u"驗證已停止於位址 ";
inline constexpr std::u16string_view kComparedCount = u": 已比對 ";
inline constexpr std::u16string_view kVerifyStoppedTail = u" 筆, 不同 ";
inline constexpr std::u16string_view kRecordsTail = u" 筆.";
inline constexpr std::u16string_view kReadStopped = u"讀取已停止於位址 ";
inline constexpr std::u16string_view kReadCount = u": 已讀取 ";
inline constexpr std::u16string_view kReadStoppedTail = u" 位元組, 未存檔.";

}  // namespace eeprom
