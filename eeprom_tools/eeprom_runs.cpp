/*
 * Runs the window's EEPROM operations (burn, erase, simple erase, verify, and read-and-save) one
 * byte per timer tick. Each button handler picks the device and builds a list of RunRecord
 * (address and value). It handles the first record at once, stores the run with next = 1 and arms
 * that run's timer. Each step kills its timer, handles records[next], advances next and the
 * progress bar, and re-arms the timer until the list ends. Stop kills the timers and reports how
 * far each interrupted run got. Between ticks, write_, verify_ and read_ hold the runs, and
 * lastBurnAddresses_ keeps the addresses of the last confirmed burn for the simple erase.
 */
#include "eeprom_tools/eeprom_runs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "app_support/timer_ids.h"
#include "eeprom/eeprom_constants.h"
#include "eeprom_tools/signature_question.h"
#include "imagefiles/file_dialogs.h"
#include "platform/text.h"
#include "protocol/chip_models.h"

namespace eeprom {
namespace {

namespace ids = control_ids;
using platform::ui::Notification;

// Erase and simple erase write this value to every address of their run.
constexpr int kErasedValue = 0xFF;
// Characters read from each erase-range box.
constexpr std::size_t kRangeBoxUnits = 9;
// The longest range an erase takes: the largest EEPROM of the family.
constexpr int64_t kMaxEraseRange = protocol::kEepromAddressLimit;

// The mismatch report opens with the count of mismatches set between these two pieces, as "...[
// Error Count=3 ]...".
constexpr std::u16string_view kReportHeadingStart = u"-------------------[ Error Count=";
constexpr std::u16string_view kReportHeadingEnd = u" ]-------------------\n";
// The column titles: address, the file's value, the value read.
constexpr std::u16string_view kReportColumns = u"位址     檔案   讀出\n";
// Stands in the read column when the byte could not be read, so Mismatch::read is empty.
constexpr std::u16string_view kReportReadFailed = u"--";
// Every address gets three hexadecimal digits at least, every byte two.
constexpr std::size_t kReportAddressDigits = 3;
constexpr std::size_t kReportByteDigits = 2;
// Width of the address column ("0x" and the digits, then blanks up to it).
constexpr std::size_t kReportAddressColumn = 9;
// Width of the file's value column; the read column comes last and is not padded.
constexpr std::size_t kReportByteColumn = 7;
// What the window says once the user saved a report.

constexpr int64_t kMillisPerSecond = 1000;

// Pads with blanks up to `width`; a text already that long or longer comes back unchanged and is
// never cut. Example: "0x010" with width 9 gets four blanks.
std::u16string ReportCell(std::u16string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), u' ');
    return text;
}

// The cast keeps only the low 8 bits, so 0x1AB is shown with the digits of 0xAB.
std::u16string ReportByte(int value) {
    return u"0x" + platform::HexDigits(static_cast<uint8_t>(value), kReportByteDigits);
}

// The numbers an erase-range box takes: the addresses that reach the device.
constexpr NumberRange kRangeBoxNumbers{0, protocol::kEepromAddressBits};

// An erase-range box: its number when above 0; `fallback` when the box is empty, holds 0 or
// holds no number; nothing when its number does not fit (two numbers, a negative one, one beyond
// the addresses, or a text longer than the box reads), which would name another range.
std::optional<int64_t> RangeBoxAddress(platform::ui::Dialog& dialog, int id, int64_t fallback) {
    // At most kRangeBoxUnits characters are read, and the number must lie in 0 to 0xFFFF.
    const CheckedNumber number =
        ParseBoxNumber(dialog.GetItemText(id), kRangeBoxUnits, kRangeBoxNumbers);
    // An empty box, or one with no number, takes the default, which is start 0 or the chip's last
    // address.
    if (number.fault == NumberFault::NoNumber)
        return fallback;
    // Any other fault makes OnErase refuse the range instead of erasing some other one.
    if (!number.ok())
        return std::nullopt;
    // A 0 also takes the default. Example: an end box holding "0" on a 256-byte EEPROM gives 255,
    // not 0.
    return number.value > 0 ? number.value : fallback;
}

