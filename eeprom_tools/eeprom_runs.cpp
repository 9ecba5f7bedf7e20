#include "eeprom_tools/eeprom_runs.h"

#include <cstdint>
#include <utility>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "app_support/timer_ids.h"
#include "eeprom/eeprom_constants.h"
#include "eeprom_tools/signature_question.h"
#include "platform/text.h"
#include "protocol/chip_models.h"

namespace eeprom {
namespace {

namespace ids = control_ids;
using platform::ui::Notification;

constexpr int kErasedValue = 0xFF;
// Characters read from each erase-range box.
constexpr std::size_t kRangeBoxUnits = 9;
// The longest range an erase takes: the largest EEPROM of the family.
constexpr int64_t kMaxEraseRange = protocol::kEepromAddressLimit;

constexpr std::u16string_view kReportHeadingStart = u"-------------------[ Error Count=";
constexpr std::u16string_view kReportHeadingEnd = u" ]-------------------\n";
constexpr std::u16string_view kReportSeparator = u", ";
constexpr int kReportAddressesPerLine = 8;
// Addresses below these get leading zeros, so that every address has three digits at least.
constexpr int kOneDigitBelow = 0x10;
constexpr int kTwoDigitsBelow = 0x100;

// The numbers an erase-range box takes: the addresses that reach the device.
constexpr NumberRange kRangeBoxNumbers{0, protocol::kEepromAddressBits};

// An erase-range box: its number when above 0; `fallback` when the box is empty, holds 0 or
// holds no number; nothing when its number does not fit (two numbers, a negative one, one beyond
// the addresses, or a text longer than the box reads), which would name another range.
std::optional<int64_t> RangeBoxAddress(platform::ui::Dialog& dialog, int id, int64_t fallback) {
    const CheckedNumber number =
        ParseBoxNumber(dialog.GetItemText(id), kRangeBoxUnits, kRangeBoxNumbers);
    if (number.fault == NumberFault::NoNumber)
        return fallback;
    if (!number.ok())
        return std::nullopt;
    return number.value > 0 ? number.value : fallback;
}

// Asked first in the engineering mode.
constexpr std::u16string_view kBurnQuestion =
    u"燒錄 writes the records of the chosen .Dat file into the EEPROM of the selected "
    u"controller.";
constexpr std::u16string_view kEraseQuestion =
    u"清除 writes 0xFF into the EEPROM of the selected controller, from the start address to "
    u"the end address.";
constexpr std::u16string_view kQuickEraseQuestion =
    u"簡易清除 writes 0xFF into the EEPROM of the selected controller at every address of the "
    u"last burn.";
// What closing the window during a burn or an erase leaves behind.
constexpr std::u16string_view kBurnStopQuestion =
    u"The EEPROM of the controller is being written (燒錄, 清除 or 簡易清除). If the window "
    u"closes now, the EEPROM keeps the bytes written so far and the old bytes after them.";

}  // namespace

EepromRuns::EepromRuns(MainWindowContext& context, imagefiles::ImageFiles& files)
    : context_(context), files_(files) {}

void EepromRuns::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers) {
    using platform::ui::ReachesDevice;
    using platform::ui::ReachesDeviceAsking;
    commands.Add(
        ids::kBurnButton, Notification::Clicked, [this] { OnBurn(); },
        ReachesDeviceAsking(kBurnQuestion));
    commands.Add(
        ids::kVerifyButton, Notification::Clicked, [this] { OnVerify(); }, ReachesDevice());
    commands.Add(
        ids::kSaveEepromButton, Notification::Clicked, [this] { OnSaveEeprom(); }, ReachesDevice());
    commands.Add(
        ids::kTovikSaveButton, Notification::Clicked, [this] { OnSaveTovikEeprom(); },
        ReachesDevice());
    commands.Add(
        ids::kEraseButton, Notification::Clicked, [this] { OnErase(); },
        ReachesDeviceAsking(kEraseQuestion));
    commands.Add(
        ids::kQuickEraseButton, Notification::Clicked, [this] { OnSimpleErase(); },
        ReachesDeviceAsking(kQuickEraseQuestion));
    const platform::ui::TimerRules reads{.run = true, .stopQuestion = nullptr};
    timers.Add(timer_ids::kBurnStep, [this] { BurnStep(); },
               {.run = true, .stopQuestion = [] { return std::u16string(kBurnStopQuestion); }});
    timers.Add(
        timer_ids::kVerifyStep, [this] { VerifyStep(); }, reads);
    timers.Add(
        timer_ids::kReadStep, [this] { ReadStep(); }, reads);
}

