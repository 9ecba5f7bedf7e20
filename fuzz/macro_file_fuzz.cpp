// The ".Mac" reader on any file, and the description of any macro image (a file's body or a
// slot read from the device): a file is taken only with the marker, a known version and a
// 2048-byte body that is all there; a taken file written again reads back the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console_formats/macro_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const console::MacroFile file = console::ReadMacroFile(bytes);
    if (file.status == console::MacroFileStatus::Ok) {
        if (size < console::kMacroFileBytes || data[0] != 0x46)
            std::abort();
        const console::MacroFile again =
            console::ReadMacroFile(console::MacroFileBytes(file.image));
        if (again.status != console::MacroFileStatus::Ok || again.image != file.image)
            std::abort();
    }
    console::MacroImage image{};
    for (std::size_t i = 0; i < size && i < image.size(); ++i) image[i] = data[i];
    if (console::MacroInfoText(image).empty())
        std::abort();
    return 0;
}