// Asked in the engineering mode once the file is chosen and the range known: the pieces of
// "燒錄: 將檔案 /a/b.Dat 的 3 筆記錄寫入 [0]: Mouse 的 EEPROM, 位址 0x10 - 0x12."
constexpr std::u16string_view kBurnQuestionStart = u"燒錄: 將檔案 ";
constexpr std::u16string_view kBurnQuestionRecords = u" 的 ";
constexpr std::u16string_view kBurnQuestionInto = u" 筆記錄寫入 ";
// "清除: 將 [0]: Mouse 的 EEPROM 位址 0x10 - 0x20 (17 個位元組) 寫為 0xFF."
constexpr std::u16string_view kEraseQuestionStart = u"清除: 將 ";
// "簡易清除: 將 [0]: Mouse 的 EEPROM 中上次燒錄的 2 個位址 (0x10 - 0x11) 寫為 0xFF."
constexpr std::u16string_view kQuickEraseQuestionStart = u"簡易清除: 將 ";
constexpr std::u16string_view kQuickEraseQuestionLast = u" 的 EEPROM 中上次燒錄的 ";
// The burn question has a comma before the address range; the erase question below does not.
constexpr std::u16string_view kEepromAddresses = u" 的 EEPROM, 位址 ";
constexpr std::u16string_view kEepromAddressesOf = u" 的 EEPROM 位址 ";
constexpr std::u16string_view kRangeTo = u" - ";
constexpr std::u16string_view kBytesToFF = u" 個位元組) 寫為 0xFF.";
// Opens the parenthesised range of the simple-erase question; kToFF closes it.
constexpr std::u16string_view kAddressesOpen = u" 個位址 (";
constexpr std::u16string_view kToFF = u") 寫為 0xFF.";

std::u16string Hex(int value) {
    return platform::HexText(static_cast<uint32_t>(value));
}

std::u16string Decimal(std::size_t value) {
    return platform::DecimalText(static_cast<int64_t>(value));
}

// The lowest and highest address of the records (bit 15 kept).
std::pair<int, int> AddressRange(std::span<const RunRecord> records) {
    // The records must not be empty, since the results are dereferenced; every caller returns
    // before this on an empty list. Bit 15 is compared as part of the address, so 0x8010 counts as
    // higher than any unmarked address.
    const auto [low, high] = std::minmax_element(
        records.begin(), records.end(),
        [](const RunRecord& a, const RunRecord& b) { return a.address < b.address; });
    return {low->address, high->address};
}
// What closing the window during a burn or an erase leaves behind.
constexpr std::u16string_view kBurnStopQuestion =
    u"正在寫入控制器的 EEPROM (燒錄, 清除 或 簡易清除). 若現在關閉視窗, EEPROM 保留至今已寫入"
    u"的位元組, 其後的位址保持舊值.";

}  // namespace

// The messages of a writing run, by what it writes.
struct EepromRuns::WriteTexts {
    // Shown when the first record cannot be written and the run never starts.
    std::u16string_view startError;
    // Shown before each further try of a record in BurnStep.
    std::u16string_view retry;
    // Shown when a record still fails after kBurnRetries further tries; the run is dropped.
    std::u16string_view failed;
    // Shown once the last record has been written.
    std::u16string_view done;
    // Opens the message of a stopped run, followed by the address of the first record not yet
    // written.
    std::u16string_view stopped;
};

// The burn has its own messages; erase and simple erase share the erase messages.
const EepromRuns::WriteTexts& EepromRuns::TextsOf(WriteKind kind) {
    static constexpr WriteTexts kBurnTexts{kBurnStartError, kBurnRetry, kBurnFailed, kBurnDone,
                                           kBurnStopped};
    static constexpr WriteTexts kEraseTexts{kEraseStartError, kEraseRetry, kEraseFailed, kEraseDone,
                                            kEraseStopped};
    return kind == WriteKind::Burn ? kBurnTexts : kEraseTexts;
}

