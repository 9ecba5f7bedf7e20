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
// Ours: every sector is in flash, but the write end or the restart was refused, so the controller
// still runs its boot loader until it is powered up again.
constexpr std::u16string_view kNotRestarted = u"韌體已寫入, 但裝置未重新啟動, 請拔除後重新插上";

// What closing the window in the middle of a run leaves behind.
constexpr std::u16string_view kStopWhileBootWait =
    u"The controller's code flash has been cleared and the update waits for its boot loader. "
    u"If the window closes now, the controller has no firmware until the update is run again.";
constexpr std::u16string_view kStopFirmwarePrefix =
    u"The firmware is being written into the "
    u"controller's flash (sector ";
constexpr std::u16string_view kStopFirmwareSuffix =
    u"). If the window closes now, the controller keeps running its boot loader, without "
    u"firmware, until the update is run again.";
constexpr std::u16string_view kStopBootLoaderPrefix =
    u"The boot loader is being written into the controller (sector ";
constexpr std::u16string_view kStopBootLoaderSuffix =
    u"). If the window closes now, the controller is left with half a boot loader: it may never "
    u"start again, and running the updater again cannot repair it.";
constexpr std::u16string_view kStopSectorsPrefix =
    u"An image is being written into the controller's flash (sector ";
constexpr std::u16string_view kStopSectorsSuffix =
    u"). If the window closes now, those flash sectors hold part of the new image.";
constexpr std::u16string_view kSectorOf = u" of ";
constexpr int kFlashRunTimers[] = {timer_ids::kBootWait, timer_ids::kSectorWrite,
                                   timer_ids::kFinish};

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
    const int sectorBytes = static_cast<int>(kSectorBytes);
    return (context_.program.UpdateImageSize + sectorBytes - 1) / sectorBytes;
}

void FirmwareUpdate::OnStartUpdate() {
    const int selection = context_.dialog.ComboSelection(control_ids::kDeviceList);
    if (selection < 0)
        return;
    Start(selection);
}

