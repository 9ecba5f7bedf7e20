/*
 * Handles two device-reaching buttons that move one macro between a ".Mac" file and a numbered
 * device slot. Each handler first checks the slot box through CheckedSlot and then asks for a
 * path. To send, it reads the file and writes its image through context_.tovik.WriteMacro after a
 * confirmation. To save, it reads the slot with ReadMacro and writes the whole file. Every step
 * reports its own failure to the dialog and returns early, so no later step runs after a refusal
 * or error. The class keeps no state besides the shared window context.
 */
#include "console/macro_transfer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "imagefiles/image_files.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/file_dialog.h"

namespace console {
namespace {

namespace ids = control_ids;
using platform::ui::Notification;

constexpr std::u16string_view kMacroFilter = u"Macro File (*.Mac)|*.mac|All Files (*.*)|*.*||";
constexpr std::u16string_view kMacroExtension = u"MAC";
constexpr std::size_t kSlotBoxUnits = 9;
constexpr int kNoSlot = -1;

// A slot that the device has: 0 to 255.
bool ValidSlot(int slot) {
    return slot >= 0 && slot <= static_cast<int>(protocol::kHighestMacroSlot);
}

std::optional<std::u16string> ChooseMacroPath(platform::ui::Dialog& dialog,
                                              platform::ui::FileDialogKind kind) {
    platform::ui::FileDialogRequest request;
    request.kind = kind;
    request.filter = std::u16string(kMacroFilter);
    request.defaultExtension = std::u16string(kMacroExtension);
    request.overwritePrompt = true;
    return dialog.ShowFileDialog(request);
}

// Asked in the engineering mode once the file is read: "寫入巨集檔至滑鼠: 以檔案 /x/a.Mac
// 的巨集覆寫 [0]: Mouse 的巨集 42."
constexpr std::u16string_view kMacroQuestionStart = u"寫入巨集檔至滑鼠: 以檔案 ";
constexpr std::u16string_view kMacroQuestionInto = u" 的巨集覆寫 ";
constexpr std::u16string_view kMacroQuestionSlot = u" 的巨集 ";
constexpr std::u16string_view kMacroQuestionEnd = u".";

}  // namespace

MacroTransfer::MacroTransfer(MainWindowContext& context) : context_(context) {}

// The timer table is unused and only keeps the Register signature shared with SensorRegisters;
// both buttons are marked ReachesDevice.
void MacroTransfer::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable&) {
    commands.Add(
        ids::kMacroToDeviceButton, Notification::Clicked, [this] { OnMacroToDevice(); },
        platform::ui::ReachesDevice());
    commands.Add(
        ids::kMacroFromDeviceButton, Notification::Clicked, [this] { OnMacroFromDevice(); },
        platform::ui::ReachesDevice());
}

// ParseBoxNumber checks the first 9 characters against 0 to the highest slot. Any failure
// collapses to kNoSlot (-1), which ValidSlot rejects.
int MacroTransfer::SlotNumber() const {
    constexpr NumberRange kSlots{0, protocol::kHighestMacroSlot};
    const CheckedNumber slot =
        ParseBoxNumber(context_.dialog.GetItemText(ids::kMacroSlotEdit), kSlotBoxUnits, kSlots);
    return slot.ok() ? static_cast<int>(slot.value) : kNoSlot;
}

std::optional<int> MacroTransfer::CheckedSlot() {
    platform::ui::Dialog& dialog = context_.dialog;
    const std::u16string text = dialog.GetItemText(ids::kMacroSlotEdit);
    // The raw text is kept apart from the parsed slot so that the error message quotes exactly
    // what was typed.
    const int slot = SlotNumber();
    // An empty box would read as slot 0: the user named none.
    if (text.empty() || !ValidSlot(slot)) {
        ShowError(dialog, kMacroSlotError, text);
        return std::nullopt;
    }
    return slot;
}

// The slot is checked before the Open dialog, so a bad slot is reported before any file is chosen.
// The success line appears only when SendMacroFile returns true.
void MacroTransfer::OnMacroToDevice() {
    const std::optional<int> slot = CheckedSlot();
    if (!slot)
        return;
    const std::optional<std::u16string> path =
        ChooseMacroPath(context_.dialog, platform::ui::FileDialogKind::Open);
    if (!path)
        return;
    if (!SendMacroFile(*slot, *path))
        return;
    ShowInformation(context_.dialog, std::u16string(kMacroWritten) + platform::DecimalText(*slot) +
                                         std::u16string(kMacroFrom) + *path);
}

