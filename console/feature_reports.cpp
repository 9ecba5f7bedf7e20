#include "console/feature_reports.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "console/box_values.h"
#include "console/command_console.h"
#include "console/eeprom_effects.h"
#include "console_formats/report_text.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "protocol/chip_models.h"

namespace console {
namespace {

namespace ids = control_ids;
using platform::ui::Notification;

constexpr std::u16string_view kNoAnswer = u"命令無回應!";
constexpr std::u16string_view kReportSent = u"命令執行 OK!";
constexpr std::u16string_view kReportNotSent = u"命令無法執行!";
// A frame-byte box whose number one byte cannot carry: the byte's place and the box's text follow.
constexpr std::u16string_view kFrameByteError = u"命令框錯誤! 位元組 ";
constexpr std::u16string_view kFrameByteTakes = u" 須為 0 至 0xff: ";
constexpr std::u16string_view kAllocationFailure = u"Memory Allocation Failure!!";
constexpr std::u16string_view kBadReportFormat = u"Bad Report format!!";
constexpr std::u16string_view kBytesSent = u" Bytes sent!";
constexpr std::u16string_view kReportFile = u"Report.bin";
// Where the report went, on the engineering window's result line: the path and the byte count.
constexpr std::u16string_view kReportSaved = u"已存檔: ";
constexpr std::u16string_view kReportSavedBytes = u" 個位元組)";

// The frame-byte boxes, bytes 1 to 8 of the command report, in the order they are read.
constexpr std::array<int, 8> kFrameBoxes = {
    ids::kFrameByte1, ids::kFrameByte2, ids::kFrameByte3, ids::kFrameByte4,
    ids::kFrameByte5, ids::kFrameByte6, ids::kFrameByte7, ids::kFrameByte8,
};
// The frame-byte boxes that only report 0x00 uses; the last two stay as they are.
constexpr std::array<int, 6> kCommandOnlyBoxes = {
    ids::kFrameByte1, ids::kFrameByte2, ids::kFrameByte3,
    ids::kFrameByte4, ids::kFrameByte5, ids::kFrameByte6,
};
constexpr std::size_t kBoxUnits = 9;  // the characters of a frame-byte box that are read
constexpr std::u16string_view kSlotBoxStart = u"0x00";

constexpr uint8_t kReportScript = 0x04;
constexpr uint8_t kReportConfig = 0x05;
constexpr uint8_t kReportConfigB = 0x06;
constexpr uint8_t kReportSector = protocol::kReportSector;
constexpr uint8_t kEverySlot = 255;
constexpr uint8_t kFirstSector = 0;
constexpr uint8_t kLastSector = 15;
constexpr int kFourByteHeader = static_cast<int>(protocol::kLargeReportHeaderSize);
// Above this length the report text is not shown before the send, only the count of values.
constexpr int kShownTextLength = 512;
constexpr uint32_t kByteMask = 0xFF;

using platform::LowByte;

std::u16string Decimal(int value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// The report id that entry `index` of list `listId` shows; nothing for a text that is no report
// id.
std::optional<uint8_t> ListedReportId(const platform::ui::Dialog& dialog, int listId, int index) {
    const ParsedNumber id = ParseNumberText(dialog.ComboItemText(listId, index));
    if (!id.ok || id.value < 0 || id.value > static_cast<int32_t>(kByteMask))
        return std::nullopt;
    return static_cast<uint8_t>(id.value);
}

// The long report that "FeatureOut" sends now; nothing for the raw frame (entry 0, no entry or
// one beyond the list) and for an entry that shows no report id.
std::optional<uint8_t> ChosenLongReport(const platform::ui::Dialog& dialog) {
    const int index = dialog.ComboSelection(ids::kFeatureOutIdList);
    if (index <= 0 || index >= dialog.ComboCount(ids::kFeatureOutIdList))
        return std::nullopt;
    return ListedReportId(dialog, ids::kFeatureOutIdList, index);
}

// The slot of report 0x0A: the number in box 1045, 0 when it holds none; nothing when it holds
// a number that is no slot (above 255, two numbers, ...), which cut to its low byte would name
// another flash sector.
std::optional<uint8_t> SectorSlot(const platform::ui::Dialog& dialog) {
    return FrameByteChecked(dialog.GetItemText(ids::kFrameByte1));
}

void FillList(platform::ui::Dialog& dialog, int listId,
              std::span<const std::u16string_view> entries) {
    dialog.ComboReset(listId);
    for (std::u16string_view entry : entries) dialog.ComboAdd(listId, entry);
    dialog.ComboSelect(listId, 0);
}

// What is asked first in the engineering mode, by the report chosen now.
constexpr std::u16string_view kScriptSlotQuestion =
    u"FeatureOut 0x04: 以報告內容覆寫所選控制器中以 設定寫入劇本 選定的劇本.";
constexpr std::u16string_view kConfigurationSlotQuestion =
    u"FeatureOut 0x05/0x06: 以報告內容覆寫所選控制器中以 設定寫入組態 "
    u"選定的組態.";
constexpr std::u16string_view kOneSectorQuestion =
    u"FeatureOut 0x0A: 以報告內容覆寫所選控制器中 1045 欄所指的整個 "
    u"Flash Sector (Sector 61 及 62 為感測器 SROM).";
constexpr std::u16string_view kEverySectorQuestion =
    u"FeatureOut 0x0A (Slot 255): 以報告內容作為所選控制器 "
    u"Code Flash 的 Sector 0 至 15 送出.";

std::u16string_view FeatureOutQuestion(const platform::ui::Dialog& dialog);

}  // namespace

FeatureReports::FeatureReports(MainWindowContext& context, imagefiles::ImageFiles& files,
                               const CommandConsole& numbers)
    : context_(context), files_(files), numbers_(numbers) {}

void FeatureReports::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable&) {
    commands.Add(
        ids::kFeatureInButton, Notification::Clicked, [this] { OnFeatureIn(); },
        platform::ui::ReachesDevice());
    commands.Add(ids::kFeatureOutButton, Notification::Clicked, [this] { OnFeatureOut(); },
                 {.reachesDevice = true, .overwriteQuestion = FeatureOutQuestion});
    commands.Add(ids::kFeatureOutIdList, Notification::SelectionChange,
                 [this] { OnFeatureOutIdChange(); });
}

void FeatureReports::FillFeatureInIds() {
    FillList(context_.dialog, ids::kFeatureInIdList,
             protocol::FeatureInReportIds(context_.tovik.Chip()));
}

void FeatureReports::FillFeatureOutIds() {
    FillList(context_.dialog, ids::kFeatureOutIdList,
             protocol::FeatureOutReportIds(context_.tovik.Chip()));
}

void FeatureReports::OnFeatureIn() {
    platform::ui::Dialog& dialog = context_.dialog;
    const int index = dialog.ComboSelection(ids::kFeatureInIdList);
    if (index <= 0 || index >= dialog.ComboCount(ids::kFeatureInIdList)) {
        ReadCommandAnswer();
        return;
    }
    const std::optional<uint8_t> id = ListedReportId(dialog, ids::kFeatureInIdList, index);
    if (!id) {
        dialog.SetItemText(ids::kFeatureAnswerEdit, kNoAnswer);
        return;
    }
    ReadLongReport(*id);
}

// Nothing is sent before: the read fetches the answer that the device holds.
void FeatureReports::ReadCommandAnswer() {
    const protocol::Answered answer = context_.tovik.ReceiveAnswer();
    if (!answer) {
        context_.dialog.SetItemText(ids::kFeatureAnswerEdit, kNoAnswer);
        return;
    }
    context_.dialog.SetItemText(ids::kFeatureAnswerEdit, AnswerBytesText(*answer));
}

void FeatureReports::ReadLongReport(uint8_t reportId) {
    const int length = protocol::FeatureInLength(context_.tovik.Chip(), reportId);
    // A report the chip does not have is never asked for.
    if (length <= 1) {
        context_.dialog.SetItemText(ids::kFeatureAnswerEdit, kNoAnswer);
        return;
    }
    std::vector<uint8_t> report;
    try {
        report.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!context_.tovik.GetLongReport(reportId, report.data(), length)) {
        context_.dialog.SetItemText(ids::kFeatureAnswerEdit, kNoAnswer);
        return;
    }
    // The dump and the file cover bytes 0 to length - 2, from the status byte on.
    const std::span<const uint8_t> shown(report.data(), report.size() - 1);
    ShowReportDump(reportId, shown);
    const std::u16string path = files_.InCurrentFolder(kReportFile);
    if (!files_.SaveBinFile(path, shown))
        return;
    context_.dialog.SetItemText(ids::kRunStateText, std::u16string(kReportSaved) + path + u" (" +
                                                        platform::DecimalText(shown.size()) +
                                                        std::u16string(kReportSavedBytes));
}

void FeatureReports::ShowReportDump(int reportId, std::span<const uint8_t> bytes) {
    context_.dialog.SetItemText(ids::kReportText, ReportDumpText(reportId, bytes));
    // A dump is there to be read (and copied): never in a greyed box.
    context_.dialog.EnableItem(ids::kReportText, true);
}

void FeatureReports::OnFeatureOut() {
    platform::ui::Dialog& dialog = context_.dialog;
    const int index = dialog.ComboSelection(ids::kFeatureOutIdList);
    if (index <= 0 || index >= dialog.ComboCount(ids::kFeatureOutIdList)) {
        SendFrameBoxes();
        return;
    }
    // The report sent is the one the list shows.
    const std::optional<uint8_t> id = ChosenLongReport(dialog);
    if (!id) {
        ShowError(dialog, kReportNotSent);
        return;
    }
    SendLongReport(*id);
}

void FeatureReports::OnFeatureOutIdChange() {
    platform::ui::Dialog& dialog = context_.dialog;
    const int index = dialog.ComboSelection(ids::kFeatureOutIdList);
    for (int box : kCommandOnlyBoxes) dialog.EnableItem(box, index == 0);
    dialog.EnableItem(ids::kReportText, index != 0);
    if (!protocol::FeatureOutEntryUsesSlotBox(context_.tovik.Chip(), index))
        return;
    dialog.EnableItem(ids::kFrameByte1, true);
    dialog.SetItemText(ids::kFrameByte1, kSlotBoxStart);
    dialog.FocusItem(ids::kFrameByte1);
}

bool FeatureReports::SendFrameBoxes() {
    platform::ui::Dialog& dialog = context_.dialog;
    protocol::CIcTovik& tovik = context_.tovik;
    // From the first box that does not parse on, every box is sent as 0. A box whose number one
    // byte cannot carry sends nothing at all: cut to its low byte it would be another command.
    std::array<uint8_t, kFrameBoxes.size()> frame{};
    for (std::size_t i = 0; i < kFrameBoxes.size(); ++i) {
        const std::u16string text = dialog.GetItemText(kFrameBoxes[i]);
        if (!FrameByteChecked(text)) {
            // The box is named by the frame byte it stands for (byte 1 follows the report id).
            std::u16string message(kFrameByteError);
            message += platform::DecimalText(static_cast<int64_t>(i + 1));
            message += kFrameByteTakes;
            message += text;
            ShowError(dialog, message);
            return false;
        }
    }
    bool parsing = true;
    for (std::size_t i = 0; i < kFrameBoxes.size(); ++i) {
        const std::u16string text = dialog.GetItemText(kFrameBoxes[i], kBoxUnits);
        const ParsedNumber number = parsing ? ParseNumberText(text) : ParsedNumber{};
        parsing = parsing && number.ok;
        frame[i] = number.ok ? LowByte(number.value) : 0;
    }
    // The frame may make the controller change EEPROM bytes (DE lo hi value writes one).
    ForgetWhatFrameMayChange(context_.eeprom, frame);
    if (!tovik.SendFrame(frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6],
                         frame[7])) {
        ShowError(dialog, kReportNotSent);
        return false;
    }
    ShowInformation(dialog, kReportSent);
    return true;
}

