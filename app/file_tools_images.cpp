// The merge, compare and split commands of the file tools.
#include <algorithm>
#include <limits>
#include <string>

#include "app/file_tools.h"
#include "app/resources/dialog_103.h"
#include "app_support/messages.h"
#include "imagefiles/exports.h"
#include "imagefiles/hex_text.h"
#include "imagefiles/merge_dialog.h"
#include "imagefiles/output_names.h"
#include "platform/files.h"
#include "protocol/chip_models.h"

namespace {

constexpr uint8_t kErasedByte = 0xFF;
// "Firmware.Bin": the boot-loader part, then the application part of the chip's image area.
constexpr std::size_t kBootPartBytes = 0x2000;
constexpr std::size_t kMergedImageMaxBytes = kBootPartBytes + protocol::kLargeImageArea;
// The comparisons: an EEPROM image, and a flash image of up to 1 MiB.
constexpr std::size_t kCompare16KBytes = imagefiles::kImageBufferBytes;
constexpr std::size_t kCompareBinBytes = 1024 * 1024;
constexpr std::u16string_view kReportExtension = u".txt";
// The highest address of the 24C128W image; records above it are refused.
constexpr uint16_t kLast24C128WAddress = 0x1FFF;

// Widens each ASCII character of std::to_string's result, so 12 gives the UTF-16 text "12".
std::u16string Decimal(int value) {
    std::u16string text;
    for (const char c : std::to_string(value)) text += static_cast<char16_t>(c);
    return text;
}

}  // namespace

void FileTools::OnMergeFiles() {
    // The dialog gets the main dialog, the shared file state and two callbacks: one shows errors,
    // and one names the single file the merge wrote. DoModal returns when the dialog closes.
    imagefiles::CMergeDlg merge(
        MergeDialogTemplate(), context_.dialog, context_.program.Files,
        [](platform::MessageBoxes& owner, std::u16string_view text) { ShowError(owner, text); },
        [](platform::MessageBoxes& owner, std::u16string_view path) {
            const std::u16string paths[] = {std::u16string(path)};
            ShowInformation(owner, imagefiles::FilesWrittenText(paths));
        });
    merge.DoModal();
}

void FileTools::OnMergeProgram() {
    // Sized for the largest image area and filled with 0xFF, so bytes no file covers stay erased.
    // Only the boot part plus this chip's area is written.
    std::vector<uint8_t> image(kMergedImageMaxBytes, kErasedByte);
    const std::span<uint8_t> boot = std::span(image).first(kBootPartBytes);
    // Zero bytes loaded, as on cancel, ends the command before the application file is asked for.
    if (files_.LoadBinFile(boot, kBootPartBytes) == 0)
        return;
    const uint16_t chip = context_.tovik.Chip();
    // For such chips the boot file's path must carry a version, whose low byte is stamped into the
    // boot part.
    if (protocol::DfuVersionFromFileName(chip)) {
        const std::u16string bootPath = context_.program.Files.CurrentPath.Text();
        const std::optional<imagefiles::BootLoaderVersion> version =
            imagefiles::BootLoaderVersionOfFileName(bootPath);
        if (!version) {
            ShowError(context_.dialog, kNoBootLoaderVersion, bootPath);
            return;
        }
        protocol::StampBootLoaderVersion(chip, boot, version->lowByte);
    }
    // Example: with an image area of N bytes, the application occupies image[0x2000, 0x2000 + N),
    // and the written file is 0x2000 + N bytes long.
    const auto applicationBytes = static_cast<std::size_t>(protocol::ImageAreaSize(chip));
    const std::span<uint8_t> application =
        std::span(image).subspan(kBootPartBytes, applicationBytes);
    if (files_.LoadBinFile(application, applicationBytes) == 0)
        return;
    // A checksum failure is reported as a file length error, and nothing is written.
    if (!context_.tovik.ApplyImageChecksum(application, true)) {
        ShowError(context_.dialog, imagefiles::kFileLengthError);
        return;
    }
    // The name is fixed, so MayReplace asks before replacing an earlier merge.
    const std::u16string path[] = {files_.InCurrentFolder(kMergedFirmwareName)};
    WriteOutputs(path, [&](std::size_t) {
        return files_.SaveBinFile(path[0],
                                  std::span(image).first(kBootPartBytes + applicationBytes));
    });
}

