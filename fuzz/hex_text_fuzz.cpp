// The hexadecimal text readers on any bytes: they end, keep to their capacity, and change their
// target only when they accept the whole text; an accepted EEPROM text written back as visible
// text reads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "imagefiles/exports.h"
#include "imagefiles/hex_text.h"
#include "imagefiles/image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace imagefiles;
    if (size == 0)
        return 0;
    // The first byte chooses the capacity of the byte reader.
    const std::size_t capacity = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const HexNumbers numbers = ScanHexNumbers(text, kMaxRecords);
    if (numbers.values.size() > kMaxRecords ||
        (numbers.status != HexTextStatus::Read && !numbers.values.empty()))
        std::abort();
    // Nothing after an end mark (0x1A) is read.
    const HexNumbers before = ScanHexNumbers(TextBeforeEndMark(text), kMaxRecords);
    if (before.status != numbers.status || before.values != numbers.values)
        std::abort();

    static RecordList srom;
    srom.Count = -1;
    const HexTextStatus sromStatus = ReadSromText(text, 0x1400, srom);
    if ((sromStatus == HexTextStatus::Read) != (srom.Count >= 0) ||
        srom.Count > static_cast<int>(kMaxRecords))
        std::abort();

    static RecordList eeprom;
    eeprom.Count = -1;
    if (ReadEepromText(text, eeprom) == HexTextStatus::Read) {
        if (eeprom.Count < 0 || eeprom.Count > static_cast<int>(kMaxRecords))
            std::abort();
        const auto records =
            std::span(eeprom.Records).first(static_cast<std::size_t>(eeprom.Count));
        const std::vector<SEepromRecord> first(records.begin(), records.end());
        if (ReadEepromText(VisibleText(first, false), eeprom) != HexTextStatus::Read ||
            eeprom.Count != static_cast<int>(first.size()) ||
            !std::equal(first.begin(), first.end(), eeprom.Records.begin()))
            std::abort();
    } else if (eeprom.Count != -1) {
        std::abort();
    }

    std::vector<uint8_t> buffer(capacity + 1, 0xA5);
    std::size_t count = 0;
    const HexTextStatus bytesStatus = ReadHexBytes(text, std::span(buffer).first(capacity), count);
    if (buffer.back() != 0xA5 || (bytesStatus == HexTextStatus::Read && count > capacity))
        std::abort();
    return 0;
}
