// The main window's timers. Each drives one kind of stepped run, one step per tick.
#pragma once

namespace timer_ids {

inline constexpr int kBurnStep = 4096;     // EEPROM burn and erase
inline constexpr int kVerifyStep = 4097;   // EEPROM verify
inline constexpr int kReadStep = 4099;     // EEPROM read
inline constexpr int kSystemReset = 4100;  // console: system-parameter reset
inline constexpr int kBootWait = 4101;     // firmware update: waiting for boot mode
inline constexpr int kSectorWrite = 4102;  // firmware update: one sector per tick
inline constexpr int kFinish = 4103;       // firmware update: restart and "Finished!"
inline constexpr int kUsbInfoStep = 4104;  // USB identity writing
inline constexpr int kDevicePoll = 4105;   // device list polling

// The engineering window's own: brings the log pane up to date, once after new lines came.
inline constexpr int kLogRefresh = 4110;

inline constexpr int kFirst = kBurnStep;
inline constexpr int kLast = kDevicePoll;

}  // namespace timer_ids
