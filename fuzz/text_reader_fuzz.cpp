// The text-file line reader on any bytes: lines hold no line feed and no end mark (0x1A), and
// writing them back with CR LF and reading again gives the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "imagefiles/image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace imagefiles;
    const std::vector<std::string> lines = TextFileLines(std::span(data, size));
    std::string text;
    for (const std::string& line : lines) {
        if (line.find('\n') != std::string::npos || line.find(kTextEndMark) != std::string::npos)
            std::abort();
        text += line;
        text += '\n';
    }
    // Each line written back with CR LF reads back the same: the reader strips exactly the CR of
    // a CR LF, so even a line that ended in a lone CR survives.
    if (TextFileLines(TextFileBytes(text)) != lines)
        std::abort();
    return 0;
}