EepromRuns::EepromRuns(MainWindowContext& context, imagefiles::ImageFiles& files)
    : context_(context), files_(files) {}

// Every device-reaching command is marked ReachesDevice. The stop button is added without that
// mark, so it stays usable while a run holds the device.
void EepromRuns::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers) {
    using platform::ui::ReachesDevice;
    // The writing runs ask in their handlers, once they know what they will write.
    commands.Add(
        ids::kBurnButton, Notification::Clicked, [this] { OnBurn(); }, ReachesDevice());
    commands.Add(
        ids::kVerifyButton, Notification::Clicked, [this] { OnVerify(); }, ReachesDevice());
    commands.Add(
        ids::kSaveEepromButton, Notification::Clicked, [this] { OnSaveEeprom(); }, ReachesDevice());
    commands.Add(
        ids::kTovikSaveButton, Notification::Clicked, [this] { OnSaveTovikEeprom(); },
        ReachesDevice());
    commands.Add(
        ids::kEraseButton, Notification::Clicked, [this] { OnErase(); }, ReachesDevice());
    commands.Add(
        ids::kQuickEraseButton, Notification::Clicked, [this] { OnSimpleErase(); },
        ReachesDevice());
    // The verify and read timers carry no stop question; the burn timer, which also drives both
    // erases, carries one built from kBurnStopQuestion.
    const platform::ui::TimerRules reads{.run = true, .stopQuestion = nullptr};
    timers.Add(timer_ids::kBurnStep, [this] { BurnStep(); },
               {.run = true, .stopQuestion = [] { return std::u16string(kBurnStopQuestion); }});
    timers.Add(
        timer_ids::kVerifyStep, [this] { VerifyStep(); }, reads);
    timers.Add(
        timer_ids::kReadStep, [this] { ReadStep(); }, reads);
    // Never held back by a run: it is the way to end one.
    commands.Add(ids::kStopRunButton, Notification::Clicked, [this] { OnStopRun(); });
}

// ---- What every run does ----------------------------------------------------------------------

std::u16string EepromRuns::TakeRunDevice() {
    // The selection is stored in the context even when it is out of range. A missing device gives
    // an empty path, and SelectEepromDevice then fails for lack of a path.
    const int selected = context_.dialog.ComboSelection(ids::kDeviceList);
    context_.selectedDevice = selected;
    if (selected < 0 || selected >= context_.deviceTable.GetRecognizedDevices())
        return {};
    const char16_t* path = context_.deviceTable.GetDevice(selected);
    return path == nullptr ? std::u16string() : std::u16string(path);
}

void EepromRuns::SelectRunDevice() {
    // The signature outcome is not looked at here; StartWriteRun asks SignatureAllowsWrite before
    // the first write. The step interval follows the chip model in use after the selection.
    context_.eeprom.SelectEepromDevice(std::u16string_view(TakeRunDevice()));
    stepInterval_ = protocol::EepromStepInterval(context_.tovik.Chip());
}

void EepromRuns::StartProgress(std::size_t count) {
    // The range is a 16-bit count; a run has at most 8192 records.
    context_.dialog.ProgressSetRange(ids::kProgress, 0, static_cast<uint16_t>(count));
    context_.dialog.ProgressSetPosition(ids::kProgress, 0);
}

void EepromRuns::SetProgress(std::size_t position) {
    context_.dialog.ProgressSetPosition(ids::kProgress, static_cast<int>(position));
}

std::u16string EepromRuns::RunStateText(int address, std::size_t done, std::size_t total,
                                        int secondsLeft) {
    std::u16string text(kRunStateAddress);
    text += platform::HexText(static_cast<uint32_t>(address));
    text += u": ";
    text += platform::DecimalText(static_cast<int64_t>(done));
    text += u" / ";
    text += platform::DecimalText(static_cast<int64_t>(total));
    text += kRunStateLeft;
    text += platform::DecimalText(secondsLeft);
    text += kRunStateSeconds;
    return text;
}

