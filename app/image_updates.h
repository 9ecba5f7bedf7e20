// The other image updates of the engineering functions: the boot loader (DFU) from a ".Bin" file,
// the debug update of the carried firmware, the sensor SROM and the RF SROM from EEPROM text files
// and the RF test image from a ".Bin" file. Each loads its image into UpdateImage, describes it
// (flash/image_description.h) and hands it to the firmware update, whose flash job sends the
// start command and the first sector, confirms every sector, ends the write and restarts the
// device ("Finished!"). The debug update is the firmware update itself with every information box
// and status dump shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/file_tools.h"
#include "app/firmware_update.h"
#include "app_support/program_state.h"

// The messages of these updates.
inline constexpr std::u16string_view kNoSupport = u"No Support!";
inline constexpr std::u16string_view kLoadFailed = u"FAILED";
inline constexpr std::u16string_view kBootLoaderVersionNotice =
    u"Bootloder 版本將會被寫入FLASH.\nBootloder 版本號碼是放在檔名: xxxxx-v1.bin, 版本號碼=1";

class ImageUpdates {
  public:
    // The image buffers: one byte more than the largest image each loader takes.
    static constexpr int kBootLoaderImageBytes = flash::kBootLoaderArea;  // DFU: sectors 0 to 3
    static constexpr int kSromImageBytes = 4096;          // SROM and RF SROM: two sectors
    static constexpr int kRfTestImageBytes = 0x8000 + 1;  // what the loader takes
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
        flash::ImageKind kind;
        Loader loader;
        int bufferBytes;  // the buffer, one byte more than the loader takes
        int maxBytes;     // what the loader takes
    };
    static constexpr FileImage kSrom{flash::ImageKind::Srom, Loader::HexByteText,
                                     kSromImageBytes + 1, kSromImageBytes};
    static constexpr FileImage kRfTest{flash::ImageKind::RfTest, Loader::BinFile,
                                       kRfTestImageBytes + 1, kRfTestImageBytes};
    static constexpr FileImage kRfSrom{flash::ImageKind::RfSrom, Loader::HexByteText,
                                       kSromImageBytes + 1, kSromImageBytes};

    // The scheme of the SROM, RF test and RF SROM updates.
    void RunFileImageUpdate(const FileImage& what);
    // A fresh UpdateImage of `bytes` bytes of 0xFF; false (told) when it cannot be had.
    bool MakeImage(int bytes);
    bool StoreSelection();
    // The sectors the image needs all have sector numbers the chip takes; otherwise tells the
    // index of the first that has none, before anything is written.
    bool SectorsFit(const flash::ImageDescription& image);
    void StampBootLoaderVersion();
    // The question of the engineering mode before the image is written: the file, the
    // controller, the sectors and the bytes. True: go on (always in the plain updater).
    bool ConfirmImage(std::u16string_view file, const flash::ImageDescription& image);

    MainWindowContext& context_;
    FirmwareUpdate& update_;
    FileTools& tools_;
};
