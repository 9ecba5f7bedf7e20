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

// Asked first in the engineering mode.
constexpr std::u16string_view kDfuQuestion =
    u"更新DFU: 將所選 .Bin 檔的 Bootloader 寫入所選控制器的 Bootloader "
    u"區 (8 KiB, Sector 0 至 3).";
constexpr std::u16string_view kDebugQuestion =
    u"更新韌體(DBG): 清除所選控制器的 Code Flash, 再寫入本程式所帶的韌體,"
    u" 並顯示每個狀態.";
constexpr std::u16string_view kSromQuestion =
    u"更新SROM: 將所選文字檔的資料寫入使用中控制器的 Flash Sector "
    u"61 及 62 (感測器 SROM).";
constexpr std::u16string_view kRfTestQuestion =
    u"更新RF測試: 將所選 .Bin 檔寫入使用中控制器的 Flash Sector "
    u"53 至 62 (RF 測試程式).";
constexpr std::u16string_view kRfSromQuestion =
    u"更新RF-SROM: 將所選文字檔的資料寫入使用中控制器的 Flash Sector "
    u"59 及 60 (RF SROM).";

}  // namespace

ImageUpdates::ImageUpdates(MainWindowContext& context, FirmwareUpdate& update, FileTools& tools)
    : context_(context), update_(update), tools_(tools) {}

void ImageUpdates::Register(platform::ui::CommandTable& commands) {
    using platform::ui::Notification;
    using platform::ui::ReachesDeviceAsking;
    commands.Add(
        ids::kDfuUpdateButton, Notification::Clicked, [this] { OnDfuUpdate(); },
        ReachesDeviceAsking(kDfuQuestion));
    commands.Add(
        ids::kDebugUpdateButton, Notification::Clicked, [this] { OnDebugUpdate(); },
        ReachesDeviceAsking(kDebugQuestion));
    commands.Add(
        ids::kSromUpdateButton, Notification::Clicked, [this] { OnSromUpdate(); },
        ReachesDeviceAsking(kSromQuestion));
    commands.Add(
        ids::kRfTestUpdateButton, Notification::Clicked, [this] { OnRfTestUpdate(); },
        ReachesDeviceAsking(kRfTestQuestion));
    commands.Add(
        ids::kRfSromUpdateButton, Notification::Clicked, [this] { OnRfSromUpdate(); },
        ReachesDeviceAsking(kRfSromQuestion));
}

bool ImageUpdates::StoreSelection() {
    const int selection = context_.dialog.ComboSelection(ids::kDeviceList);
    if (selection < 0)
        return false;
    context_.selectedDevice = selection;
    return true;
}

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
    const std::optional<int> needed = protocol::DfuMinimumVersion(tovik.Chip());
    if (needed && (!answered || version < *needed)) {
        ShowError(context_.dialog, kNoSupport);
        return;
    }
    if (protocol::DfuVersionFromFileName(tovik.Chip()))
        ShowInformation(context_.dialog, kBootLoaderVersionNotice);
    RunDfuUpdate();
}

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
    program.UpdateImageSize = flash::kBootLoaderArea;
    if (!MakeImage(kBootLoaderImageBytes + 1))
        return;
    if (tools_.Files().LoadBinFile(program.UpdateImage, kBootLoaderImageBytes) == 0)
        return;
    if (protocol::DfuVersionFromFileName(chip))
        StampBootLoaderVersion();

    dialog.ProgressSetRange(ids::kProgress, 0, kBootLoaderSectors);
    dialog.ProgressSetPosition(ids::kProgress, 0);
    update_.StartImage(flash::BootLoaderImage(chip, program.UpdateImage));
}

void ImageUpdates::OnDebugUpdate() {
    if (!StoreSelection())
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
    program.UpdateImageSize = what.maxBytes;
    if (!MakeImage(what.bufferBytes))
        return;
    const int loaded = what.loader == Loader::HexByteText
                           ? tools_.LoadHexByteText()
                           : tools_.Files().LoadBinFile(program.UpdateImage,
                                                        static_cast<std::size_t>(what.maxBytes));
    if (loaded <= 0) {
        ShowError(dialog, kLoadFailed);
        return;
    }
    program.UpdateImageSize = loaded;
    flash::ImageDescription image = flash::FileImage(what.kind, program.UpdateImage, loaded);
    if (!SectorsFit(image))
        return;

    dialog.ProgressSetRange(ids::kProgress, 0,
                            loaded / static_cast<int>(FirmwareUpdate::kSectorBytes));
    dialog.ProgressSetPosition(ids::kProgress, 0);
    update_.StartImage(std::move(image));
}
