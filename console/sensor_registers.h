// The sensor registers of the main window, in the group "感測器管理" (1057): the address box
// (1059) and the data box (1062) with "讀取", "讀取下一個", "寫入" and "寫入下一個". Each press
// reads or writes one register (0 to 255) of the controller's motion sensor; the "next" buttons
// step the address box upwards first. It keeps no state but the texts of its two boxes.
#pragma once

#include <optional>
#include <string_view>

#include "app_support/program_state.h"

namespace console {

inline constexpr std::u16string_view kSensorAddressError = u"位址錯誤: ";
inline constexpr std::u16string_view kSensorReadError = u"此位址資料讀取錯誤: ";
inline constexpr std::u16string_view kSensorDataError = u"資料錯誤: ";
inline constexpr std::u16string_view kSensorWriteError = u"寫入此位址資料錯誤: ";

class SensorRegisters {
  public:
    explicit SensorRegisters(MainWindowContext& context);

    // Registers the four buttons.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    void OnSensorRead();
    void OnSensorReadNext();
    void OnSensorWrite();
    void OnSensorWriteNext();

  private:
    // The register in the address box (0 to 254); nothing, its message shown, otherwise.
    std::optional<int> TypedAddress();
    // The register after the one in the box, written back into the box; nothing, its message
    // shown, when the box holds no single number or the next register is outside 0 to 255.
    std::optional<int> StepToNextAddress();
    void Read(int address, std::u16string_view shownAddress);
    void Write(int address);

    MainWindowContext& context_;
};

}  // namespace console
