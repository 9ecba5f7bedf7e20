/*
 * Derives output paths from an input path by replacing the extension, adding a suffix or a chunk
 * number, or reading a version tag from the name. All of it is string work on '/'-separated paths,
 * and the extension is everything from the first '.' of the file name, so dots in folder names are
 * never taken.
 */
#include "imagefiles/output_names.h"

#include <string>

namespace imagefiles {
namespace {

constexpr char16_t kPathSeparator = u'/';
constexpr char16_t kExtensionMark = u'.';
constexpr std::u16string_view kSromSuffix = u"_Tovik";
constexpr std::u16string_view kVersionTag = u"-v";
constexpr unsigned kDecimalBase = 10;
constexpr unsigned kLowByteMask = 0xFF;

bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) c = LowerAscii(c);
    return lower;
}

// Index of the first character of the path's file name.
std::size_t NameStart(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(kPathSeparator);
    return separator == std::u16string_view::npos ? 0 : separator + 1;
}

// Index of the first '.' of the path's file name, or npos.
std::size_t FirstDotOfName(std::u16string_view path) {
    return path.find(kExtensionMark, NameStart(path));
}

}  // namespace

std::u16string MakeOutputName(std::u16string_view path, std::u16string_view extension) {
    std::u16string result(path);
    const std::size_t dot = FirstDotOfName(path);
    // A name without a dot just gets the extension appended: "/a/x" with ".Dat" gives "/a/x.Dat".
    if (dot != std::u16string_view::npos) {
        const std::u16string tail = LowerAscii(path.substr(dot));
        // The comparison is in lower case; when the tail does not contain the extension it is
        // dropped, so "/a/x.txt" with ".Dat" gives "/a/x.Dat".
        if (tail.find(LowerAscii(extension)) != std::u16string::npos)
            result.replace(dot, std::u16string::npos, tail);
        else
            result.resize(dot);
    }
    result += extension;
    return result;
}

std::u16string MakeSuffixedOutputName(std::u16string_view path, std::u16string_view extension) {
    // "/a/x.Bin" with ".Dat" gives "/a/x_Tovik.Dat"; a name without a dot keeps all of it before
    // the suffix.
    std::u16string result(path.substr(0, FirstDotOfName(path)));
    result += kSromSuffix;
    result += extension;
    return result;
}

std::u16string WithoutExtension(std::u16string_view path) {
    return std::u16string(path.substr(0, FirstDotOfName(path)));
}

std::u16string MakeChunkName(std::u16string_view path, int chunk) {
    const std::size_t dot = FirstDotOfName(path);
    std::u16string result(path.substr(0, dot));
    result += u'_';
    // "/a/x.Bin" with chunk 2 gives "/a/x_2.Bin"; "/a/x" gives "/a/x_2".
    for (const char c : std::to_string(chunk)) result += static_cast<char16_t>(c);
    if (dot != std::u16string_view::npos)
        result += path.substr(dot);
    return result;
}

std::optional<BootLoaderVersion> BootLoaderVersionOfFileName(std::u16string_view path) {
    const std::size_t tag = path.find(kVersionTag, NameStart(path));
    if (tag == std::u16string_view::npos)
        return std::nullopt;
    std::size_t at = tag + kVersionTag.size();
    const std::size_t digitsStart = at;
    unsigned value = 0;
    while (at < path.size() && IsDecimalDigit(path[at])) {
        // Each step keeps only the low byte, so only values up to 255 come through unchanged.
        value = (value * kDecimalBase + static_cast<unsigned>(path[at] - u'0')) & kLowByteMask;
        ++at;
    }
    // Digits must follow "-v" directly and be followed by '.': "x-v12.Bin" gives 12 with the index
    // of that '.', while "x-v.Bin" and "x-v12" give nothing.
    if (at == digitsStart || at >= path.size() || path[at] != kExtensionMark)
        return std::nullopt;
    return BootLoaderVersion{static_cast<uint8_t>(value), at};
}

}  // namespace imagefiles
