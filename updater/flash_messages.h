// The program's messages for the outcomes of a flash run of the carried firmware: the window shows
// them in its boxes, the command-line updater prints them with the stage and the sector.
#pragma once

#include <string_view>

namespace updater {

// The boot request could not be sent, or the boot loader did not answer within the boot wait.
inline constexpr std::u16string_view kCannotClearFlash = u"無法清除Code Flash";
// The boot loader's write start could not be sent (the sectors follow all the same).
inline constexpr std::u16string_view kWriteStartFailed = u"初始寫入錯誤";
// Followed by the index of the sector that was not taken or never confirmed.
inline constexpr std::u16string_view kCannotWriteSector = u"無法寫入 Sector No:";
// Ours: every sector is in flash, but the write end or the restart was refused, so the controller
// still runs its boot loader until it is powered up again.
inline constexpr std::u16string_view kNotRestarted =
    u"韌體已寫入, 但裝置未重新啟動, 請拔除後重新插上";
inline constexpr std::u16string_view kFinished = u"Finished!";
// Ours: after the message of a failed run when the program records the bus (--record), followed
// by the recording's file, so that the user knows what to attach to a problem report.
inline constexpr std::u16string_view kRecordingNote = u"\n\n本次執行的記錄檔: ";

}  // namespace updater
