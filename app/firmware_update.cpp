/*
 * Runs a flash job for the carried firmware or for an image that another update hands over, and
 * turns what the job reports into boxes and progress positions. BeginFlashUpdate fills
 * program.UpdateImage and describes it, while StartImage takes a prepared description, and both go
 * through Run, which builds job_ with this object as its listener. The job is paced by three
 * one-shot timers: each handler kills its own timer and steps the job with its stage, then Follow
 * arms the timer of the stage the result names next. The job's outcomes come back through
 * Happened, which reads verbose_. StopQuestion tells what stopping now would leave behind.
 */
#include "app/firmware_update.h"

#include <algorithm>
#include <new>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/timer_ids.h"
#include "platform/recording_bus.h"
#include "platform/text.h"
#include "protocol/chip_models.h"
#include "updater/flash_messages.h"

namespace {

// The box of a failed update; it names the recording of the run when the program records.
platform::BoxResult ShowUpdateError(platform::MessageBoxes& boxes, std::u16string_view text,
                                    std::optional<std::u16string_view> second = std::nullopt) {
    // Without a recording this is the plain error box; with one, the text, the optional second
    // part, the recording note and the file name become a single message.
    const std::optional<std::u16string> file = platform::CurrentRecordingFile();
    if (!file)
        return ShowError(boxes, text, second);
    std::u16string joined(text);
    if (second)
        joined += *second;
    joined += updater::kRecordingNote;
    joined += *file;
    return ShowError(boxes, joined);
}

constexpr std::u16string_view kMemoryFailure = u"記憶體配置失敗!";
using updater::kCannotClearFlash;
using updater::kCannotWriteSector;
using updater::kFinished;
using updater::kNotRestarted;
using updater::kWriteStartFailed;
constexpr std::u16string_view kBootModeStart = u"Boot Mode, Start Update...";
constexpr std::u16string_view kApplicationMode = u"AP Mode";
constexpr std::u16string_view kCheckResultCaption = u"Check Result";
constexpr std::u16string_view kByteSeparator = u", ";

// What closing the window in the middle of a run leaves behind.
constexpr std::u16string_view kStopWhileBootWait =
    u"控制器的 Code Flash 已清除, 更新正在等待它的 Bootloader. 若現在關閉視窗, 控制器將沒有"
    u"韌體, 直到再次執行更新.";
constexpr std::u16string_view kStopFirmwarePrefix = u"正在將韌體寫入控制器的 Flash (Sector ";
constexpr std::u16string_view kStopFirmwareSuffix =
    u"). 若現在關閉視窗, 控制器會停在 Bootloader, 沒有韌體, 直到再次執行更新.";
constexpr std::u16string_view kStopBootLoaderPrefix = u"正在將 Bootloader 寫入控制器 (Sector ";
constexpr std::u16string_view kStopBootLoaderSuffix =
    u"). 若現在關閉視窗, 控制器只留下一半的 Bootloader: 它可能再也無法啟動, 再次執行更新程式"
    u"也無法修復.";
constexpr std::u16string_view kStopSectorsPrefix = u"正在將映像檔寫入控制器的 Flash (Sector ";
constexpr std::u16string_view kStopSectorsSuffix =
    u"). 若現在關閉視窗, 這些 Flash Sector 只保有部分的新映像檔.";
constexpr std::u16string_view kSectorOf = u" / ";
// Asked first in the engineering mode.
constexpr std::u16string_view kStartUpdateQuestion =
    u"Start Update: 清除所選控制器的 Code Flash, 再寫入本程式所帶的韌體.";
// A run counts as going on while any one of these is active, which StopQuestion checks.
constexpr int kFlashRunTimers[] = {timer_ids::kBootWait, timer_ids::kSectorWrite,
                                   timer_ids::kFinish};

// Maps the stage the job wants next to the timer that drives it. Ended gives 0, which Follow takes
// as arm nothing, so the run stops there.
int TimerOf(flash::Stage stage) {
    switch (stage) {
        case flash::Stage::BootWait:
            return timer_ids::kBootWait;
        case flash::Stage::Sectors:
            return timer_ids::kSectorWrite;
        case flash::Stage::Finish:
            return timer_ids::kFinish;
        case flash::Stage::Ended:
            break;
    }
    return 0;
}

}  // namespace

FirmwareUpdate::FirmwareUpdate(MainWindowContext& context, std::span<const uint8_t> firmware)
    : context_(context), firmware_(firmware) {}