uint8_t FeatureReports::SlotOf(uint8_t reportId) const {
    switch (reportId) {
        case kReportScript:
            return LowByte(numbers_.ScriptNumber());
        case kReportConfig:
        case kReportConfigB:
            return LowByte(numbers_.ConfigNumber());
        case kReportSector:
            return SectorSlot(context_.dialog).value_or(0);
        default:
            return 0;
    }
}

bool FeatureReports::SendOnce(std::span<const uint8_t> report) {
    const bool taken =
        context_.tovik.SendLargeReportTaken(report.data(), static_cast<int>(report.size()));
    if (taken)
        ShowInformation(context_.dialog, kReportSent);
    else
        ShowError(context_.dialog, kReportNotSent);
    return taken;
}

bool FeatureReports::SendLongReport(uint8_t reportId) {
    platform::ui::Dialog& dialog = context_.dialog;
    const int length = protocol::FeatureOutLength(context_.tovik.Chip(), reportId);
    const int header = protocol::FeatureOutHeaderSize(reportId);
    if (header <= 0 || length <= header) {
        ShowError(dialog, kReportNotSent);
        return false;
    }
    if (reportId == kReportSector && !SectorSlot(dialog)) {
        ShowError(dialog, kReportNotSent);
        return false;
    }
    const uint8_t slot = SlotOf(reportId);
    std::vector<uint8_t> report;
    std::vector<int> values;
    std::u16string text;
    try {
        report.assign(static_cast<std::size_t>(length), 0);
        values.assign(static_cast<std::size_t>(length - header), 0);
        text = dialog.GetItemText(ids::kReportText, kReportTextMaxUnits);
    } catch (const std::bad_alloc&) {
        ShowError(dialog, kAllocationFailure);
        return false;
    }
    if (length < kShownTextLength)
        ShowPlainMessage(dialog, text);
    const int count = ParseReportText(values, text);
    if (count <= 0) {
        ShowError(dialog, kBadReportFormat);
        return false;
    }
    if (length >= kShownTextLength)
        ShowPlainMessage(dialog, Decimal(count) + std::u16string(kBytesSent));

    for (int i = 0; i < count; ++i)
        report[static_cast<std::size_t>(header + i)] = LowByte(values[i]);
    report[0] = reportId;
    // The controller keeps its configuration in EEPROM, and which bytes a long report changes
    // is its own business: the cache forgets every byte before the report goes out.
    ForgetEepromContents(context_.eeprom);
    if (header == kFourByteHeader) {
        // The same tag as the sector and macro reports; the checksum covers bytes 4 to length - 2.
        report[protocol::kSectorReportTagByte] = protocol::kSectorReportTag;
        report[protocol::kSectorReportNumberByte] = slot;
        const int covered = length - kFourByteHeader - 1;
        report[protocol::kSectorReportChecksumByte] =
            covered > 0
                ? protocol::CIcTovik::NegatedByteSum(report.data() + kFourByteHeader, covered)
                : 0;
    }
    if (reportId != kReportSector || slot != kEverySlot)
        return SendOnce(report);

    // Slot 255 of report 0x0A: the report goes to every base sector, which overwrites the code.
    bool allTaken = true;
    for (int sector = kFirstSector; sector <= kLastSector; ++sector) {
        report[protocol::kSectorReportNumberByte] = static_cast<uint8_t>(sector);
        allTaken = SendOnce(report) && allTaken;
    }
    return allTaken;
}

