#include "app/image_updates.h"

#include <algorithm>
#include <new>

#include "app/messages.h"
#include "app/resources/control_ids.h"
#include "platform/text.h"
#include "protocol/chip_models.h"

namespace {

namespace ids = control_ids;

constexpr std::u16string_view kCannotWriteSector = u"無法寫入 Sector No:";
constexpr std::u16string_view kVersionTag = u"-v";
constexpr char16_t kVersionEnd = u'.';
constexpr char16_t kFolderSeparator = u'/';
constexpr int kDecimalBase = 10;
constexpr unsigned kLowByteMask = 0xFF;
// The boot-loader image has four sectors; the progress bar counts them.
constexpr int kBootLoaderSectors = 4;

bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int SectorCountOf(int bytes) {
    const auto sector = static_cast<int>(FirmwareUpdate::kSectorBytes);
    return (bytes + sector - 1) / sector;
}

}  // namespace

// Only the file name counts: a folder such as "x-vendor" holds a "-v" too. Of the file name, the
// first "-v" counts, and only when decimal digits and then a dot follow it; any other name leaves
// the image as loaded. The low 8 bits of the number are kept, so digits past any length are
// folded in without overflow.
std::optional<BootLoaderVersion> BootLoaderVersionOfPath(std::u16string_view path) {
    const std::size_t slash = path.rfind(kFolderSeparator);
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::size_t tag = path.find(kVersionTag, nameStart);
    if (tag == std::u16string_view::npos)
        return std::nullopt;
    std::size_t at = tag + kVersionTag.size();
    const std::size_t digitsStart = at;
    unsigned value = 0;
    while (at < path.size() && IsDecimalDigit(path[at])) {
        value = (value * kDecimalBase + static_cast<unsigned>(path[at] - u'0')) & kLowByteMask;
        ++at;
    }
    if (at == digitsStart || at >= path.size() || path[at] != kVersionEnd)
        return std::nullopt;
    return BootLoaderVersion{static_cast<uint8_t>(value), at};
}

ImageUpdates::ImageUpdates(MainWindowContext& context, FirmwareUpdate& update, FileTools& tools)
    : context_(context), update_(update), tools_(tools) {}

void ImageUpdates::Register(platform::ui::CommandTable& commands) {
    using platform::ui::Notification;
    commands.Add(ids::kDfuUpdateButton, Notification::Clicked, [this] { OnDfuUpdate(); });
    commands.Add(ids::kDebugUpdateButton, Notification::Clicked, [this] { OnDebugUpdate(); });
    commands.Add(ids::kSromUpdateButton, Notification::Clicked, [this] { OnSromUpdate(); });
    commands.Add(ids::kRfTestUpdateButton, Notification::Clicked, [this] { OnRfTestUpdate(); });
    commands.Add(ids::kRfSromUpdateButton, Notification::Clicked, [this] { OnRfSromUpdate(); });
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
    update_.VerboseUpdate = false;
    RunDfuUpdate();
}

void ImageUpdates::StampBootLoaderVersion() {
    auto& path = context_.program.Files.CurrentPath;
    const std::optional<BootLoaderVersion> found = BootLoaderVersionOfPath(path.Text());
    if (!found)
        return;
    const std::u16string cut = path.Text().substr(0, found->cutAt);
    path.Assign(cut);  // shorter than the path it was, so it fits
    auto& image = context_.program.UpdateImage;
    image[kVersionMarkOffset] = kVersionMark;
    image[kVersionOffset] = found->lowByte;
}

void ImageUpdates::RunDfuUpdate() {
    auto& program = context_.program;
    auto& tovik = context_.tovik;
    auto& dialog = context_.dialog;
    program.UpdateImageSize = FirmwareUpdate::kBootLoaderImageArea;
    if (!MakeImage(kBootLoaderImageBytes + 1))
        return;
    if (tools_.Files().LoadBinFile(program.UpdateImage, kBootLoaderImageBytes) == 0)
        return;
    if (protocol::DfuVersionFromFileName(tovik.Chip()))
        StampBootLoaderVersion();

    dialog.ProgressSetRange(ids::kProgress, 0, kBootLoaderSectors);
    dialog.ProgressSetPosition(ids::kProgress, 0);

    if (!tovik.SendControlCommand(protocol::DfuStartCommand(tovik.Chip()))) {
        ShowError(dialog, kCommandFailed);
        return;
    }
    if (update_.WriteFirstSector(0))
        return;
    ShowError(dialog, kCannotWriteSector, platform::DecimalText(0));
    tovik.SendControlCommand(protocol::DfuAbortCommand(tovik.Chip()));
}

void ImageUpdates::OnDebugUpdate() {
    if (!StoreSelection())
        return;
    update_.VerboseUpdate = true;
    update_.BeginFlashUpdate();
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
bool ImageUpdates::SectorsFit(int sectorBase) {
    const int writable =
        std::max(0, protocol::MaxSectorNumber(context_.tovik.Chip()) - sectorBase + 1);
    if (SectorCountOf(context_.program.UpdateImageSize) <= writable)
        return true;
    ShowError(context_.dialog, kCannotWriteSector, platform::DecimalText(writable));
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
    if (!SectorsFit(what.sectorBase))
        return;

    dialog.ProgressSetRange(ids::kProgress, 0,
                            loaded / static_cast<int>(FirmwareUpdate::kSectorBytes));
    dialog.ProgressSetPosition(ids::kProgress, 0);
    update_.VerboseUpdate = false;
    if (update_.WriteFirstSector(what.sectorBase))
        return;
    ShowError(dialog, kCannotWriteSector, platform::DecimalText(0));
}
