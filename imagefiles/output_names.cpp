#include "imagefiles/output_names.h"

namespace imagefiles {
namespace {

constexpr char16_t kPathSeparator = u'/';
constexpr char16_t kExtensionMark = u'.';
constexpr std::u16string_view kSromSuffix = u"_Tovik";

char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) c = LowerAscii(c);
    return lower;
}

// Index of the first '.' of the path's file name, or npos.
std::size_t FirstDotOfName(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(kPathSeparator);
    const std::size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    return path.find(kExtensionMark, nameStart);
}

}  // namespace

std::u16string MakeOutputName(std::u16string_view path, std::u16string_view extension) {
    std::u16string result(path);
    const std::size_t dot = FirstDotOfName(path);
    if (dot != std::u16string_view::npos) {
        const std::u16string tail = LowerAscii(path.substr(dot));
        if (tail.find(LowerAscii(extension)) != std::u16string::npos)
            result.replace(dot, std::u16string::npos, tail);
        else
            result.resize(dot);
    }
    result += extension;
    return result;
}

std::u16string MakeSuffixedOutputName(std::u16string_view path, std::u16string_view extension) {
    std::u16string result(path.substr(0, FirstDotOfName(path)));
    result += kSromSuffix;
    result += extension;
    return result;
}

}  // namespace imagefiles
