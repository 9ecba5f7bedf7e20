#include "app/firmware_update.h"

#include <algorithm>
#include <new>

#include "app/messages.h"
#include "app/resources/control_ids.h"
#include "app/timer_ids.h"
#include "platform/text.h"
#include "protocol/chip_models.h"

namespace {

constexpr std::u16string_view kMemoryFailure = u"記憶體配置失敗!";
constexpr std::u16string_view kCannotClearFlash = u"無法清除Code Flash";
constexpr std::u16string_view kWriteStartFailed = u"初始寫入錯誤";
constexpr std::u16string_view kCannotWriteSector = u"無法寫入 Sector No:";
constexpr std::u16string_view kBootModeStart = u"Boot Mode, Start Update...";
constexpr std::u16string_view kApplicationMode = u"AP Mode";
constexpr std::u16string_view kFinished = u"Finished!";

}  // namespace

FirmwareUpdate::FirmwareUpdate(MainWindowContext& context, std::span<const uint8_t> firmware)
    : context_(context), firmware_(firmware) {}

void FirmwareUpdate::Register(platform::ui::CommandTable& commands,
                              platform::ui::TimerTable& timers) {
    commands.Add(control_ids::kStartUpdateButton, platform::ui::Notification::Clicked,
                 [this] { OnStartUpdate(); });
    timers.Add(timer_ids::kBootWait, [this] { OnBootWaitTimer(); });
    timers.Add(timer_ids::kSectorWrite, [this] { OnSectorTimer(); });
    timers.Add(timer_ids::kFinish, [this] { OnFinishTimer(); });
}

int FirmwareUpdate::SectorCount() const {
    return (context_.program.UpdateImageSize + kSectorBytes - 1) / kSectorBytes;
}

void FirmwareUpdate::OnStartUpdate() {
    const int selection = context_.dialog.ComboSelection(control_ids::kDeviceList);
    if (selection < 0)
        return;
    context_.selectedDevice = selection;

    // The table's accessors give 0xFFFF for a line without an entry.
    auto& tovik = context_.tovik;
    const CHidClient& table = context_.deviceTable;
    tovik.LargeReportVid = table.GetDeviceVID(selection);
    tovik.LargeReportPid = table.GetDevicePID(selection);
    tovik.SetChipModel(table.GetDeviceVer(selection));
    VerboseUpdate = false;
    BeginFlashUpdate();
}

void FirmwareUpdate::BeginFlashUpdate() {
    auto& program = context_.program;
    auto& tovik = context_.tovik;
    program.UpdateImage.clear();
    program.UpdateImage.shrink_to_fit();
    program.UpdateImageSize = protocol::ImageAreaSize(tovik.Chip());
    try {
        program.UpdateImage.assign(kUpdateImageBytes, kImageFill);
    } catch (const std::bad_alloc&) {
        ShowError(context_.dialog, kMemoryFailure);
        return;
    }
    const std::size_t copied = std::min(firmware_.size(), program.UpdateImage.size());
    std::copy_n(firmware_.begin(), copied, program.UpdateImage.begin());

    context_.dialog.ProgressSetRange(control_ids::kProgress, 0, SectorCount());
    context_.dialog.ProgressSetPosition(control_ids::kProgress, 0);

    if (!protocol::TreatAsBootMode(tovik.Chip()) && !tovik.IsInBootMode()) {
        RequestBootMode();
        return;
    }
    if (VerboseUpdate)
        ShowInformation(context_.dialog, kBootModeStart);
    BeginSectorWrites();
}

void FirmwareUpdate::RequestBootMode() {
    if (!context_.tovik.SendBootRequest()) {
        ShowError(context_.dialog, kCannotClearFlash);
        return;
    }
    if (VerboseUpdate)
        ShowInformation(context_.dialog, kApplicationMode);
    RetryCount = 0;
    context_.dialog.SetTimer(timer_ids::kBootWait, kStepPeriod);
}