void EepromRuns::ShowRunState(std::span<const RunRecord> records, std::size_t next,
                              platform::Millis period) {
    // An empty run shows nothing and leaves the stop button as it was.
    if (records.empty())
        return;
    const platform::Millis now = platform::CurrentClock().Now();
    // The first call of a run (next 0 or 1) starts the pace: the time of the first handled record
    // and the timer period.
    if (next <= 1)
        pace_ = {now, period};
    // The pace so far, from the first record handled on; the timer's period before a step ran.
    const auto steps = static_cast<int64_t>(next > 1 ? next - 1 : 0);
    const auto left = static_cast<int64_t>(records.size() - std::min(next, records.size()));
    const int64_t millisLeft =
        steps > 0 ? (now - pace_.firstDoneAt).count() * left / steps : pace_.period.count() * left;
    const auto secondsLeft =
        static_cast<int>((millisLeft + kMillisPerSecond - 1) / kMillisPerSecond);
    // When next has reached the end, the last record is shown as the one in hand.
    const RunRecord& inHand = records[std::min(next, records.size() - 1)];
    auto& dialog = context_.dialog;
    dialog.SetItemText(ids::kRunStateText,
                       RunStateText(inHand.address, next, records.size(), secondsLeft));
    // A run in progress keeps the stop button enabled; ShowRunEnded disables it again.
    dialog.EnableItem(ids::kStopRunButton, true);
}

void EepromRuns::ShowRunEnded() {
    auto& dialog = context_.dialog;
    dialog.SetItemText(ids::kRunStateText, u"");
    dialog.EnableItem(ids::kStopRunButton, false);
}

std::vector<RunRecord> EepromRuns::LoadRecords() {
    // A load of no records gives an empty list, and the callers then return without a run.
    const int count = files_.LoadDatFile();
    if (count <= 0)
        return {};
    const auto& loaded = files_.State().LoadList.Records;
    std::vector<RunRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    // Takes at most `count` records and never more than the load list holds.
    for (int i = 0; i < count && i < static_cast<int>(loaded.size()); ++i) {
        const auto& record = loaded[static_cast<std::size_t>(i)];
        records.push_back({record.Address(), record.Value});
    }
    return records;
}

// ---- Burn, erase, simple erase ----------------------------------------------------------------

void EepromRuns::OnBurn() {
    // Updates context_.selectedDevice from the device list before the question names the device.
    TakeRunDevice();
    std::vector<RunRecord> records = LoadRecords();
    if (records.empty())
        return;
    const auto [low, high] = AddressRange(records);
    std::u16string question(kBurnQuestionStart);
    question += files_.State().CurrentPath.Text();
    question += kBurnQuestionRecords;
    question += Decimal(records.size());
    question += kBurnQuestionInto;
    question += RunDeviceName(context_);
    question += kEepromAddresses;
    question += Hex(low) + std::u16string(kRangeTo) + Hex(high);
    question += u'.';
    // A declined question leaves everything as it was, including lastBurnAddresses_.
    if (!ConfirmWrite(context_.mode, context_.dialog, question))
        return;
    // The addresses are kept as soon as the burn is confirmed, so a later simple erase covers them
    // even if this burn fails or is stopped.
    lastBurnAddresses_.clear();
    for (const auto& record : records) lastBurnAddresses_.push_back(record.address);
    context_.dialog.EnableItem(ids::kQuickEraseButton, true);

    StartProgress(records.size());
    // Opens the device, checks its signature and sets the step interval for this run.
    SelectRunDevice();
    StartWriteRun({WriteKind::Burn, std::move(records)});
}

