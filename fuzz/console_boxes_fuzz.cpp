// The readers of the console's edit boxes on any text (the bytes taken as UTF-16 units): a frame
// byte is what the number parser makes of the box's first 9 characters, cut to its low byte; the
// sensor addresses stay inside the registers, and the next address is one past a direct one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/parse_number.h"
#include "console/box_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));

    const ParsedNumber frame = ParseNumberText(text.substr(0, console::kFrameByteUnits));
    const uint8_t expected = frame.ok ? static_cast<uint8_t>(frame.value) : 0;
    if (console::FrameByteFromText(text) != expected)
        std::abort();

    const auto direct = console::SensorAddressFromText(text);
    if (direct && (*direct < 0 || *direct > console::kLastDirectSensorRegister))
        std::abort();
    const auto next = console::NextSensorAddressFromText(text);
    if (next && (*next < 0 || *next >= console::kSensorRegisterCount))
        std::abort();
    // A box whose register "讀取" takes steps to the register after it.
    if (direct && !text.substr(0, console::kSensorBoxUnits).empty() &&
        (!next || *next != *direct + 1))
        std::abort();
    return 0;
}
