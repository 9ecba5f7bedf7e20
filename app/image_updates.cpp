/*
 * Handles the buttons of the engineering image updates. Each handler stores the device-list
 * selection in selectedDevice, loads an image into program.UpdateImage, describes it and asks
 * through ConfirmImage. It then sets the progress range and hands the description to
 * FirmwareUpdate::StartImage, which runs the flash job. The debug update asks about the controller
 * only and calls BeginFlashUpdate(true). The DFU update first checks the controller's firmware
 * version against the chip's minimum, and on some chips it takes the boot-loader version from the
 * file name.
 */
#include "app/image_updates.h"

#include <algorithm>
#include <new>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "imagefiles/output_names.h"
#include "platform/text.h"
#include "protocol/chip_models.h"
#include "updater/flash_messages.h"

namespace {

namespace ids = control_ids;

using updater::kCannotWriteSector;
// The boot-loader image has four sectors; the progress bar counts them.
constexpr int kBootLoaderSectors = 4;

// The questions of the engineering mode, asked once the file is loaded: which file goes into
// which sectors of which controller. "更新SROM: 將檔案 /x/srom.txt 的資料寫入 [0]: Mouse 的感測器
// SROM, Flash Sector 61 - 62 (4096 個位元組)."
struct ImageQuestion {
    // The question reads: start, file, into, controller name, area, first sector, " - ", last
    // sector, then the byte count in brackets.
    std::u16string_view start;  // then the file
    std::u16string_view into;   // then the controller
    std::u16string_view area;   // then the first sector
};
constexpr ImageQuestion kDfuQuestion{u"更新DFU: 將檔案 ", u" 寫入 ",
                                     u" 的 Bootloader 區, Flash Sector "};
constexpr ImageQuestion kSromQuestion{u"更新SROM: 將檔案 ", u" 的資料寫入 ",
                                      u" 的感測器 SROM, Flash Sector "};
constexpr ImageQuestion kRfTestQuestion{u"更新RF測試: 將檔案 ", u" 寫入 ",
                                        u" 的 RF 測試程式區, Flash Sector "};
constexpr ImageQuestion kRfSromQuestion{u"更新RF-SROM: 將檔案 ", u" 的資料寫入 ",
                                        u" 的 RF SROM, Flash Sector "};
constexpr std::u16string_view kSectorTo = u" - ";
constexpr std::u16string_view kBytesOpen = u" (";
constexpr std::u16string_view kBytesClose = u" 個位元組).";
// The debug update writes the firmware this program carries: it names the controller only.
constexpr std::u16string_view kDebugQuestionStart = u"更新韌體(DBG): 清除 ";
constexpr std::u16string_view kDebugQuestionEnd =
    u" 的 Code Flash, 再寫入本程式所帶的韌體, 並顯示每個狀態.";

// The default branch covers Srom and any kind not listed, so those kinds get the SROM wording.
const ImageQuestion& QuestionOf(flash::ImageKind kind) {
    switch (kind) {
        case flash::ImageKind::BootLoader:
            return kDfuQuestion;
        case flash::ImageKind::RfTest:
            return kRfTestQuestion;
        case flash::ImageKind::RfSrom:
            return kRfSromQuestion;
        default:
            return kSromQuestion;
    }
}

}  // namespace

ImageUpdates::ImageUpdates(MainWindowContext& context, FirmwareUpdate& update, FileTools& tools)
    : context_(context), update_(update), tools_(tools) {}

void ImageUpdates::Register(platform::ui::CommandTable& commands) {
    using platform::ui::Notification;
    using platform::ui::ReachesDevice;
    // Each asks in its handler, once it knows the file and the sectors.
    commands.Add(
        ids::kDfuUpdateButton, Notification::Clicked, [this] { OnDfuUpdate(); }, ReachesDevice());
    commands.Add(
        ids::kDebugUpdateButton, Notification::Clicked, [this] { OnDebugUpdate(); },
        ReachesDevice());
    commands.Add(
        ids::kSromUpdateButton, Notification::Clicked, [this] { OnSromUpdate(); }, ReachesDevice());
    commands.Add(
        ids::kRfTestUpdateButton, Notification::Clicked, [this] { OnRfTestUpdate(); },
        ReachesDevice());
    commands.Add(
        ids::kRfSromUpdateButton, Notification::Clicked, [this] { OnRfSromUpdate(); },
        ReachesDevice());
}

// The last sector is sectorBase + max(SectorCount, 1) - 1. For example, a base of 61 with 2
// sectors gives "61 - 62", and 0 sectors gives "61 - 61".
bool ImageUpdates::ConfirmImage(std::u16string_view file, const flash::ImageDescription& image) {
    const ImageQuestion& question = QuestionOf(image.kind);
    std::u16string text(question.start);
    text += file;
    text += question.into;
    text += RunDeviceName(context_);
    text += question.area;
    text += platform::DecimalText(image.sectorBase);
    text += kSectorTo;
    text += platform::DecimalText(image.sectorBase + std::max(image.SectorCount(), 1) - 1);
    text += kBytesOpen;
    text += platform::DecimalText(image.size);
    text += kBytesClose;
    return ConfirmWrite(context_.mode, context_.dialog, text);
}

// A negative selection stores nothing and stops the update.
bool ImageUpdates::StoreSelection() {
    const int selection = context_.dialog.ComboSelection(ids::kDeviceList);
    if (selection < 0)
        return false;
    context_.selectedDevice = selection;
    return true;
}