void EepromRuns::OnErase() {
    // The device is selected before its EEPROM byte count is taken as the range limit.
    SelectRunDevice();
    auto& dialog = context_.dialog;
    const int size = context_.tovik.EepromByteCount();
    const std::optional<int64_t> start = RangeBoxAddress(dialog, ids::kEraseStartEdit, 0);
    const std::optional<int64_t> end = RangeBoxAddress(dialog, ids::kEraseEndEdit, size - 1);
    // A range must hold two addresses at least and stay inside the chip's EEPROM.
    if (!start || !end || *start >= *end || *end >= size || *end - *start + 1 > kMaxEraseRange) {
        ShowError(dialog, kEraseRangeError, platform::HexText(static_cast<uint32_t>(size - 1)));
        return;
    }
    std::u16string question(kEraseQuestionStart);
    question += RunDeviceName(context_);
    question += kEepromAddressesOf;
    question +=
        Hex(static_cast<int>(*start)) + std::u16string(kRangeTo) + Hex(static_cast<int>(*end));
    question += u" (";
    question += Decimal(static_cast<std::size_t>(*end - *start + 1));
    question += kBytesToFF;
    if (!ConfirmWrite(context_.mode, dialog, question))
        return;
    WriteRun run{WriteKind::Erase, {}};
    for (int64_t address = *start; address <= *end; ++address) {
        run.records.push_back({static_cast<int>(address), kErasedValue});
    }
    StartProgress(run.records.size());
    StartWriteRun(std::move(run));
}

void EepromRuns::OnSimpleErase() {
    TakeRunDevice();
    // The device of the last run stays selected and the step interval stays as it was.
    if (lastBurnAddresses_.empty()) {
        ShowError(context_.dialog, kNothingBurnt);
        return;
    }
    // Uses the last burn's addresses in burn order, repeats included, each set to 0xFF.
    WriteRun run{WriteKind::SimpleErase, {}};
    for (int address : lastBurnAddresses_) run.records.push_back({address, kErasedValue});
    const auto [low, high] = AddressRange(run.records);
    std::u16string question(kQuickEraseQuestionStart);
    question += RunDeviceName(context_);
    question += kQuickEraseQuestionLast;
    question += Decimal(run.records.size());
    question += kAddressesOpen;
    question += Hex(low) + std::u16string(kRangeTo) + Hex(high);
    question += kToFF;
    if (!ConfirmWrite(context_.mode, context_.dialog, question))
        return;
    StartProgress(run.records.size());
    StartWriteRun(std::move(run));
}

void EepromRuns::StartWriteRun(WriteRun run) {
    // Clearing first means a refused or failed start leaves no run for a step or for stop to
    // continue.
    write_ = {};
    // A device whose EEPROM signature did not match is written only when the user says so.
    if (!SignatureAllowsWrite(context_))
        return;
    // The first record is written in the handler. If it fails, no timer is armed and the start
    // error is shown.
    if (!WriteFirstRecord(run)) {
        ShowError(context_.dialog, TextsOf(run.kind).startError);
        return;
    }
    write_ = std::move(run);
    // Record 0 is done. ContinueWriteRun either arms the timer or, for a one-record run, ends the
    // run at once.
    write_.next = 1;
    ContinueWriteRun();
}

bool EepromRuns::WriteFirstRecord(const WriteRun& run) {
    const RunRecord& first = run.records.front();
    // Only the first record depends on the kind; BurnStep writes every later record of every kind
    // through WriteRecord.
    if (run.kind == WriteKind::Burn)
        return WriteRecord(first);
    // The erases write their first byte through the cache only (addresses 0 to 8191).
    return context_.eeprom.WriteCachedByte(first.address, first.value) != 0;
}

// Three cases. An address inside the chip's EEPROM goes through the cache, which may skip it. An
// unmarked address beyond the chip is refused without a transfer. A bit-15 address goes straight
// to the device. Example: 0x8010 is sent as is, then the cache entry of 0x10 is emptied.
bool EepromRuns::WriteRecord(const RunRecord& record) {
    auto& bytes = context_.eeprom;
    if (record.address >= 0 && record.address < context_.tovik.EepromByteCount())
        return bytes.WriteCachedByte(record.address, record.value) != 0;
    if ((record.address & protocol::kEepromDirectMark) == 0)
        return false;
    if (!bytes.WriteEepromByte(record.address, record.value))
        return false;
    // The marked write reached the byte past the cache: what the cache knew of it is stale.
    bytes.ForgetEepromByte(record.address);
    return true;
}