void FirmwareUpdate::Start(int entry) {
    context_.selectedDevice = entry;
    // The table's accessors give 0xFFFF for an index without an entry.
    auto& tovik = context_.tovik;
    const CHidClient& table = context_.deviceTable;
    tovik.LargeReportVid = table.GetDeviceVID(entry);
    tovik.LargeReportPid = table.GetDevicePID(entry);
    tovik.SetChipModel(table.GetDeviceVer(entry));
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

// A refused write start is told, and the sectors follow all the same: a boot loader that the
// controller was powered up in takes sectors without any write start, and each sector still counts
// only when the device's status names it, so a boot loader that does need the write start fails
// the first sector instead of being reported as written.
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

// A sector counts as written only when the interface took its report and a status answer names
// it (echo 0x0A, its number and checksum); an answer that names something else confirms nothing
// and the sector is sent again. Each sector has its own retries, for a report that must be sent
// again and for a status that must be read again; a sector never confirmed ends the run as a failed
// write does, so "Finished!" always means that every sector was confirmed. A busy answer right
// after sector 0 (the device may still be settling after the erase) and any busy answer for a
// boot-loader image count as confirmed.
FirmwareUpdate::StatusCheck FirmwareUpdate::CheckLastSector() {
    uint8_t status = 0;
    const bool read = context_.tovik.ReadWriteStatus(status, VerboseUpdate);
    const bool busyMatters =
        context_.program.UpdateImageSize != kBootLoaderImageArea && SectorIndex != 0;
    const bool confirmed = read && !(status == protocol::kStatusBusy && busyMatters);
    if (confirmed) {
        RetryCount = 0;
        return StatusCheck::Passed;
    }
    if (RetryCount < kSectorRetries) {
        ++RetryCount;
        // The answer of a command sent in between ("FW Ver." pressed during the run) took the
        // place of the sector's status: writing the sector again brings a status of its own.
        return context_.tovik.StatusNamedAnotherReport() ? StatusCheck::Resend : StatusCheck::Retry;
    }
    return StatusCheck::Failed;
}

void FirmwareUpdate::OnSectorTimer() {
    auto& dialog = context_.dialog;
    dialog.KillTimer(timer_ids::kSectorWrite);

    if (SectorIndex >= 0) {
        if (!SectorTaken) {
            SendSector();  // the retry of a report the interface did not take
            return;
        }
        switch (CheckLastSector()) {
            case StatusCheck::Retry:
                dialog.SetTimer(timer_ids::kSectorWrite, kStepPeriod);
                return;
            case StatusCheck::Resend:
                SendSector();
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
        if (!SendWriteEnd()) {
            ReportNotRestarted();
            return;
        }
        dialog.SetTimer(timer_ids::kFinish, kStepPeriod);
        return;
    }

    ++SectorIndex;
    RetryCount = 0;
    SendSector();
}

bool FirmwareUpdate::WriteFirstSector(int sectorBase) {
    RetryCount = 0;
    SectorIndex = 0;
    SectorBase = sectorBase;
    SectorTaken = false;
    const auto image = std::span<const uint8_t>(context_.program.UpdateImage);
    if (image.size() < kSectorBytes)
        return false;
    SectorTaken = context_.tovik.WriteSector(SectorBase, image.first(kSectorBytes));
    if (!SectorTaken)
        return false;
    context_.dialog.SetTimer(timer_ids::kSectorWrite, kStepPeriod);
    return true;
}

std::u16string FirmwareUpdate::StopQuestion() const {
    const auto& dialog = context_.dialog;
    const bool running = std::any_of(std::begin(kFlashRunTimers), std::end(kFlashRunTimers),
                                     [&](int id) { return dialog.IsTimerActive(id); });
    if (!running)
        return {};
    if (dialog.IsTimerActive(timer_ids::kBootWait))
        return std::u16string(kStopWhileBootWait);
    const bool bootLoader = context_.program.UpdateImageSize == kBootLoaderImageArea;
    const bool carried = !bootLoader && SectorBase == 0;
    std::u16string text(bootLoader ? kStopBootLoaderPrefix
                        : carried  ? kStopFirmwarePrefix
                                   : kStopSectorsPrefix);
    const int count = SectorCount();
    text += platform::DecimalText(std::clamp(SectorIndex + 1, 1, std::max(count, 1)));
    text += kSectorOf;
    text += platform::DecimalText(count);
    text += bootLoader ? kStopBootLoaderSuffix : carried ? kStopFirmwareSuffix : kStopSectorsSuffix;
    return text;
}

void FirmwareUpdate::SendSector() {
    const auto offset = static_cast<std::size_t>(SectorIndex) * kSectorBytes;
    const auto image = std::span<const uint8_t>(context_.program.UpdateImage);
    if (offset + kSectorBytes > image.size()) {
        FailSector(SectorIndex);
        return;
    }
    protocol::SectorSend how = protocol::SectorSend::NotSent;
    SectorTaken = context_.tovik.WriteSector(SectorBase + SectorIndex,
                                             image.subspan(offset, kSectorBytes), &how);
    const bool retry = how == protocol::SectorSend::SetFailed && RetryCount < kSectorRetries;
    if (!SectorTaken && !retry) {
        // Not sendable, a worker still stuck in its transfer, or no retry left.
        FailSector(SectorIndex);
        return;
    }
    if (!SectorTaken)
        ++RetryCount;
    context_.dialog.SetTimer(timer_ids::kSectorWrite, kStepPeriod);
}

void FirmwareUpdate::FailSector(int index) {
    RetryCount = 0;
    ShowError(context_.dialog, kCannotWriteSector, platform::DecimalText(index));
    SendWriteEnd();
}

bool FirmwareUpdate::SendWriteEnd() {
    return context_.tovik.SendControlCommand(protocol::kWriteEnd);
}

void FirmwareUpdate::ReportNotRestarted() {
    ShowError(context_.dialog, kNotRestarted);
}

void FirmwareUpdate::OnFinishTimer() {
    context_.dialog.KillTimer(timer_ids::kFinish);
    if (!context_.tovik.SendControlCommand(protocol::kRestart)) {
        ReportNotRestarted();
        return;
    }
    ShowInformation(context_.dialog, kFinished);
}