std::optional<platform::FileStart> FileTools::LoadComparedFile(std::size_t maxBytes,
                                                               std::u16string_view folder) {
    const std::optional<std::u16string> path =
        files_.ChooseFile(imagefiles::ImageFileDialog::BinOpen, folder);
    if (!path)
        return std::nullopt;
    // CurrentPath takes the chosen path before the read, so it names the file even when the read
    // fails.
    context_.program.Files.CurrentPath.Assign(*path);
    std::optional<platform::FileStart> file = platform::ReadFileStart(*path, maxBytes);
    if (!file) {
        files_.CannotOpen(*path);
        return std::nullopt;
    }
    // A file that goes on past the bound without a length (a device) cannot be compared whole.
    if (file->bytes.empty() || !file->length) {
        ShowError(context_.dialog, imagefiles::kFileLengthError);
        return std::nullopt;
    }
    return file;
}

void FileTools::RemoveEarlierReport(const std::u16string& path) {
    // An earlier report is removed only when it exists, fits within kMaxCompareReportBytes and
    // reads as a compare report.
    if (!platform::PathExists(path))
        return;
    const std::optional<platform::FileStart> file =
        platform::ReadFileStart(path, imagefiles::kMaxCompareReportBytes);
    if (!file || file->more)
        return;
    const std::string_view text(reinterpret_cast<const char*>(file->bytes.data()),
                                file->bytes.size());
    if (!imagefiles::IsCompareReport(text))
        return;
    // A failed removal is reported as a file that cannot be opened.
    if (!platform::RemoveFile(path))
        files_.CannotOpen(path);
}

void FileTools::Compare(std::size_t maxBytes, bool intoImageBuffers) {
    imagefiles::ImageFileState& state = context_.program.Files;
    const std::optional<platform::FileStart> first = LoadComparedFile(maxBytes, {});
    if (!first)
        return;
    const std::u16string firstPath = state.CurrentPath.Text();
    // Only the 16K comparison copies, and its bound equals the image buffer size, so the copy
    // stays inside ImageBufferA.
    if (intoImageBuffers)
        std::copy(first->bytes.begin(), first->bytes.end(), state.ImageBufferA.begin());
    // The second file is chosen starting in the current folder, now the first file's folder.
    const std::u16string folder = state.CurrentFolder;
    // Resetting CurrentPath to the folder makes the second dialog start there.
    state.CurrentPath.Assign(folder);
    const std::optional<platform::FileStart> second = LoadComparedFile(maxBytes, folder);
    if (!second)
        return;
    const std::u16string secondPath = state.CurrentPath.Text();
    if (intoImageBuffers)
        std::copy(second->bytes.begin(), second->bytes.end(), state.ImageBufferB.begin());
    // Equal means equal length and equal bytes: files that both go on past the bound are
    // compared to the end of the shorter one, and their first difference there is reported.
    std::optional<imagefiles::ByteDifference> pastBound;
    // When only one file goes past the bound, the lengths already differ, and the report gives
    // that without reading further.
    if (first->more && second->more) {
        std::optional<platform::FileDifference> difference;
        // The files are compared from maxBytes to the end of the shorter one. A failure there ends
        // the comparison with the file length error.
        if (!platform::FindFirstDifference(firstPath, secondPath, maxBytes, difference)) {
            ShowError(context_.dialog, imagefiles::kFileLengthError);
            return;
        }
        if (difference)
            pastBound = {difference->position, difference->first, difference->second};
    }
    const std::string report = imagefiles::CompareReport(first->bytes, *first->length,
                                                         second->bytes, *second->length, pastBound);
    // Example: a second file b.bin gets its report at b.bin.txt beside it.
    const std::u16string reportPath = secondPath + std::u16string(kReportExtension);
    if (report.empty()) {
        RemoveEarlierReport(reportPath);
        ShowInformation(context_.dialog, kCompareEqual);
        return;
    }
    const std::u16string written[] = {reportPath};
    // Answering No still shows the result, but no report is written or named.
    const bool writeReport = MayReplace(written);
    // A failed save ends here, without the difference message.
    if (writeReport && !SaveText(reportPath, report))
        return;
    ShowError(context_.dialog, kCompareDifferent);
    if (writeReport)
        TellWritten(written);
}