void EepromRuns::BurnStep() {
    auto& dialog = context_.dialog;
    // Killing first means one tick handles one record; the timer runs again only if
    // ContinueWriteRun re-arms it.
    dialog.KillTimer(timer_ids::kBurnStep);
    // A tick after the run was cleared finds next ≥ size (0 ≥ 0) and does nothing.
    if (write_.next >= write_.records.size())
        return;
    const RunRecord record = write_.records[write_.next];
    const WriteTexts& texts = TextsOf(write_.kind);
    bool written = WriteRecord(record);
    // Up to kBurnRetries further tries, each announced by the retry message.
    for (int retry = 0; !written && retry < kBurnRetries; ++retry) {
        ShowError(dialog, texts.retry);
        // A retry takes the record by the same rule as the first try.
        written = WriteRecord(record);
    }
    if (!written) {
        // The remaining records stay unwritten; lastBurnAddresses_ is kept.
        write_ = {};
        ShowRunEnded();
        ShowError(dialog, texts.failed);
        return;
    }
    // The bar counts records written, including the first one.
    ++write_.next;
    SetProgress(write_.next);
    ContinueWriteRun();
}

void EepromRuns::ContinueWriteRun() {
    if (write_.next < write_.records.size()) {
        ShowRunState(write_.records, write_.next, stepInterval_);
        context_.dialog.SetTimer(timer_ids::kBurnStep, stepInterval_);
        return;
    }
    const WriteTexts& texts = TextsOf(write_.kind);
    // The run is cleared before the done message, so a stop click during the message finds nothing
    // to stop.
    write_ = {};
    ShowRunEnded();
    ShowInformation(context_.dialog, texts.done);
}

void EepromRuns::StopWriteRun() {
    // OnStopRun calls this only while next < size, so records[next] is the first record not
    // written and next is the count written.
    const WriteRun run = std::move(write_);
    write_ = {};
    std::u16string text(TextsOf(run.kind).stopped);
    text += platform::HexText(static_cast<uint32_t>(run.records[run.next].address));
    text += kWrittenCount;
    text += platform::DecimalText(static_cast<int64_t>(run.next));
    text += u" / ";
    text += platform::DecimalText(static_cast<int64_t>(run.records.size()));
    text += kBurnStoppedTail;
    ShowInformation(context_.dialog, text);
}

// ---- Verify -----------------------------------------------------------------------------------

void EepromRuns::OnVerify() {
    TakeRunDevice();
    std::vector<RunRecord> records = LoadRecords();
    if (records.empty())
        return;
    verify_ = {};
    verify_.records = std::move(records);
    StartProgress(verify_.records.size());
    SelectRunDevice();
    // The first record is compared in the handler. Unlike a write, a mismatch or failed read does
    // not end the run; it only adds to the mismatch list.
    CompareRecord(verify_.records.front());
    verify_.next = 1;
    ContinueVerifyRun();
}

bool EepromRuns::CompareRecord(const RunRecord& record) {
    int value = 0;
    // Uses a single unchecked read and does not record the value in the cache, unlike ReadRecord.
    const bool read = context_.eeprom.ReadEepromByte(record.address, value) != 0;
    if (read && value == record.value)
        return true;
    verify_.mismatches.push_back(
        {record.address, record.value, read ? std::optional<int>(value) : std::nullopt});
    return false;
}

void EepromRuns::VerifyStep() {
    context_.dialog.KillTimer(timer_ids::kVerifyStep);
    if (verify_.next >= verify_.records.size())
        return;
    const bool matched = CompareRecord(verify_.records[verify_.next]);
    ++verify_.next;
    // The bar moves only on a match. Because it is set to next, the next match brings it up to
    // date after a mismatch.
    if (matched)
        SetProgress(verify_.next);
    ContinueVerifyRun();
}

