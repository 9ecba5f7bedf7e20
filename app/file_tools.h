// The file tools of the main window: the image-file layer (".Dat", ".Bin" and text files with
// their dialogs and messages) on the program-wide state, and the conversions that need no device:
// exports to source tables and visible text and back, the merge dialog, the program merge,
// comparisons, the 2K split, "24C128W", the SROM conversions and the firmware file checksum.
// Each conversion is one button command; the chip model of the protocol object sets the sizes
// of the flash and EEPROM images.
//
// Files that the program names itself ("Firmware.Bin") and the second dialog of a comparison use
// the current folder of the file tools (ImageFileState::CurrentFolder): the folder the program
// was started in, later the folder of the file last chosen in a file dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_support/program_state.h"
#include "imagefiles/image_files.h"
#include "platform/files.h"

// The comparison results.
inline constexpr std::u16string_view kCompareEqual = u"比對相同!";
inline constexpr std::u16string_view kCompareDifferent = u"比對不同!";
// The firmware image buffer could not be obtained.
inline constexpr std::u16string_view kMemoryAllocationFailed = u"記憶體配置失敗!";
// "24C128W" wrote its image without some records (addresses at or above the EEPROM size);
// followed by their number in decimal.
inline constexpr std::u16string_view kRecordsOutsideEeprom = u"超出EEPROM大小而未寫入的記錄數: ";
// "程式合併" for a chip that keeps the boot loader's version: the boot file's name gives none;
// followed by the path.
inline constexpr std::u16string_view kNoBootLoaderVersion =
    u"檔名沒有 Bootloder 版本號碼 (xxxxx-v1.bin): ";
// Asked before a conversion replaces files that exist and that the user did not choose in a save
// dialog (a Yes/No question, No by default), followed by their paths, one a line.
inline constexpr std::u16string_view kReplaceFilesQuestion = u"要取代已存在的檔案嗎?";
// The merged flash image, written in the current folder.
inline constexpr std::u16string_view kMergedFirmwareName = u"Firmware.Bin";

class FileTools {
  public:
    explicit FileTools(MainWindowContext& context);

    // Registers the conversion buttons.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    imagefiles::ImageFiles& Files() { return files_; }

    // ---- Exports and text forms ----
    // "BIN格式轉換": a ".Bin" EEPROM image to a ".Dat" file beside it.
    void OnBinToDat();
    // "TXT格式轉換": an EEPROM text source to a ".Dat" file beside it.
    void OnEepromTextToDat();
    // "DAT轉可視TXT" (mark off) and "DAT轉可視eTXT" (mark on): a ".Dat" file to visible text.
    void SaveVisibleText(bool mark);
    // "BIN轉 C": the profile data and name tables of a ".Bin" EEPROM image.
    void ExportProfileTables();
    // Shows the EEPROM text dialog and reads the pairs into ConversionList; false (the list
    // untouched) on cancel and for a file that was refused.
    bool LoadEepromText();
    // Write the assembler or C SROM table of ConversionList to CurrentPath.
    bool ExportSromAsm();
    bool ExportSromTable();

    // ---- Merge, compare and split ----
    // "檔案合併": runs the merge dialog over the main window.
    void OnMergeFiles();
    // "程式合併": a boot-loader file and an application file to "Firmware.Bin".
    void OnMergeProgram();
    // "16K 檔案比對" (up to 8192 bytes a file) and ".BIN 檔案比對" (up to 1 MiB).
    void OnCompare16K();
    void OnCompareBin();
    // "分割成2K檔案": an SROM text into files of 2048 values.
    void OnSplit2K();
    // "24C128W": a ".Dat" file to a ".Bin" image of the chip model's EEPROM size.
    void On24C128W();

    // ---- SROM conversions and the firmware file checksum ----
    // Shows the SROM text dialog and reads the bytes into ConversionList with addresses from
    // `start`; false (the list untouched) on cancel and for a file that was refused.
    bool LoadSromText(uint16_t start);
    // ".ASM格式轉換", ".C 格式轉換", ".DAT格式轉換".
    void OnSromToAsm();
    void OnSromToTable();
    void OnSromToDat();
    // Shows the EEPROM text dialog and reads the bytes into UpdateImage, at most UpdateImageSize
    // of them (and never more than the buffer holds). Returns the count; 0 without a dialog when
    // there is no buffer, and 0 on cancel, for a refused file and for a file without numbers.
    int LoadHexByteText();
    // "軔體檔案加密": pads the chosen firmware file to 32768 bytes with 0xFF and stamps the image
    // checksum into it, replacing the file.
    void OnFirmwareChecksum();

  private:
    // Files of equal length and bytes are equal: the earlier report beside the second file is
    // removed (only a difference report, never another file of its name). Otherwise the report
    // lists every differing position within the first maxBytes bytes, the first one past them and
    // a difference in length.
    void Compare(std::size_t maxBytes, bool intoImageBuffers);
    // The first maxBytes bytes of a ".Bin" file chosen in the dialog (starting in `folder` when
    // one is given), with the file's length; its path goes to CurrentPath. Nothing on cancel and
    // on failure (message shown: the file can't be opened, is empty, or goes on past maxBytes
    // without a length).
    std::optional<platform::FileStart> LoadComparedFile(std::size_t maxBytes,
                                                        std::u16string_view folder);
    void RemoveEarlierReport(const std::u16string& path);
    bool SaveText(std::u16string_view path, const std::string& text);
    // Before a conversion replaces files that the user did not choose in a save dialog: true when
    // none of them exists, else the answer to one question naming those that exist (No by
    // default).
    bool MayReplace(std::span<const std::u16string> paths);
    // After a conversion: an information box naming the files it wrote.
    void TellWritten(std::span<const std::u16string> paths);
    // The outputs of a conversion: asks before replacing those that exist (MayReplace; No writes
    // nothing), writes them in turn with write(index) up to the first that fails (its message
    // shown), and tells the ones written. True when all were written.
    bool WriteOutputs(std::span<const std::u16string> paths,
                      const std::function<bool(std::size_t index)>& write);
    // ConversionList as a ".Dat" file to CurrentPath, and a text, as outputs of a conversion.
    bool SaveDatOutput();
    bool SaveTextOutput(const std::u16string& path, const std::string& text);

    MainWindowContext& context_;
    imagefiles::ImageFiles files_;
};
