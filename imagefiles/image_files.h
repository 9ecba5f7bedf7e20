// The file operations of the engineering functions: ".Dat" and ".Bin" loads and saves, the text
// files of the conversions, the shared path and the output-name rules, each with its dialog and
// its messages.
//
// ImageFiles works on the program-wide ImageFileState that the main window owns, shows its file
// dialogs on a Dialog, and tells every failure once, through the message routine it is given
// (the main window passes its ShowError), so that this layer does not depend on the application.
// A result of 0 or false means that nothing usable was loaded or written; the message has then
// been shown, or none because the user cancelled or a ".Dat" file held no records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imagefiles/file_dialogs.h"
#include "imagefiles/hex_text.h"
#include "imagefiles/image_records.h"
#include "platform/ui/dialog.h"

namespace imagefiles {

// The messages of failed file operations (the path follows the first one).
inline constexpr std::u16string_view kCannotOpenFile = u"不能打開檔案: ";
inline constexpr std::u16string_view kFileLengthError = u"檔案長度錯誤";
inline constexpr std::u16string_view kFileFormatError = u"檔案格式錯誤";
// The title, then each path on a line of its own.
std::u16string TitledPathList(std::u16string_view title, std::span<const std::u16string> paths);
// Told after files were written, followed by their paths, one a line.
inline constexpr std::u16string_view kFilesWritten = u"已寫入檔案:";
// kFilesWritten and the paths.
std::u16string FilesWrittenText(std::span<const std::u16string> paths);

// What stops a write, said before a run that writes its file (the folder or the file follows).
inline constexpr std::u16string_view kCannotWriteFolder = u"無法在此資料夾寫入檔案: ";
inline constexpr std::u16string_view kCannotWriteFile = u"無法寫入此檔案: ";
// After that message when the data exist nowhere else yet, before the save dialog opens again.
inline constexpr std::u16string_view kNotSavedYet = u"\n\n資料尚未存檔: 請另選一個檔案.";

// The message of what would stop a whole-file write to the path now (platform::FindWriteObstacle):
// kCannotWriteFolder or kCannotWriteFile followed by the folder or the file; nothing when the
// write could take place.
std::optional<std::u16string> WriteObstacleText(std::u16string_view path);

// The largest text file a reader takes (hexadecimal byte and EEPROM texts).
inline constexpr std::size_t kMaxTextFileBytes = 4 * 1024 * 1024;

// Shows one error message (the main window's ShowError).
using ErrorReporter = std::function<void(std::u16string_view text)>;

class ImageFiles {
  public:
    ImageFiles(ImageFileState& state, platform::ui::Dialog& dialog, ErrorReporter showError);

    ImageFileState& State() { return state_; }

    // Shows the ".Dat" open dialog, keeps the path in CurrentPath and reads the file into
    // LoadList (count included). Returns the record count; 0 on cancel, on failure and for a
    // file of no records. A count above 8192 is refused with kFileFormatError.
    int LoadDatFile();
    // The same, with the path and records going to the caller's instead.
    int LoadDatFileTo(PathText& path, std::span<SEepromRecord, kMaxRecords> records);
    // Shows the ".Bin" open dialog, keeps the path, loads up to 8192 bytes into ImageBufferA and
    // makes ConversionList of them (record i: address i, byte i). A longer file gives its first
    // 8192 bytes. True when at least one byte was loaded.
    bool LoadBinAsRecords();
    // Shows the ".Bin" open dialog, keeps the path, and places a file of 1 to maxBytes bytes at
    // the start of the buffer; the rest of the buffer keeps what the caller put there. Returns
    // the byte count; 0 at once, without a dialog, when maxBytes is 0 or the buffer holds fewer
    // than maxBytes bytes. A longer file is refused with kFileLengthError and nothing of it
    // reaches the buffer.
    int LoadBinFile(std::span<uint8_t> buffer, std::size_t maxBytes);
    // Writes ConversionList as a ".Dat" file to CurrentPath. No dialog.
    bool SaveDatFile();
    // Writes the bytes to the file at the path, creating or replacing it. No dialog.
    bool SaveBinFile(std::u16string_view path, std::span<const uint8_t> bytes);
    // Shows the ".Dat" save dialog (which asks before overwriting) and keeps the chosen path in
    // CurrentPath; false on cancel.
    bool ChooseDatSavePath();
    // ChooseDatSavePath and SaveDatFile for a list that exists nowhere else (a read of the
    // EEPROM, a merge): a file that cannot be written is said (followed by kNotSavedYet) and the
    // dialog opens again, until the file is written (true) or the user cancels (false).
    bool SaveDatUntilWritten();
    // Apply the output-name rules (output_names.h) to CurrentPath. A name that would not fit is
    // refused with kCannotOpenFile and CurrentPath stays as it was.
    bool MakeOutputName(std::u16string_view extension);
    bool MakeSuffixedOutputName(std::u16string_view extension);

    // Shows an open dialog (EepromTextOpen or SromTextOpen), keeps the path, and gives the
    // lines of the text file (CR LF or LF line ends). A file longer than maxBytes is refused with
    // kFileLengthError. Nothing on cancel or failure.
    std::optional<std::vector<std::string>> LoadTextFile(ImageFileDialog which,
                                                         std::size_t maxBytes);
    // The same, giving the file's text as it stands (for the readers of hexadecimal text).
    std::optional<std::string> LoadText(ImageFileDialog which, std::size_t maxBytes);
    // Writes the text to the file at the path, each "\n" as CR LF.
    bool SaveTextFile(std::u16string_view path, std::string_view text);

    // Shows the dialog, starting in `folder` when one is given and else in the current folder
    // (where the last file was chosen), and gives the chosen path; the current folder becomes
    // the folder of that file. Nothing on cancel and (with its message)
    // for a path longer than CurrentPath holds. CurrentPath is not touched.
    std::optional<std::u16string> ChooseFile(ImageFileDialog which,
                                             std::u16string_view folder = {});
    // The path of a file of this name in the current folder.
    std::u16string InCurrentFolder(std::u16string_view name) const;
    // Shows the message for a hexadecimal text that was refused (hex_text.h): kFileFormatError
    // for a word that is no number or an address without value, kFileLengthError for more
    // numbers than the target holds.
    void ReportRefusedText(HexTextStatus status);
    // Shows kCannotOpenFile followed by the path.
    void CannotOpen(std::u16string_view path);
    const ErrorReporter& ShowError() const { return showError_; }

  private:
    // Shows the dialog; the chosen path, or nothing on cancel and (with its message) for a path
    // longer than CurrentPath holds.
    std::optional<std::u16string> ChoosePath(ImageFileDialog which,
                                             std::u16string_view folder = {});
    // The record count, or -1 after a failure (its message shown).
    int LoadDat(const std::u16string& path, std::span<SEepromRecord, kMaxRecords> records);
    // Writes atomically. A failure before the file exists is kCannotOpenFile; later, one before
    // `countBytes` bytes were written is kFileLengthError, any other kFileFormatError.
    bool Write(std::u16string_view path, std::span<const uint8_t> bytes, std::size_t countBytes);
    std::optional<std::vector<uint8_t>> LoadBytes(ImageFileDialog which, std::size_t maxBytes);

    ImageFileState& state_;
    platform::ui::Dialog& dialog_;
    ErrorReporter showError_;
};

}  // namespace imagefiles