void FileTools::OnCompare16K() {
    Compare(kCompare16KBytes, true);
}

void FileTools::OnCompareBin() {
    Compare(kCompareBinBytes, false);
}

void FileTools::OnSplit2K() {
    const std::optional<std::string> text =
        files_.LoadText(imagefiles::ImageFileDialog::SromTextOpen, imagefiles::kMaxTextFileBytes);
    if (!text)
        return;
    const imagefiles::HexNumbers numbers =
        imagefiles::ScanHexNumbers(*text, std::numeric_limits<std::size_t>::max());
    if (numbers.status != imagefiles::HexTextStatus::Read) {
        files_.ReportRefusedText(numbers.status);
        return;
    }
    const std::u16string input = context_.program.Files.CurrentPath.Text();
    const std::span<const uint32_t> values = numbers.values;
    std::vector<std::u16string> names;
    // One name per chunk, rounded up. With 2048 values a chunk, 5000 values give three files, the
    // last holding 904 values. No values give no files and no message.
    for (std::size_t start = 0; start < values.size(); start += imagefiles::kSplitChunkValues)
        names.push_back(imagefiles::MakeChunkName(input, static_cast<int>(names.size())));
    WriteOutputs(names, [&](std::size_t chunk) {
        const std::size_t start = chunk * imagefiles::kSplitChunkValues;
        // The last chunk takes only the values that are left.
        const std::size_t count = std::min(imagefiles::kSplitChunkValues, values.size() - start);
        return SaveText(names[chunk], imagefiles::HexValueLines(values.subspan(start, count)));
    });
}

void FileTools::On24C128W() {
    const int count = files_.LoadDatFile();
    if (count <= 0)
        return;
    const int eepromSize = context_.tovik.EepromByteCount();
    // An EEPROM size that is not positive or exceeds the image buffer ends the command silently.
    if (eepromSize <= 0 || static_cast<std::size_t>(eepromSize) > imagefiles::kImageBufferBytes)
        return;
    // More records than the EEPROM has bytes are refused before the buffer is touched.
    if (count > eepromSize) {
        ShowError(context_.dialog, imagefiles::kFileLengthError);
        return;
    }
    imagefiles::ImageFileState& state = context_.program.Files;
    state.ImageBufferA.fill(kErasedByte);
    int outside = 0;
    for (const imagefiles::SEepromRecord& record :
         std::span(state.LoadList.Records).first(static_cast<std::size_t>(count))) {
        const uint16_t address = record.Address();
        // Any address past 0x1FFF refuses the whole file with a format error, and nothing is
        // written.
        if (address > kLast24C128WAddress) {
            ShowError(context_.dialog, imagefiles::kFileFormatError);
            return;
        }
        state.ImageBufferA[address] = record.Value;
        // A record between the EEPROM size and 0x1FFF lands in the buffer but past the written
        // bytes, so it is counted. Example: a 4096-byte EEPROM with a record at 0x1800 counts one.
        if (address >= eepromSize)
            ++outside;
    }
    if (!files_.MakeOutputName(imagefiles::kBinExtension))
        return;
    const std::u16string path[] = {state.CurrentPath.Text()};
    if (!WriteOutputs(path, [&](std::size_t) {
            return files_.SaveBinFile(
                path[0], std::span(state.ImageBufferA).first(static_cast<std::size_t>(eepromSize)));
        }))
        return;
    // The count is shown only after the image was written.
    if (outside > 0)
        ShowError(context_.dialog, kRecordsOutsideEeprom, Decimal(outside));
}