void FirmwareUpdate::OnBootWaitTimer() {
    context_.dialog.KillTimer(timer_ids::kBootWait);
    auto& tovik = context_.tovik;
    if (protocol::TreatAsBootMode(tovik.Chip()) || tovik.IsInBootMode()) {
        RetryCount = 0;
        StartFlashWrite();
        BeginSectorWrites();
        return;
    }
    if (RetryCount >= kBootModeRetries) {
        RetryCount = 0;
        ShowError(context_.dialog, kCannotClearFlash);
        return;
    }
    ++RetryCount;
    context_.dialog.SetTimer(timer_ids::kBootWait, kStepPeriod);
}

void FirmwareUpdate::StartFlashWrite() {
    if (!context_.tovik.SendWriteStart()) {
        ShowError(context_.dialog, kWriteStartFailed);
        return;
    }
    RetryCount = 0;
    SectorIndex = -1;
    SectorBase = 0;
    platform::CurrentClock().Sleep(kWriteStartSettle);
}

void FirmwareUpdate::BeginSectorWrites() {
    RetryCount = 0;
    SectorIndex = -1;
    SectorBase = 0;
    context_.tovik.ApplyImageChecksum(context_.program.UpdateImage, false);
    context_.dialog.SetTimer(timer_ids::kSectorWrite, kStepPeriod);
}

// The status of every written sector is read before the next sector goes out, the last one
// before the write end. Each sector has its own retries; a sector the device never confirms ends
// the run as a failed write does, so "Finished!" always means that every sector was confirmed.
// A busy answer right after sector 0 (the device may still be settling after the erase) and any
// busy answer for a 0x2000 image count as confirmed.
FirmwareUpdate::StatusCheck FirmwareUpdate::CheckLastSector() {
    uint8_t status = 0;
    const bool read = context_.tovik.ReadWriteStatus(status, VerboseUpdate);
    const bool busyMatters =
        context_.program.UpdateImageSize != kSmallImageArea && SectorIndex != 0;
    const bool confirmed = read && !(status == protocol::kStatusBusy && busyMatters);
    if (confirmed) {
        RetryCount = 0;
        return StatusCheck::Passed;
    }
    if (RetryCount < kStatusRetries) {
        ++RetryCount;
        return StatusCheck::Retry;
    }
    return StatusCheck::Failed;
}

void FirmwareUpdate::OnSectorTimer() {
    auto& dialog = context_.dialog;
    dialog.KillTimer(timer_ids::kSectorWrite);

    if (SectorIndex >= 0) {
        switch (CheckLastSector()) {
            case StatusCheck::Retry:
                dialog.SetTimer(timer_ids::kSectorWrite, kStepPeriod);
                return;
            case StatusCheck::Failed:
                FailSector(SectorIndex);
                return;
            case StatusCheck::Passed:
                break;
        }
    }

    dialog.ProgressSetPosition(control_ids::kProgress, SectorIndex + 1);
    if (SectorIndex >= SectorCount() - 1) {
        dialog.SetTimer(timer_ids::kFinish, kStepPeriod);
        SendWriteEnd();
        return;
    }

    ++SectorIndex;
    RetryCount = 0;
    const auto offset = static_cast<std::size_t>(SectorIndex) * kSectorBytes;
    const auto sector =
        std::span<const uint8_t>(context_.program.UpdateImage).subspan(offset, kSectorBytes);
    if (!context_.tovik.WriteSector(SectorBase + SectorIndex, sector)) {
        FailSector(SectorIndex);
        return;
    }
    dialog.SetTimer(timer_ids::kSectorWrite, kStepPeriod);
}

void FirmwareUpdate::FailSector(int index) {
    RetryCount = 0;
    ShowError(context_.dialog, kCannotWriteSector, platform::DecimalText(index));
    SendWriteEnd();
}

void FirmwareUpdate::SendWriteEnd() {
    context_.tovik.SendControlCommand(protocol::kWriteEnd);
}

void FirmwareUpdate::OnFinishTimer() {
    context_.dialog.KillTimer(timer_ids::kFinish);
    context_.tovik.SendControlCommand(protocol::kRestart);
    ShowInformation(context_.dialog, kFinished);
}
