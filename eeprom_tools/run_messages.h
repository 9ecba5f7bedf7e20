// The messages of the EEPROM runs, shown through the main window's message routine.
#pragma once

#include <string_view>

namespace eeprom {

// A writing run could not start: nothing written, or its first byte refused.
inline constexpr std::u16string_view kBurnStartError = u"起始燒錄錯誤!";
inline constexpr std::u16string_view kBurnRetry = u"燒錄錯誤! 再試一次";
inline constexpr std::u16string_view kBurnFailed = u"燒錄錯誤!";
inline constexpr std::u16string_view kBurnDone = u"燒錄完成!!";
inline constexpr std::u16string_view kVerifyDone = u"驗證完成!!";
inline constexpr std::u16string_view kReadStartError = u"起始讀取錯誤!";

}  // namespace eeprom