void EepromRuns::ContinueVerifyRun() {
    auto& dialog = context_.dialog;
    if (verify_.next < verify_.records.size()) {
        ShowRunState(verify_.records, verify_.next, stepInterval_);
        dialog.SetTimer(timer_ids::kVerifyStep, stepInterval_);
        return;
    }
    // The mismatches are taken out before the run is cleared and are reported after the run has
    // ended.
    const std::vector<Mismatch> mismatches = std::move(verify_.mismatches);
    verify_ = {};
    ShowRunEnded();
    if (mismatches.empty())
        ShowInformation(dialog, kVerifyDone);
    else
        ShowVerifyReport(mismatches);
}

void EepromRuns::StopVerifyRun() {
    // Reports how many records were compared and how many mismatched, then offers the report of
    // the mismatches found so far.
    const VerifyRun run = std::move(verify_);
    verify_ = {};
    std::u16string text(kVerifyStopped);
    text += platform::HexText(static_cast<uint32_t>(run.records[run.next].address));
    text += kComparedCount;
    text += platform::DecimalText(static_cast<int64_t>(run.next));
    text += u" / ";
    text += platform::DecimalText(static_cast<int64_t>(run.records.size()));
    text += kVerifyStoppedTail;
    text += platform::DecimalText(static_cast<int64_t>(run.mismatches.size()));
    text += kRecordsTail;
    ShowInformation(context_.dialog, text);
    if (!run.mismatches.empty())
        ShowVerifyReport(run.mismatches);
}

void EepromRuns::ShowVerifyReport(std::span<const Mismatch> mismatches) {
    const std::u16string report = MismatchReport(mismatches);
    // The report exists nowhere else: a save cancelled or failed shows it again, until it is
    // saved or the user closes it with OK.
    while (ShowReport(context_.dialog, report) == platform::BoxResult::Save) {
        const std::optional<std::u16string> path =
            files_.ChooseFile(imagefiles::ImageFileDialog::ReportSave);
        // No file chosen: the report is shown again.
        if (!path)
            continue;
        // A path that cannot be written gets its reason shown, then the report comes again.
        if (const std::optional<std::u16string> obstacle = imagefiles::WriteObstacleText(*path)) {
            ShowError(context_.dialog, *obstacle);
            continue;
        }
        // The report is saved as UTF-8; a failed save shows the report again.
        if (!files_.SaveTextFile(*path, platform::ToUtf8(report)))
            continue;
        const std::u16string written[] = {*path};
        ShowInformation(context_.dialog, imagefiles::FilesWrittenText(written));
        return;
    }
}

std::u16string EepromRuns::MismatchReport(std::span<const Mismatch> mismatches) {
    // Each line reads as "0x010    0xAB   0x12", with "--" in place of the last value when the
    // read failed.
    std::u16string report(kReportHeadingStart);
    report += platform::DecimalText(static_cast<int64_t>(mismatches.size()));
    report += kReportHeadingEnd;
    report += kReportColumns;
    for (const Mismatch& mismatch : mismatches) {
        report += ReportCell(u"0x" + platform::HexDigits(static_cast<uint32_t>(mismatch.address),
                                                         kReportAddressDigits),
                             kReportAddressColumn);
        report += ReportCell(ReportByte(mismatch.expected), kReportByteColumn);
        report += mismatch.read ? ReportByte(*mismatch.read) : std::u16string(kReportReadFailed);
        report += u'\n';
    }
    return report;
}

// ---- Read and save ----------------------------------------------------------------------------

void EepromRuns::OnSaveEeprom() {
    // Both saves read from address 0 onward; they differ only in the number of bytes.
    StartReadRun(kSaveBytes);
}

void EepromRuns::OnSaveTovikEeprom() {
    StartReadRun(kTovikSaveBytes);
}

