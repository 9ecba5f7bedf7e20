// The edit-box number parser on any text (the bytes taken as UTF-16 units): a failure always
// gives 0, and a separator and a digit after any accepted text give that digit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/parse_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const ParsedNumber parsed = ParseNumberText(text);
    if (!parsed.ok && parsed.value != 0)
        std::abort();
    // A separator discards the number read so far: a parsed text followed by " 7" gives 7, signed
    // by the last sign of the text.
    if (parsed.ok && text.find(u'\0') == std::u16string::npos) {
        const ParsedNumber last = ParseNumberText(text + u" 7");
        if (!last.ok || (last.value != 7 && last.value != -7))
            std::abort();
    }
    return 0;
}
