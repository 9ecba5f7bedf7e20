/*
 * Implements the path-text limit and the folder helpers: a path is kept only whole, and a folder
 * is the text before the last '/'.
 */
#include "imagefiles/image_records.h"

#include "platform/files.h"

namespace imagefiles {

bool PathText::Fits(std::u16string_view path) {
    return path.size() <= kMaxLength && path.find(u'\0') == std::u16string_view::npos;
}

bool PathText::Assign(std::u16string_view path) {
    if (!Fits(path))
        return false;
    text_.assign(path);
    return true;
}

std::u16string StartFolder() {
    return platform::CurrentDirectory();
}

std::u16string FolderOf(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(u'/');
    if (separator == std::u16string_view::npos)
        return {};
    // "/a/b.Dat" gives "/a"; "/b.Dat" gives "/" rather than an empty folder.
    return std::u16string(path.substr(0, separator == 0 ? 1 : separator));
}

}  // namespace imagefiles