// Every record starts with value 0 and gets its value from its read. If the first read fails,
// read_ stays empty and no timer is armed.
void EepromRuns::StartReadRun(int bytes) {
    TakeRunDevice();
    read_ = {};
    std::vector<RunRecord> records(static_cast<std::size_t>(bytes));
    for (int address = 0; address < bytes; ++address) {
        records[static_cast<std::size_t>(address)].address = address;
    }
    StartProgress(records.size());
    SelectRunDevice();
    if (!ReadRecord(records.front())) {
        ShowError(context_.dialog, kReadStartError);
        return;
    }
    read_.records = std::move(records);
    read_.next = 1;
    // Reads step at kReadStepPeriod, not at the chip's write step interval.
    ShowRunState(read_.records, read_.next, kReadStepPeriod);
    context_.dialog.SetTimer(timer_ids::kReadStep, kReadStepPeriod);
}

bool EepromRuns::ReadRecord(RunRecord& record) {
    int value = 0;
    if (!context_.eeprom.ReadEepromByte(record.address, value))
        return false;
    record.value = value;
    // Recorded in the cache, so a later cached write of the same value can be skipped.
    context_.eeprom.RememberEepromByte(record.address, value);
    return true;
}

void EepromRuns::ReadStep() {
    auto& dialog = context_.dialog;
    dialog.KillTimer(timer_ids::kReadStep);
    if (read_.next >= read_.records.size())
        return;
    RunRecord& record = read_.records[read_.next];
    // A failed read ends the run without saving anything, and the error shows the address in
    // hexadecimal.
    if (!ReadRecord(record)) {
        const int address = record.address;
        read_ = {};
        ShowRunEnded();
        ShowError(dialog, platform::HexDigits(static_cast<uint32_t>(address)));
        return;
    }
    ++read_.next;
    SetProgress(read_.next);
    if (read_.next < read_.records.size()) {
        ShowRunState(read_.records, read_.next, kReadStepPeriod);
        dialog.SetTimer(timer_ids::kReadStep, kReadStepPeriod);
        return;
    }
    // Only a complete read is turned into a file.
    ShowRunEnded();
    SaveReadRun();
}

void EepromRuns::StopReadRun() {
    const ReadRun run = std::move(read_);
    read_ = {};
    // Nothing is saved: a file holds a whole read or nothing.
    std::u16string text(kReadStopped);
    // records[next] is the first address not read; next is the count read.
    text += platform::HexText(static_cast<uint32_t>(run.records[run.next].address));
    text += kReadCount;
    text += platform::DecimalText(static_cast<int64_t>(run.next));
    text += u" / ";
    text += platform::DecimalText(static_cast<int64_t>(run.records.size()));
    text += kReadStoppedTail;
    ShowInformation(context_.dialog, text);
}

void EepromRuns::OnStopRun() {
    auto& dialog = context_.dialog;
    // The steps run whole within a tick, so a click comes between two records.
    const bool writing = dialog.KillTimer(timer_ids::kBurnStep);
    const bool verifying = dialog.KillTimer(timer_ids::kVerifyStep);
    const bool reading = dialog.KillTimer(timer_ids::kReadStep);
    ShowRunEnded();
    if (writing && write_.next < write_.records.size())
        StopWriteRun();
    if (verifying && verify_.next < verify_.records.size())
        StopVerifyRun();
    if (reading && read_.next < read_.records.size())
        StopReadRun();
}

void EepromRuns::SaveReadRun() {
    const ReadRun run = std::move(read_);
    read_ = {};
    // The read replaces the conversion list. Count starts at 0 and grows by one per record, so
    // each byte lands at its own address's index.
    auto& list = files_.State().ConversionList;
    list = {};
    for (const auto& record : run.records) {
        list.Records[static_cast<std::size_t>(list.Count)] = imagefiles::SEepromRecord::At(
            static_cast<uint16_t>(record.address), static_cast<uint8_t>(record.value));
        ++list.Count;
    }
    // A file that cannot be written loses nothing of what was read.
    if (!files_.SaveDatUntilWritten())
        return;
    // Names the file the path state holds after the save.
    const std::u16string written[] = {files_.State().CurrentPath.Text()};
    ShowInformation(context_.dialog, imagefiles::FilesWrittenText(written));
}

}  // namespace eeprom
