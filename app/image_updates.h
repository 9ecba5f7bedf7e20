// The other image updates of the engineering functions: the boot loader (DFU) from a ".Bin" file,
// the debug update of the carried firmware, the sensor SROM and the RF SROM from EEPROM text files
// and the RF test image from a ".Bin" file. Each prepares UpdateImage and the run counters of the
// firmware update, writes the first sector itself and hands over to the firmware update's sector
// step, which confirms every sector, ends the write and restarts the device ("Finished!"). The
// debug update is the firmware update itself with every information box and status dump shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/file_tools.h"
#include "app/firmware_update.h"
#include "app/program_state.h"

// The messages of these updates.
inline constexpr std::u16string_view kNoSupport = u"No Support!";
inline constexpr std::u16string_view kCommandFailed = u"命令無法執行!";
inline constexpr std::u16string_view kLoadFailed = u"FAILED";
inline constexpr std::u16string_view kBootLoaderVersionNotice =
    u"Bootloder 版本將會被寫入FLASH.\nBootloder 版本號碼是放在檔名: xxxxx-v1.bin, 版本號碼=1";

class ImageUpdates {
  public:
    // The image buffers: one byte more than the largest image each loader takes.
    static constexpr int kBootLoaderImageBytes = 0x2000;  // DFU: sectors 0 to 3
    static constexpr int kSromImageBytes = 4096;          // SROM and RF SROM: two sectors
    static constexpr int kRfTestImageBytes = 0x8000 + 1;  // what the loader takes
    // The first sector number each update writes.
    static constexpr int kSromSectorBase = 61;
    static constexpr int kRfTestSectorBase = 53;
    static constexpr int kRfSromSectorBase = 59;
    // Where the boot-loader image carries the version from its file name (family 0x29).
    static constexpr std::size_t kVersionMarkOffset = 8190;
    static constexpr std::size_t kVersionOffset = 8191;
    static constexpr uint8_t kVersionMark = 0x3C;
    static constexpr uint8_t kErasedByte = 0xFF;

    ImageUpdates(MainWindowContext& context, FirmwareUpdate& update, FileTools& tools);

    // Registers the five buttons (1044, 1067, 1073, 1070, 1074).
    void Register(platform::ui::CommandTable& commands);

    // "更新DFU": the firmware version the family needs, the notice of family 0x29, RunDfuUpdate.
    void OnDfuUpdate();
    // Loads the boot-loader image, sends the DFU start and writes it to sectors 0 to 3.
    void RunDfuUpdate();
    // "更新韌體(DBG)": the firmware update with its information boxes and status dumps.
    void OnDebugUpdate();
    // "更新SROM", "更新RF測試", "更新RF-SROM".
    void OnSromUpdate();
    void OnRfTestUpdate();
    void OnRfSromUpdate();

  private:
    enum class Loader { HexByteText, BinFile };
    struct FileImage {
        Loader loader;
        int bufferBytes;  // the buffer, one byte more than the loader takes
        int maxBytes;     // what the loader takes
        int sectorBase;
    };
    static constexpr FileImage kSrom{Loader::HexByteText, kSromImageBytes + 1, kSromImageBytes,
                                     kSromSectorBase};
    static constexpr FileImage kRfTest{Loader::BinFile, kRfTestImageBytes + 1, kRfTestImageBytes,
                                       kRfTestSectorBase};
    static constexpr FileImage kRfSrom{Loader::HexByteText, kSromImageBytes + 1, kSromImageBytes,
                                       kRfSromSectorBase};

    // The scheme of the SROM, RF test and RF SROM updates.
    void RunFileImageUpdate(const FileImage& what);
    // A fresh UpdateImage of `bytes` bytes of 0xFF; false (told) when it cannot be had.
    bool MakeImage(int bytes);
    bool StoreSelection();
    // The sectors the image needs all have sector numbers the chip takes; otherwise tells the
    // index of the first that has none, before anything is written.
    bool SectorsFit(int sectorBase);
    void StampBootLoaderVersion();

    MainWindowContext& context_;
    FirmwareUpdate& update_;
    FileTools& tools_;
};
