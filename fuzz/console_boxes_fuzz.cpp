// The readers of the console's edit boxes on any text (the bytes taken as UTF-16 units): a frame
// byte is what the number parser makes of the box's first 9 characters, cut to its low byte, and
// the byte a box sends is never cut from a larger number; the
// sensor addresses and values stay inside their ranges, are the very numbers the parser reads
// from a text the box reads whole, and the next address is one past a direct one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app_support/parse_number.h"
#include "console/box_values.h"
#include "significant_digits.h"

namespace {

constexpr std::size_t kRegisterDigits = 3;

// A sensor box reader's answer: inside [lowest, highest], from a text of at most the characters
// the box reads and digits of one number of that size, and `offset` past the number that the
// parser reads from it.
void CheckSensorNumber(const std::u16string& text, std::optional<int> number, int lowest,
                       int highest, int offset) {
    if (!number)
        return;
    if (*number < lowest || *number > highest)
        std::abort();
    const std::u16string read = text.substr(0, text.find(u'\0'));
    if (read.size() > console::kSensorBoxUnits || SignificantDigits(read) > kRegisterDigits)
        std::abort();
    const ParsedNumber parsed = ParseNumberText(text);
    if (!parsed.ok || static_cast<int64_t>(parsed.value) + offset != *number)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));

    const ParsedNumber frame = ParseNumberText(text.substr(0, console::kFrameByteUnits));
    const uint8_t expected = frame.ok ? static_cast<uint8_t>(frame.value) : 0;
    if (console::FrameByteFromText(text) != expected)
        std::abort();

    const auto direct = console::SensorAddressFromText(text);
    CheckSensorNumber(text, direct, 0, console::kLastDirectSensorRegister, 0);
    // The next address of an empty box is 0; of any other, one past the box's number.
    const auto next = console::NextSensorAddressFromText(text);
    if (text.empty() && next != 0)
        std::abort();
    if (!text.empty())
        CheckSensorNumber(text, next, 1, console::kSensorRegisterCount - 1, 1);
    // A box whose register "讀取" takes steps to the register after it.
    if (direct && !text.empty() && (!next || *next != *direct + 1))
        std::abort();
    CheckSensorNumber(text, console::SensorValueFromText(text), 0, 0xFF, 0);
    // The byte a frame-byte box sends: 0 for a box without a number, else the very number the
    // parser reads, never one cut from a longer one; a number one byte cannot carry sends nothing.
    const std::optional<uint8_t> checked = console::FrameByteChecked(text);
    if (checked && *checked != 0) {
        const std::u16string read = text.substr(0, text.find(u'\0'));
        const ParsedNumber parsed = ParseNumberText(text);
        if (read.size() > console::kFrameByteUnits || SignificantDigits(read) > kRegisterDigits ||
            !parsed.ok || parsed.value != *checked)
            std::abort();
    }
    return 0;
}
