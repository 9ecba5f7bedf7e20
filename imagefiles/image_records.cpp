#include "imagefiles/image_records.h"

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

}  // namespace imagefiles