// ---- What every run does ----------------------------------------------------------------------

std::u16string EepromRuns::TakeRunDevice() {
    const int selected = context_.dialog.ComboSelection(ids::kDeviceList);
    context_.selectedDevice = selected;
    if (selected < 0 || selected >= context_.deviceTable.GetRecognizedDevices())
        return {};
    const char16_t* path = context_.deviceTable.GetDevice(selected);
    return path == nullptr ? std::u16string() : std::u16string(path);
}

void EepromRuns::SelectRunDevice() {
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

std::vector<RunRecord> EepromRuns::LoadRecords() {
    const int count = files_.LoadDatFile();
    if (count <= 0)
        return {};
    const auto& loaded = files_.State().LoadList.Records;
    std::vector<RunRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count && i < static_cast<int>(loaded.size()); ++i) {
        const auto& record = loaded[static_cast<std::size_t>(i)];
        records.push_back({record.Address(), record.Value});
    }
    return records;
}

// ---- Burn, erase, simple erase ----------------------------------------------------------------

void EepromRuns::OnBurn() {
    TakeRunDevice();
    std::vector<RunRecord> records = LoadRecords();
    if (records.empty())
        return;
    lastBurnAddresses_.clear();
    for (const auto& record : records) lastBurnAddresses_.push_back(record.address);
    context_.dialog.EnableItem(ids::kQuickEraseButton, true);

    StartProgress(records.size());
    SelectRunDevice();
    StartWriteRun({WriteKind::Burn, std::move(records)});
}

void EepromRuns::OnErase() {
    SelectRunDevice();
    auto& dialog = context_.dialog;
    const int size = context_.tovik.EepromByteCount();
    const std::optional<int64_t> start = RangeBoxAddress(dialog, ids::kEraseStartEdit, 0);
    const std::optional<int64_t> end = RangeBoxAddress(dialog, ids::kEraseEndEdit, size - 1);
    // A range must hold two addresses at least and stay inside the chip's EEPROM.
    if (!start || !end || *start >= *end || *end >= size || *end - *start + 1 > kMaxEraseRange) {
        ShowError(dialog, kBurnStartError);
        return;
    }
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
        ShowError(context_.dialog, kBurnStartError);
        return;
    }
    WriteRun run{WriteKind::SimpleErase, {}};
    for (int address : lastBurnAddresses_) run.records.push_back({address, kErasedValue});
    StartProgress(run.records.size());
    StartWriteRun(std::move(run));
}

void EepromRuns::StartWriteRun(WriteRun run) {
    write_ = {};
    // A device whose EEPROM signature did not match is written only when the user says so.
    if (!SignatureAllowsWrite(context_))
        return;
    if (!WriteFirstRecord(run)) {
        ShowError(context_.dialog, kBurnStartError);
        return;
    }
    write_ = std::move(run);
    write_.next = 1;
    ContinueWriteRun();
}

bool EepromRuns::WriteFirstRecord(const WriteRun& run) {
    const RunRecord& first = run.records.front();
    if (run.kind == WriteKind::Burn)
        return WriteRecord(first);
    // The erases write their first byte through the cache only (addresses 0 to 8191).
    return context_.eeprom.WriteCachedByte(first.address, first.value) != 0;
}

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
    dialog.KillTimer(timer_ids::kBurnStep);
    if (write_.next >= write_.records.size())
        return;
    const RunRecord record = write_.records[write_.next];
    bool written = WriteRecord(record);
    for (int retry = 0; !written && retry < kBurnRetries; ++retry) {
        ShowError(dialog, kBurnRetry);
        // A retry takes the record by the same rule as the first try.
        written = WriteRecord(record);
    }
    if (!written) {
        write_ = {};
        ShowError(dialog, kBurnFailed);
        return;
    }
    ++write_.next;
    SetProgress(write_.next);
    ContinueWriteRun();
}

