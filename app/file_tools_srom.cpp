// The SROM conversions and the firmware file checksum of the file tools.
#include <algorithm>
#include <new>

#include "app/file_tools.h"
#include "app_support/messages.h"
#include "imagefiles/hex_text.h"
#include "imagefiles/output_names.h"

namespace {

// SROM code lands at this EEPROM address in a ".Dat" file; the tables start at 0.
constexpr uint16_t kSromTableStart = 0x0000;
constexpr uint16_t kSromDatStart = 0x1400;
// The firmware file that the checksum command writes back, padded with erased bytes.
constexpr std::size_t kFirmwareFileBytes = 0x8000;
constexpr uint8_t kErasedByte = 0xFF;

}  // namespace

bool FileTools::LoadSromText(uint16_t start) {
    const std::optional<std::string> text =
        files_.LoadText(imagefiles::ImageFileDialog::SromTextOpen, imagefiles::kMaxTextFileBytes);
    if (!text)
        return false;
    const imagefiles::HexTextStatus status =
        imagefiles::ReadSromText(*text, start, context_.program.Files.ConversionList);
    if (status != imagefiles::HexTextStatus::Read) {
        files_.ReportRefusedText(status);
        return false;
    }
    return true;
}

void FileTools::OnSromToAsm() {
    if (!LoadSromText(kSromTableStart) || !files_.MakeSuffixedOutputName(imagefiles::kAsmExtension))
        return;
    ExportSromAsm();
}

void FileTools::OnSromToTable() {
    if (!LoadSromText(kSromTableStart) || !files_.MakeSuffixedOutputName(imagefiles::kTblExtension))
        return;
    ExportSromTable();
}

void FileTools::OnSromToDat() {
    if (!LoadSromText(kSromDatStart) || !files_.MakeSuffixedOutputName(imagefiles::kDatExtension))
        return;
    SaveDatOutput();
}

int FileTools::LoadHexByteText() {
    ProgramState& program = context_.program;
    const std::size_t capacity = std::min(
        program.UpdateImage.size(), static_cast<std::size_t>(std::max(program.UpdateImageSize, 0)));
    if (capacity == 0)
        return 0;
    const std::optional<std::string> text =
        files_.LoadText(imagefiles::ImageFileDialog::EepromTextOpen, imagefiles::kMaxTextFileBytes);
    if (!text)
        return 0;
    std::size_t count = 0;
    const imagefiles::HexTextStatus status =
        imagefiles::ReadHexBytes(*text, std::span(program.UpdateImage).first(capacity), count);
    if (status != imagefiles::HexTextStatus::Read) {
        files_.ReportRefusedText(status);
        return 0;
    }
    return static_cast<int>(count);
}

void FileTools::OnFirmwareChecksum() {
    // A buffer of the command's own: a flash run that is going on keeps its image.
    std::vector<uint8_t> image;
    try {
        image.assign(kFirmwareFileBytes, kErasedByte);
    } catch (const std::bad_alloc&) {
        ShowError(context_.dialog, kMemoryAllocationFailed);
        return;
    }
    if (files_.LoadBinFile(image, kFirmwareFileBytes) == 0)
        return;
    if (!context_.tovik.ApplyImageChecksum(image, false)) {
        ShowError(context_.dialog, imagefiles::kFileLengthError);
        return;
    }
    // The chosen file was opened for reading: replacing it is asked too.
    const std::u16string path[] = {context_.program.Files.CurrentPath.Text()};
    WriteOutputs(path, [&](std::size_t) { return files_.SaveBinFile(path[0], image); });
}
