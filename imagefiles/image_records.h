// The in-memory form of EEPROM images that every file tool shares: address and value records in
// counted lists, plain byte images, and the shared path text that the file dialogs fill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace imagefiles {

// Records a list holds, and bytes an EEPROM image holds.
inline constexpr std::size_t kMaxRecords = 8192;
inline constexpr std::size_t kImageBufferBytes = 8192;
// UTF-16 units of the shared path text, its terminating zero included.
inline constexpr std::size_t kPathUnits = 2048;

// One EEPROM byte with its address; the same three bytes in memory and in ".Dat" files. Bit 15
// of the address is a mark that the readers and writers pass through unchanged.
struct SEepromRecord {
    uint8_t AddressLow = 0;
    uint8_t AddressHigh = 0;
    uint8_t Value = 0;

    uint16_t Address() const { return static_cast<uint16_t>(AddressLow | (AddressHigh << 8)); }
    static SEepromRecord At(uint16_t address, uint8_t value) {
        return {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), value};
    }
    friend bool operator==(const SEepromRecord&, const SEepromRecord&) = default;
};
static_assert(sizeof(SEepromRecord) == 3, "records are stored as three packed bytes");

using RecordArray = std::array<SEepromRecord, kMaxRecords>;

// Records in the order they were added, the first `Count` of them valid (0 to kMaxRecords).
// Records past the count keep what they held.
struct RecordList {
    RecordArray Records{};
    int Count = 0;
};

using ImageBuffer = std::array<uint8_t, kImageBufferBytes>;

// A full path of at most kPathUnits - 1 UTF-16 units. A longer path is refused as a whole, never
// cut: a cut path names another file.
class PathText {
  public:
    static constexpr std::size_t kMaxLength = kPathUnits - 1;

    // False, and the text unchanged, when the path is longer than kMaxLength or holds a zero unit.
    bool Assign(std::u16string_view path);
    static bool Fits(std::u16string_view path);

    const std::u16string& Text() const { return text_; }
    bool Empty() const { return text_.empty(); }

  private:
    std::u16string text_;
};

// The folder the program was started in (the process's current folder then); empty when it
// cannot be determined.
std::u16string StartFolder();
// The folder part of a path: the text before its last '/' ("/" for a file in the root); the
// empty when it has no '/'.
std::u16string FolderOf(std::u16string_view path);

// The program-wide state of the file tools, from start to exit: the working list of the format
// tools, the list that ".Dat" loads fill, the two byte images, the path that the last
// confirmed file dialog chose (which the output-name rules edit), and the current folder.
struct ImageFileState {
    RecordList ConversionList;
    RecordList LoadList;
    ImageBuffer ImageBufferA{};
    ImageBuffer ImageBufferB{};
    PathText CurrentPath;
    // The program's current folder: the folder it was started in, and after every confirmed
    // file dialog the folder of the file chosen there (as the original platform's dialogs move
    // the process's current folder). The files that the program names itself ("Firmware.Bin",
    // "Report.bin") are written there, and the second dialog of a comparison starts there.
    std::u16string CurrentFolder = StartFolder();
};

}  // namespace imagefiles