bool ChosenFeatureOutWritesScriptSlot(const platform::ui::Dialog& dialog) {
    return ChosenLongReport(dialog) == kReportScript;
}

bool ChosenFeatureOutWritesConfigurationSlot(const platform::ui::Dialog& dialog) {
    const std::optional<uint8_t> id = ChosenLongReport(dialog);
    return id == kReportConfig || id == kReportConfigB;
}

bool ChosenFeatureOutWritesOneSector(const platform::ui::Dialog& dialog) {
    const std::optional<uint8_t> slot = SectorSlot(dialog);
    return ChosenLongReport(dialog) == kReportSector && slot && *slot != kEverySlot;
}

bool ChosenFeatureOutWritesEverySector(const platform::ui::Dialog& dialog) {
    return ChosenLongReport(dialog) == kReportSector && SectorSlot(dialog) == kEverySlot;
}

namespace {

std::u16string_view FeatureOutQuestion(const platform::ui::Dialog& dialog) {
    if (ChosenFeatureOutWritesScriptSlot(dialog))
        return kScriptSlotQuestion;
    if (ChosenFeatureOutWritesConfigurationSlot(dialog))
        return kConfigurationSlotQuestion;
    if (ChosenFeatureOutWritesOneSector(dialog))
        return kOneSectorQuestion;
    if (ChosenFeatureOutWritesEverySector(dialog))
        return kEverySectorQuestion;
    return {};
}

}  // namespace

}  // namespace console