void MacroTransfer::OnMacroFromDevice() {
    const std::optional<int> slot = CheckedSlot();
    if (!slot)
        return;
    const std::optional<std::u16string> path =
        ChooseMacroPath(context_.dialog, platform::ui::FileDialogKind::Save);
    if (!path)
        return;
    // Said before the slot is read.
    if (const std::optional<std::u16string> obstacle = imagefiles::WriteObstacleText(*path)) {
        ShowError(context_.dialog, *obstacle);
        return;
    }
    if (!SaveDeviceMacro(*slot, *path))
        return;
    ShowInformation(context_.dialog, std::u16string(kMacroSaved) + platform::DecimalText(*slot) +
                                         std::u16string(kMacroFrom) + *path);
}

bool MacroTransfer::SendMacroFile(int slot, std::u16string_view path) {
    platform::ui::Dialog& dialog = context_.dialog;
    if (path.empty()) {
        ShowError(dialog, kNoPath);
        return false;
    }
    // The header and one macro image are all a macro file is read for.
    const std::optional<platform::FileStart> start =
        platform::ReadFileStart(std::u16string(path), kMacroFileBytes);
    if (!start) {
        ShowError(dialog, kFileNotFound, path);
        return false;
    }
    // With a valid header announcing 2048 bytes, a 100-byte file gives BadLoad; a wrong marker or
    // version gives BadFormat.
    const MacroFile file = ReadMacroFile(start->bytes);
    if (file.status == MacroFileStatus::BadFormat) {
        ShowError(dialog, kBadMacroFormat);
        return false;
    }
    if (file.status == MacroFileStatus::BadLoad) {
        ShowError(dialog, kBadMacroLoad);
        return false;
    }
    // The description is shown before the confirmation, so the user sees what is about to
    // overwrite the slot.
    ShowMacroInfo(file.image);
    if (!ConfirmMacroWrite(slot, path))
        return false;
    // The slot is checked again because SendMacroFile is public and takes any int. A bad slot and
    // a refused write give the same message.
    if (!ValidSlot(slot) ||
        !context_.tovik.WriteMacro(static_cast<unsigned>(slot), file.image.data())) {
        ShowError(dialog, kMacroWriteFailed);
        return false;
    }
    return true;
}

bool MacroTransfer::ConfirmMacroWrite(int slot, std::u16string_view path) {
    // The question joins the file path, the device name from RunDeviceName and the decimal slot.
    // ConfirmWrite decides from context_.mode whether to ask.
    std::u16string question(kMacroQuestionStart);
    question += path;
    question += kMacroQuestionInto;
    question += RunDeviceName(context_);
    question += kMacroQuestionSlot;
    question += platform::DecimalText(slot);
    question += kMacroQuestionEnd;
    return ConfirmWrite(context_.mode, context_.dialog, question);
}

bool MacroTransfer::SaveDeviceMacro(int slot, std::u16string_view path) {
    platform::ui::Dialog& dialog = context_.dialog;
    if (path.empty()) {
        ShowError(dialog, kNoPath);
        return false;
    }
    // The image is zero-filled before the read. The file is written only after ReadMacro succeeds,
    // so a failed read never touches the path.
    MacroImage image{};
    if (!ValidSlot(slot) || !context_.tovik.ReadMacro(static_cast<unsigned>(slot), image.data())) {
        ShowError(dialog, kMacroReadFailed);
        return false;
    }
    // An all-0xFF image is still saved as a file; only the message shown differs.
    if (IsEmptyMacro(image))
        ShowInformation(dialog, std::u16string(kEmptyMacroSlot) + platform::DecimalText(slot));
    else
        ShowMacroInfo(image);
    if (!platform::WriteWholeFile(std::u16string(path), MacroFileBytes(image))) {
        ShowError(dialog, kMacroSaveFailed, path);
        return false;
    }
    return true;
}

bool MacroTransfer::IsEmptyMacro(std::span<const uint8_t, kMacroImageBytes> image) {
    constexpr uint8_t kErased = 0xFF;
    return std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == kErased; });
}

void MacroTransfer::ShowMacroInfo(std::span<const uint8_t, kMacroImageBytes> image) {
    ShowInformation(context_.dialog, MacroInfoText(image));
}

}  // namespace console
