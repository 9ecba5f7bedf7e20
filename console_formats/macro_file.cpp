/*
 * Parses and builds the ".Mac" byte layout and formats a macro image as text. ReadMacroFile checks
 * the header, then the announced body length, then that enough bytes follow, and only then copies
 * the image. MacroFileBytes writes the matching header with zero reserved bytes. MacroInfoText
 * reads the name, length, method, repeat and time fields from fixed offsets of the image.
 */
#include "console_formats/macro_file.h"

#include <algorithm>
#include <string_view>

namespace console {
namespace {

// Header bytes.
constexpr std::size_t kMarkerByte = 0;
constexpr std::size_t kWriterByte = 1;
constexpr std::size_t kVersionByte = 2;
constexpr std::size_t kBodyLengthLowByte = 3;
constexpr std::size_t kBodyLengthHighByte = 4;
constexpr uint8_t kMarker = 0x46;  // 'F'
constexpr uint8_t kWriter = 0x28;
constexpr uint8_t kVersion = 0x01;
constexpr uint8_t kOtherVersion = 0xA1;
constexpr int kByteBits = 8;

// Macro image bytes.
constexpr std::size_t kMethodByte = 0;
constexpr std::size_t kRepeatByte = 1;
constexpr std::size_t kTimeUnitsByte = 2;
constexpr std::size_t kLengthLowByte = 3;
constexpr std::size_t kLengthHighByte = 4;
constexpr std::size_t kNameLengthByte = 5;
constexpr std::size_t kNameByte = 6;
constexpr unsigned kLongestName = 42;

constexpr std::u16string_view kMethodTexts[] = {
    u") LOOP(R)", u") OSC(R)",     u") 2-Stage(R)", u") 2-Phase",      u") LOOP(P)",
    u") OSC(P)",  u") 2-Stage(R)", u") HOLD",       u") Smart-Record",
};
constexpr std::u16string_view kOtherMethodText = u")";

// Digits are built from the least significant end by inserting at the front; the do-loop makes 0
// print as "0".
std::u16string Decimal(unsigned value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// A method past the table's end prints only the closing parenthesis: method 12 gives "(12)".
std::u16string_view MethodText(uint8_t method) {
    if (method < std::size(kMethodTexts))
        return kMethodTexts[method];
    return kOtherMethodText;
}

}  // namespace

MacroFile ReadMacroFile(std::span<const uint8_t> bytes) {
    MacroFile file;
    // The default status is BadFormat, so each early return here reports that.
    if (bytes.size() < kMacroHeaderBytes || bytes[kMarkerByte] != kMarker ||
        (bytes[kVersionByte] != kVersion && bytes[kVersionByte] != kOtherVersion)) {
        return file;
    }
    // The length is little-endian: bytes 00 08 give 0x0800 = 2048, the only accepted length.
    const std::size_t bodyLength =
        bytes[kBodyLengthLowByte] | (std::size_t{bytes[kBodyLengthHighByte]} << kByteBits);
    if (bodyLength != kMacroImageBytes)
        return file;
    // This subtraction cannot underflow, because the size was already checked to be at least the
    // header.
    if (bytes.size() - kMacroHeaderBytes < bodyLength) {
        file.status = MacroFileStatus::BadLoad;
        return file;
    }
    std::copy_n(bytes.begin() + kMacroHeaderBytes, kMacroImageBytes, file.image.begin());
    file.status = MacroFileStatus::Ok;
    return file;
}

std::vector<uint8_t> MacroFileBytes(std::span<const uint8_t, kMacroImageBytes> image) {
    std::vector<uint8_t> bytes(kMacroFileBytes, 0);
    bytes[kMarkerByte] = kMarker;
    bytes[kWriterByte] = kWriter;
    bytes[kVersionByte] = kVersion;
    bytes[kBodyLengthLowByte] = static_cast<uint8_t>(kMacroImageBytes & 0xFF);
    bytes[kBodyLengthHighByte] = static_cast<uint8_t>(kMacroImageBytes >> kByteBits);
    std::copy(image.begin(), image.end(), bytes.begin() + kMacroHeaderBytes);
    return bytes;
}

std::u16string MacroInfoText(std::span<const uint8_t, kMacroImageBytes> image) {
    const unsigned nameLength = image[kNameLengthByte];
    // A name length above 42 shows as "(0)" with no name, and a zero byte ends the name early.
    const unsigned shownLength = nameLength > kLongestName ? 0 : nameLength;
    std::u16string text = u"Macro Name: (";
    text += Decimal(shownLength);
    text += u"), ";
    for (unsigned i = 0; i < shownLength; ++i) {
        const uint8_t c = image[kNameByte + i];
        if (c == 0)
            break;
        // Each byte becomes one UTF-16 unit, so bytes above 0x7F show as Latin-1 characters.
        text += static_cast<char16_t>(c);
    }
    text += u"\nMacro Length: ";
    // Length bytes 0x78 0x00 give 120.
    text += Decimal(image[kLengthLowByte] + (unsigned{image[kLengthHighByte]} << kByteBits));
    text += u"\nMethod: (";
    text += Decimal(image[kMethodByte]);
    text += MethodText(image[kMethodByte]);
    text += u"\nRepeat Loop: ";
    text += Decimal(image[kRepeatByte]);
    text += u"\nTime Units: ";
    text += Decimal(image[kTimeUnitsByte]);
    return text;
}

}  // namespace console
