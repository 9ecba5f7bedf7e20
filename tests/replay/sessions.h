// What the user of the engineering window did in the recorded runs that the recordings cannot
// tell (the buttons pressed, the files chosen): the same actions, for the run that made the
// recording and for its replay.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/headless/headless_backend.h"

namespace replay_sessions {

using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

// True when the session should stop waiting (the replay differed).
using Stop = std::function<bool()>;

// Waits until the selection step showed the controller's identity.
bool WaitForIdentity(HeadlessWindow& window, const Stop& stop);

// The EEPROM demo (ostrel-demo --engineering --eeprom): "燒錄" with the demo's ".Dat" file
// (answered Yes to its question), then "驗證" with the same file, each until its box.
void BurnAndVerify(HeadlessWindow& window, HeadlessBackend& backend, const std::u16string& datFile,
                   const Stop& stop);

// A console session: the command "顯示觀測點資料" of list 1033 by "滑鼠命令", the sensor
// register 0x10 read and the next one read, and "FW Ver.".
void ConsoleSession(HeadlessWindow& window, const Stop& stop);

}  // namespace replay_sessions