// The old buffer is released first. On failure UpdateImage stays empty after the error box.
bool ImageUpdates::MakeImage(int bytes) {
    auto& image = context_.program.UpdateImage;
    image.clear();
    image.shrink_to_fit();
    try {
        image.assign(static_cast<std::size_t>(bytes), kErasedByte);
    } catch (const std::bad_alloc&) {
        ShowError(context_.dialog, kMemoryAllocationFailed);
        return false;
    }
    return true;
}

void ImageUpdates::OnDfuUpdate() {
    if (!StoreSelection())
        return;
    auto& tovik = context_.tovik;
    int flag = 0;
    int version = 0;
    const bool answered = tovik.ReadFirmwareVersion(flag, version);
    // No minimum for the chip skips the check. With a minimum, a device that gives no answer is
    // refused just like one whose version is too low.
    const std::optional<int> needed = protocol::DfuMinimumVersion(tovik.Chip());
    if (needed && (!answered || version < *needed)) {
        ShowError(context_.dialog, kNoSupport);
        return;
    }
    if (protocol::DfuVersionFromFileName(tovik.Chip()))
        ShowInformation(context_.dialog, kBootLoaderVersionNotice);
    RunDfuUpdate();
}

// Without a version in the file name, the path and the image stay unchanged. With one, the path is
// cut where the version begins and its low byte is stamped into the image.
void ImageUpdates::StampBootLoaderVersion() {
    auto& path = context_.program.Files.CurrentPath;
    const std::optional<imagefiles::BootLoaderVersion> found =
        imagefiles::BootLoaderVersionOfFileName(path.Text());
    if (!found)
        return;
    const std::u16string cut = path.Text().substr(0, found->cutAt);
    path.Assign(cut);  // shorter than the path it was, so it fits
    protocol::StampBootLoaderVersion(context_.tovik.Chip(), context_.program.UpdateImage,
                                     found->lowByte);
}

void ImageUpdates::RunDfuUpdate() {
    auto& program = context_.program;
    auto& dialog = context_.dialog;
    const uint16_t chip = context_.tovik.Chip();
    // The buffer holds one byte more than the loader may read.
    program.UpdateImageSize = flash::kBootLoaderArea;
    if (!MakeImage(kBootLoaderImageBytes + 1))
        return;
    if (tools_.Files().LoadBinFile(program.UpdateImage, kBootLoaderImageBytes) == 0)
        return;
    // The file name is taken before StampBootLoaderVersion may shorten the path, so the question
    // names the file as it was chosen.
    const std::u16string file = program.Files.CurrentPath.Text();
    if (protocol::DfuVersionFromFileName(chip))
        StampBootLoaderVersion();
    flash::ImageDescription image = flash::BootLoaderImage(chip, program.UpdateImage);
    if (!ConfirmImage(file, image))
        return;

    // The range is fixed at four sectors and is not taken from the description.
    dialog.ProgressSetRange(ids::kProgress, 0, kBootLoaderSectors);
    dialog.ProgressSetPosition(ids::kProgress, 0);
    update_.StartImage(std::move(image));
}

void ImageUpdates::OnDebugUpdate() {
    if (!StoreSelection())
        return;
    // This question has no file and no sectors: it names the controller only.
    std::u16string question(kDebugQuestionStart);
    question += RunDeviceName(context_);
    question += kDebugQuestionEnd;
    if (!ConfirmWrite(context_.mode, context_.dialog, question))
        return;
    update_.BeginFlashUpdate(true);
}

void ImageUpdates::OnSromUpdate() {
    RunFileImageUpdate(kSrom);
}

void ImageUpdates::OnRfTestUpdate() {
    RunFileImageUpdate(kRfTest);
}

void ImageUpdates::OnRfSromUpdate() {
    RunFileImageUpdate(kRfSrom);
}

// An image whose last sectors would have sector numbers the chip does not take is refused whole:
// writing the sectors it takes and failing at the first it does not would leave half an image.
bool ImageUpdates::SectorsFit(const flash::ImageDescription& image) {
    const std::optional<int> unwritable =
        flash::FirstUnwritableSector(context_.tovik.Chip(), image);
    if (!unwritable)
        return true;
    ShowError(context_.dialog, kCannotWriteSector, platform::DecimalText(*unwritable));
    return false;
}

void ImageUpdates::RunFileImageUpdate(const FileImage& what) {
    auto& program = context_.program;
    auto& dialog = context_.dialog;
    // UpdateImageSize is set before loading because LoadHexByteText takes its capacity from it.
    // For SROM that is min(4097, 4096) = 4096 bytes. It is then replaced by the count actually
    // loaded.
    program.UpdateImageSize = what.maxBytes;
    if (!MakeImage(what.bufferBytes))
        return;
    // The binary loader gets maxBytes as its limit, one byte less than the buffer.
    const int loaded = what.loader == Loader::HexByteText
                           ? tools_.LoadHexByteText()
                           : tools_.Files().LoadBinFile(program.UpdateImage,
                                                        static_cast<std::size_t>(what.maxBytes));
    // An empty or refused load is told as "FAILED".
    if (loaded <= 0) {
        ShowError(dialog, kLoadFailed);
        return;
    }
    program.UpdateImageSize = loaded;
    flash::ImageDescription image = flash::FileImage(what.kind, program.UpdateImage, loaded);
    // Sectors are checked before the question, so a refused image is never offered for writing.
    if (!SectorsFit(image))
        return;
    if (!ConfirmImage(program.Files.CurrentPath.Text(), image))
        return;

    // Integer division leaves a partial last sector out of the progress range.
    dialog.ProgressSetRange(ids::kProgress, 0,
                            loaded / static_cast<int>(FirmwareUpdate::kSectorBytes));
    dialog.ProgressSetPosition(ids::kProgress, 0);
    update_.StartImage(std::move(image));
}
