/*
 * Builds and takes apart the interface paths described in the header. PathBase writes the vendor,
 * product, optional interface and collection parts and the instance; ClassSuffix gives the class
 * part. SplitInterfacePath strips a known class part off again. Comparisons fold only ASCII
 * letters, so upper- and lower-case spellings of one path match.
 */
#include "platform/hidraw/interface_path.h"

#include <array>
#include <cstdio>

#include "platform/text.h"

namespace platform::hidraw {
namespace {

constexpr std::string_view kPrefix = "\\\\?\\hid#";
constexpr std::string_view kHidClass = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr std::string_view kMouseClass = "{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
constexpr std::string_view kKeyboardClass = "{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
constexpr char16_t kSeparator = u'#';
constexpr char kPortDigitZero = '0';

std::string_view ClassText(InterfaceClass cls) {
    switch (cls) {
        case InterfaceClass::Mouse:
            return kMouseClass;
        case InterfaceClass::Keyboard:
            return kKeyboardClass;
        case InterfaceClass::Hid:
            break;
    }
    return kHidClass;
}

// Zero-padded lower-case hex of at least digits characters, e.g. Hex(0x1a, 4) gives "001a"; wider
// values are written in full, and the 16-byte buffer bounds the result.
std::string Hex(unsigned value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*x", digits, value);
    return text.data();
}

char16_t Lower(char16_t c) {
    // Only ASCII A to Z is folded; every other unit compares as it is.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

std::u16string PathBase(const PathParts& parts) {
    std::string text(kPrefix);
    text += "vid_" + Hex(parts.vendorId, 4) + "&pid_" + Hex(parts.productId, 4);
    if (parts.interfaceNumber)
        text += "&mi_" + Hex(*parts.interfaceNumber, 2);
    // One collection, or an unknown count, leaves out &colNN; e.g. count 2 and index 1 give
    // "&col02".
    if (parts.collectionCount && *parts.collectionCount > 1) {
        text += "&col" + Hex(parts.collectionIndex + 1, 2);
    }
    std::u16string path = FromAscii(text);
    path += kSeparator;
    // The port character: GetAttachedPortNumber subtracts '0' from it, so ports above 9 still
    // read back as their number.
    path += static_cast<char16_t>(kPortDigitZero + parts.port);
    // This trailing index is 0-based, so index 1 gives "&0001" while the &col part above reads 02.
    path += FromAscii("&" + parts.location + "&" + Hex(parts.collectionIndex, 4));
    return path;
}

std::u16string ClassSuffix(InterfaceClass cls) {
    std::u16string suffix(1, kSeparator);
    suffix += FromAscii(ClassText(cls));
    return suffix;
}

std::optional<SplitPath> SplitInterfacePath(std::u16string_view path) {
    for (InterfaceClass cls :
         {InterfaceClass::Hid, InterfaceClass::Mouse, InterfaceClass::Keyboard}) {
        std::u16string suffix = ClassSuffix(cls);
        // A path no longer than the suffix would leave an empty base, so it is skipped.
        if (path.size() <= suffix.size())
            continue;
        std::u16string_view tail = path.substr(path.size() - suffix.size());
        if (SamePathText(tail, suffix))
            return SplitPath{path.substr(0, path.size() - suffix.size()), cls};
    }
    return std::nullopt;
}

bool SamePathText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace platform::hidraw