void FirmwareUpdate::Register(platform::ui::CommandTable& commands,
                              platform::ui::TimerTable& timers) {
    // Only this command asks its question before it reaches the device.
    commands.Add(
        control_ids::kStartUpdateButton, platform::ui::Notification::Clicked,
        [this] { OnStartUpdate(); }, platform::ui::ReachesDeviceAsking(kStartUpdateQuestion));
    // All three timers share these rules, and the stop question is built at the moment it is
    // asked, from the state of the run.
    const platform::ui::TimerRules run{.run = true,
                                       .stopQuestion = [this] { return StopQuestion(); }};
    timers.Add(
        timer_ids::kBootWait, [this] { OnBootWaitTimer(); }, run);
    timers.Add(
        timer_ids::kSectorWrite, [this] { OnSectorTimer(); }, run);
    timers.Add(
        timer_ids::kFinish, [this] { OnFinishTimer(); }, run);
}

void FirmwareUpdate::OnStartUpdate() {
    const int selection = context_.dialog.ComboSelection(control_ids::kDeviceList);
    // A negative selection means no entry is selected, so no run starts.
    if (selection < 0)
        return;
    Start(selection);
}

void FirmwareUpdate::Start(int entry) {
    context_.selectedDevice = entry;
    // The table's accessors give 0xFFFF for an index without an entry.
    auto& tovik = context_.tovik;
    const CHidClient& table = context_.deviceTable;
    // These settings must be made before BeginFlashUpdate, which reads the chip model through
    // tovik.Chip().
    tovik.SetLargeReportIds(table.GetDeviceVID(entry), table.GetDevicePID(entry));
    tovik.SetChipModel(table.GetDeviceVer(entry));
    BeginFlashUpdate(false);
}

void FirmwareUpdate::BeginFlashUpdate(bool verbose) {
    auto& program = context_.program;
    const uint16_t chip = context_.tovik.Chip();
    // The old buffer is released before the new one is allocated. If the allocation fails,
    // UpdateImageSize is already set and UpdateImage is left empty.
    program.UpdateImage.clear();
    program.UpdateImage.shrink_to_fit();
    program.UpdateImageSize = protocol::ImageAreaSize(chip);
    try {
        program.UpdateImage.assign(kUpdateImageBytes, kImageFill);
    } catch (const std::bad_alloc&) {
        ShowError(context_.dialog, kMemoryFailure);
        return;
    }
    // Copies the carried firmware only up to the buffer's size, and the bytes past it keep
    // kImageFill. For example, a firmware of 0x7000 bytes leaves the rest of the buffer filled.
    const std::size_t copied = std::min(firmware_.size(), program.UpdateImage.size());
    std::copy_n(firmware_.begin(), copied, program.UpdateImage.begin());

    flash::ImageDescription image = flash::FirmwareImageOf(chip, program.UpdateImage, verbose);
    context_.dialog.ProgressSetRange(control_ids::kProgress, 0, image.SectorCount());
    context_.dialog.ProgressSetPosition(control_ids::kProgress, 0);
    // Happened reads verbose_ for every outcome of this run, so it is set before Run.
    verbose_ = verbose;
    Run(std::move(image));
}

void FirmwareUpdate::StartImage(flash::ImageDescription image) {
    // Handed-over images never show the verbose boxes.
    verbose_ = false;
    Run(std::move(image));
}

void FirmwareUpdate::Run(flash::ImageDescription image) {
    // emplace destroys any earlier job before building this one. The job gets this object as its
    // listener and the current clock.
    job_.emplace(context_.tovik, platform::CurrentClock(), std::move(image), this);
    Follow(job_->Start());
}

void FirmwareUpdate::Follow(const flash::StepResult& result) {
    // A stage without a timer arms nothing, so the run ends without further steps.
    const int timer = TimerOf(result.next);
    if (timer != 0)
        context_.dialog.SetTimer(timer, kStepPeriod);
}

void FirmwareUpdate::Tick(int timerId, flash::Stage stage) {
    // The timer is killed first so that it fires once per step. Only the step's result arms the
    // next timer, and when no job exists nothing is armed again.
    context_.dialog.KillTimer(timerId);
    if (job_)
        Follow(job_->Step(stage));
}

void FirmwareUpdate::OnBootWaitTimer() {
    Tick(timer_ids::kBootWait, flash::Stage::BootWait);
}

