// The digits of a text once the leading zeros are gone (the 0 of "0x" too), for the fuzz targets
// of the box readers: the digits of an accepted text all belong to its one number, which is at
// least 10 to the power of this count less one, so a number wrapped into a range keeps all its
// digits and fails a count that the range allows.
#pragma once

#include <cstddef>
#include <string_view>

inline std::size_t SignificantDigits(std::u16string_view text) {
    std::size_t count = 0;
    for (char16_t c : text) {
        const bool digit =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (digit && (count > 0 || c != u'0'))
            ++count;
    }
    return count;
}