void EepromRuns::ContinueWriteRun() {
    if (write_.next < write_.records.size()) {
        context_.dialog.SetTimer(timer_ids::kBurnStep, stepInterval_);
        return;
    }
    write_ = {};
    ShowInformation(context_.dialog, kBurnDone);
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
    CompareRecord(verify_.records.front());
    verify_.next = 1;
    ContinueVerifyRun();
}

bool EepromRuns::CompareRecord(const RunRecord& record) {
    int value = 0;
    if (context_.eeprom.ReadEepromByte(record.address, value) && value == record.value)
        return true;
    verify_.mismatches.push_back(record.address);
    return false;
}

void EepromRuns::VerifyStep() {
    context_.dialog.KillTimer(timer_ids::kVerifyStep);
    if (verify_.next >= verify_.records.size())
        return;
    const bool matched = CompareRecord(verify_.records[verify_.next]);
    ++verify_.next;
    if (matched)
        SetProgress(verify_.next);
    ContinueVerifyRun();
}

void EepromRuns::ContinueVerifyRun() {
    auto& dialog = context_.dialog;
    if (verify_.next < verify_.records.size()) {
        dialog.SetTimer(timer_ids::kVerifyStep, stepInterval_);
        return;
    }
    const std::vector<int> mismatches = std::move(verify_.mismatches);
    verify_ = {};
    if (mismatches.empty())
        ShowInformation(dialog, kVerifyDone);
    else
        ShowError(dialog, MismatchReport(mismatches));
}

std::u16string EepromRuns::MismatchReport(std::span<const int> addresses) {
    std::u16string report(kReportHeadingStart);
    report += platform::DecimalText(static_cast<int64_t>(addresses.size()));
    report += kReportHeadingEnd;
    int onLine = 0;
    for (int address : addresses) {
        report += address < kOneDigitBelow ? u"0x00" : address < kTwoDigitsBelow ? u"0x0" : u"0x";
        report += platform::HexDigits(static_cast<uint32_t>(address));
        report += kReportSeparator;
        if (++onLine == kReportAddressesPerLine) {
            report += u'\n';
            onLine = 0;
        }
    }
    return report;
}

// ---- Read and save ----------------------------------------------------------------------------

void EepromRuns::OnSaveEeprom() {
    StartReadRun(kSaveBytes);
}

void EepromRuns::OnSaveTovikEeprom() {
    StartReadRun(kTovikSaveBytes);
}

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
    context_.dialog.SetTimer(timer_ids::kReadStep, kReadStepPeriod);
}

bool EepromRuns::ReadRecord(RunRecord& record) {
    int value = 0;
    if (!context_.eeprom.ReadEepromByte(record.address, value))
        return false;
    record.value = value;
    context_.eeprom.RememberEepromByte(record.address, value);
    return true;
}

void EepromRuns::ReadStep() {
    auto& dialog = context_.dialog;
    dialog.KillTimer(timer_ids::kReadStep);
    if (read_.next >= read_.records.size())
        return;
    RunRecord& record = read_.records[read_.next];
    if (!ReadRecord(record)) {
        const int address = record.address;
        read_ = {};
        ShowError(dialog, platform::HexDigits(static_cast<uint32_t>(address)));
        return;
    }
    ++read_.next;
    SetProgress(read_.next);
    if (read_.next < read_.records.size()) {
        dialog.SetTimer(timer_ids::kReadStep, kReadStepPeriod);
        return;
    }
    SaveReadRun();
}

void EepromRuns::SaveReadRun() {
    const ReadRun run = std::move(read_);
    read_ = {};
    auto& list = files_.State().ConversionList;
    list = {};
    for (const auto& record : run.records) {
        list.Records[static_cast<std::size_t>(list.Count)] = imagefiles::SEepromRecord::At(
            static_cast<uint16_t>(record.address), static_cast<uint8_t>(record.value));
        ++list.Count;
    }
    if (!files_.ChooseDatSavePath())
        return;
    files_.SaveDatFile();
}

}  // namespace eeprom