void FirmwareUpdate::OnSectorTimer() {
    Tick(timer_ids::kSectorWrite, flash::Stage::Sectors);
}

void FirmwareUpdate::OnFinishTimer() {
    Tick(timer_ids::kFinish, flash::Stage::Finish);
}

void FirmwareUpdate::Happened(const flash::Event& event) {
    auto& dialog = context_.dialog;
    using flash::Outcome;
    switch (event.outcome) {
        // These two only show a box in the verbose (debug) update.
        case Outcome::BootRequested:
            if (verbose_)
                ShowInformation(dialog, kApplicationMode);
            return;
        case Outcome::InBootLoader:
            if (verbose_)
                ShowInformation(dialog, kBootModeStart);
            return;
        // Both refusals are told with the same text.
        case Outcome::BootRequestRefused:
        case Outcome::BootLoaderMissing:
            ShowUpdateError(dialog, kCannotClearFlash);
            return;
        case Outcome::WriteStartRefused:
            ShowUpdateError(dialog, kWriteStartFailed);
            return;
        case Outcome::StartCommandRefused:
            ShowUpdateError(dialog, kCommandFailed);
            return;
        case Outcome::StatusAnswer:
            ShowStatusAnswer(event);
            return;
        case Outcome::SectorsConfirmed:
            // The progress bar moves to the number of sectors the event reports as confirmed.
            dialog.ProgressSetPosition(control_ids::kProgress, event.sector);
            return;
        case Outcome::SectorFailed:
            // The failed sector's number is the second part of the message.
            ShowUpdateError(dialog, kCannotWriteSector, platform::DecimalText(event.sector));
            return;
        case Outcome::NotRestarted:
            ShowUpdateError(dialog, kNotRestarted);
            return;
        case Outcome::Finished:
            ShowInformation(dialog, kFinished);
            return;
        // These outcomes show nothing.
        case Outcome::Waiting:
        case Outcome::BootLoaderAnswered:
        case Outcome::SectorSent:
        case Outcome::AllSectorsWritten:
            return;
    }
}

// The 9 bytes of the answer in lower-case hexadecimal without leading zeros, in a box of its own
// that stays on top.
void FirmwareUpdate::ShowStatusAnswer(const flash::Event& event) {
    std::u16string text;
    // Bytes are joined with ", " and no separator comes before the first one.
    for (std::size_t i = 0; i < event.answer.size(); ++i) {
        if (i != 0)
            text += kByteSeparator;
        text += platform::HexDigits(event.answer[i]);
    }
    platform::BoxRequest request;
    request.text = std::move(text);
    request.caption = kCheckResultCaption;
    request.icon = platform::BoxIcon::None;
    request.buttons = platform::BoxButtons::Ok;
    // The box belongs to no window and stays on top.
    request.ownedByMainWindow = false;
    request.topMost = true;
    context_.dialog.Show(request);
}

std::u16string FirmwareUpdate::StopQuestion() const {
    const auto& dialog = context_.dialog;
    const bool running = std::any_of(std::begin(kFlashRunTimers), std::end(kFlashRunTimers),
                                     [&](int id) { return dialog.IsTimerActive(id); });
    // The answer is empty when none of the three timers is active or when no job exists.
    if (!running || !job_)
        return {};
    if (dialog.IsTimerActive(timer_ids::kBootWait))
        return std::u16string(kStopWhileBootWait);
    const flash::ImageKind kind = job_->Image().kind;
    const bool bootLoader = kind == flash::ImageKind::BootLoader;
    // Images of the Firmware and DebugFirmware kinds get the firmware wording. Every kind other
    // than these and BootLoader gets the plain sectors wording.
    const bool carried =
        kind == flash::ImageKind::Firmware || kind == flash::ImageKind::DebugFirmware;
    std::u16string text(bootLoader ? kStopBootLoaderPrefix
                        : carried  ? kStopFirmwarePrefix
                                   : kStopSectorsPrefix);
    const int count = job_->SectorCount();
    // The shown position is clamped to the range from 1 to the count. For example, index 0 of 16
    // shows "1 / 16", and an index past the last sector shows "16 / 16". A count of 0 shows "1 /
    // 0".
    text += platform::DecimalText(std::clamp(job_->SectorIndex() + 1, 1, std::max(count, 1)));
    text += kSectorOf;
    text += platform::DecimalText(count);
    text += bootLoader ? kStopBootLoaderSuffix : carried ? kStopFirmwareSuffix : kStopSectorsSuffix;
    return text;
}
