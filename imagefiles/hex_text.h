// The hexadecimal texts that the engineering functions read: SROM code and other byte lists (one
// number per byte), and the EEPROM text source (address and value pairs). Numbers are separated
// by white space (spaces, tabs, line ends, so CR LF and LF alike); a number is an optional 0x or
// 0X followed by one or more hexadecimal digits of either case. Nothing else may stand in the
// text: a reader stops at the first word that is not such a number, and refuses the whole text.
// The text ends at a DOS end-of-file mark (0x1A): what follows it is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imagefiles/image_records.h"

namespace imagefiles {

enum class HexTextStatus {
    Read,
    NotANumber,       // a word that is not a hexadecimal number
    TooMany,          // more numbers (or pairs) than the target holds
    DanglingAddress,  // an EEPROM text whose last address has no value
};

struct HexNumbers {
    HexTextStatus status = HexTextStatus::Read;
    // The numbers read, each kept to its low 32 bits (arithmetic wraps); only with status Read.
    std::vector<uint32_t> values;
};

// Every number of the text, at most maxCount of them.
HexNumbers ScanHexNumbers(std::string_view text, std::size_t maxCount);

// Reads the text as byte values (number i gives its low 8 bits) into list records 0, 1, ...,
// with addresses start, start + 1, ...; at most 8192. The list (count included) changes only when
// the whole text is good. SROM code is read with start 0x0000 for the tables and 0x1400 for the
// ".Dat" file.
HexTextStatus ReadSromText(std::string_view text, uint16_t start, RecordList& list);

// Reads the text as address and value pairs (the address keeps its low 16 bits, bit 15 the
// direct-write mark included; the value its low 8 bits) into the list; at most 8192 pairs. The
// list changes only when the whole text is good.
HexTextStatus ReadEepromText(std::string_view text, RecordList& list);

// Reads the text as byte values into the start of the buffer, at most buffer.size() of them.
// Returns the count; the buffer changes only when the whole text is good.
HexTextStatus ReadHexBytes(std::string_view text, std::span<uint8_t> buffer, std::size_t& count);

}  // namespace imagefiles
