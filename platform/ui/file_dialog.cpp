/*
 * Parses filter texts for file dialogs and adds default extensions to chosen paths. A filter is
 * split on '|' into alternating description and pattern fields, and each pattern field is split on
 * ';' and trimmed. Only '/' separates folders when the file name is looked for.
 */
#include "platform/ui/file_dialog.h"

namespace platform::ui {
namespace {

constexpr char16_t kFieldSeparator = u'|';
constexpr char16_t kPatternSeparator = u';';
constexpr char16_t kPathSeparator = u'/';
constexpr char16_t kExtensionMark = u'.';

std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

// Empty pieces are kept, so "a||" gives "a", "" and "". ParseFileFilter relies on that empty piece
// to find the closing "||".
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::u16string> SplitPatterns(std::u16string_view patterns) {
    std::vector<std::u16string> result;
    for (std::u16string_view pattern : Split(patterns, kPatternSeparator)) {
        // Only spaces are trimmed, so "*.dat; *.txt" yields "*.dat" and "*.txt". Empty patterns
        // such as one from a trailing ';' are dropped.
        pattern = Trimmed(pattern);
        if (!pattern.empty())
            result.emplace_back(pattern);
    }
    return result;
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::u16string_view filter) {
    std::vector<FileFilter> filters;
    const std::vector<std::u16string_view> fields = Split(filter, kFieldSeparator);
    // Fields are read in pairs, and an odd last field with no partner is ignored. Example:
    // "Data|*.dat;*.txt|All|*.*||" gives the pairs Data and All, then fields[4] is empty and the
    // loop stops.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty())
            break;
        FileFilter entry{std::u16string(fields[i]), SplitPatterns(fields[i + 1])};
        if (!entry.patterns.empty())
            filters.push_back(std::move(entry));
    }
    return filters;
}

std::u16string WithDefaultExtension(std::u16string_view path, std::u16string_view extension) {
    std::u16string result(path);
    if (extension.empty() || path.empty())
        return result;
    // Only the part after the last '/' is examined. "dir/report" with "dat" becomes
    // "dir/report.dat". "dir/" has an empty name and ".profile" already has a dot, so both come
    // back unchanged.
    const std::size_t nameStart = path.find_last_of(kPathSeparator);
    const std::u16string_view name =
        nameStart == std::u16string_view::npos ? path : path.substr(nameStart + 1);
    if (name.empty() || name.find(kExtensionMark) != std::u16string_view::npos)
        return result;
    result += kExtensionMark;
    result += extension;
    return result;
}

}  // namespace platform::ui
