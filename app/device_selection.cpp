/*
 * Fills the window's device list with the attached supported controllers and runs the selection
 * step over the device-table entries. RefreshDeviceList rebuilds the table. With nothing found it
 * arms the bus watch or the poll timer, and it is called again through OnDevicesChanged or the
 * timer. With entries found it stops waiting, resets the controls and calls OnDeviceSelected. Each
 * SelectEntry pass points the context's tovik channel and selectedDevice at one entry and asks for
 * its firmware version. On an answer it shows the identity and either starts the update or offers
 * the engineering functions. Otherwise it enables the no-answer controls and returns false for the
 * next pass.
 */
#include "app/device_selection.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/parse_number.h"
#include "app_support/timer_ids.h"
#include "platform/text.h"
#include "protocol/chip_models.h"
#include "updater/attached_controllers.h"

namespace ids = control_ids;

namespace {

constexpr std::u16string_view kReadError = u"讀取錯誤!";
constexpr std::u16string_view kSupportedChipsCaption = u"OSTREL V3";
constexpr std::u16string_view kSupportedHeader = u"=================[ 支援IC ]==================\n";
constexpr std::u16string_view kSupportedFooter = u"========================================\n";
constexpr std::u16string_view kUnknownField = u"??";
constexpr std::u16string_view kUnknownChipVersion = u"IC 版本: ??";
constexpr std::u16string_view kChipVersionPrefix = u"Version: ";
constexpr std::u16string_view kFrameByteStart = u"0x00";
constexpr std::u16string_view kEraseStartDefault = u"0x00000";
constexpr std::size_t kEraseEndReadUnits = 9;
// The default erase end is EepromByteCount() - 1 in five hex digits; a count of 65536 gives
// "0x0ffff".
constexpr int kEraseEndHexDigits = 5;

// Controls that every refresh disables (engineering functions, identity labels, console).
constexpr int kDisabledAtRefresh[] = {
    ids::kBurnButton,           ids::kVerifyButton,          ids::kSaveEepromButton,
    ids::kTovikSaveButton,      ids::kStartUpdateButton,     ids::kDebugUpdateButton,
    ids::kDfuUpdateButton,      ids::kEraseButton,           ids::kQuickEraseButton,
    ids::kRfTestUpdateButton,   ids::kSromUpdateButton,      ids::kRfSromUpdateButton,
    ids::kEraseStartLabel,      ids::kEraseEndLabel,         ids::kEraseStartEdit,
    ids::kEraseEndEdit,         ids::kMemoryGroup,           ids::kFirmwareVersionButton,
    ids::kMemoryReadNextButton, ids::kMemoryWriteButton,     ids::kMemoryWriteNextButton,
    ids::kMemoryAddressLabel,   ids::kFirmwareVersionLabel,  ids::kMemoryAddressEdit,
    ids::kFirmwareVersionEdit,  ids::kSensorGroup,           ids::kSensorReadButton,
    ids::kSensorReadNextButton, ids::kSensorWriteButton,     ids::kSensorWriteNextButton,
    ids::kSensorAddressLabel,   ids::kSensorDataLabel,       ids::kSensorAddressEdit,
    ids::kSensorDataEdit,       ids::kMouseCommandButton,    ids::kCommandList,
    ids::kMacroToDeviceButton,  ids::kMacroFromDeviceButton, ids::kMacroSlotEdit,
    ids::kMacroLabel,           ids::kVendorIdLabel,         ids::kProductIdLabel,
    ids::kChipVersionText,      ids::kManufacturerLabel,     ids::kDeviceNameLabel,
    ids::kWriteUsbButton,       ids::kFeatureInButton,       ids::kFeatureAnswerEdit,
    ids::kFeatureInIdList,
};

// ResetControls sets each of these to kFrameByteStart and disables it; kEngineeringAfterPass
// enables them again when engineering is allowed.
constexpr int kFrameByteBoxes[] = {ids::kFrameByte1, ids::kFrameByte2, ids::kFrameByte3,
                                   ids::kFrameByte4, ids::kFrameByte5, ids::kFrameByte6,
                                   ids::kFrameByte7, ids::kFrameByte8};

// The identity labels and fields, disabled whenever they are filled and when a pass fails.
constexpr int kIdentityControls[] = {
    ids::kVendorIdLabel,     ids::kProductIdLabel,   ids::kChipVersionText,
    ids::kManufacturerLabel, ids::kDeviceNameLabel,  ids::kVendorIdEdit,
    ids::kProductIdEdit,     ids::kManufacturerEdit, ids::kProductEdit};

// The firmware-version button with its label and field, and "Start Update".
constexpr int kVersionControls[] = {ids::kStartUpdateButton, ids::kFirmwareVersionButton,
                                    ids::kFirmwareVersionLabel, ids::kFirmwareVersionEdit};

// Enabled with the engineering permission when a pass gets no answer.
constexpr int kEngineeringWithoutAnswer[] = {
    ids::kMemoryGroup,           ids::kMemoryReadNextButton, ids::kMemoryWriteButton,
    ids::kMemoryWriteNextButton, ids::kMemoryAddressLabel,   ids::kMemoryAddressEdit,
    ids::kMouseCommandButton,    ids::kCommandList,          ids::kEraseStartLabel,
    ids::kEraseEndLabel,         ids::kEraseStartEdit,       ids::kEraseEndEdit,
};

// Enabled with the engineering permission at the end of every pass.
constexpr int kEngineeringAfterPass[] = {
    ids::kSensorGroup,
    ids::kSensorReadButton,
    ids::kSensorReadNextButton,
    ids::kSensorWriteButton,
    ids::kSensorWriteNextButton,
    ids::kSensorAddressLabel,
    ids::kSensorDataLabel,
    ids::kSensorAddressEdit,
    ids::kSensorDataEdit,
    ids::kFeatureInButton,
    ids::kFeatureInIdList,
    ids::kFeatureOutIdList,
    ids::kFrameByte1,
    ids::kFrameByte2,
    ids::kFrameByte3,
    ids::kFrameByte4,
    ids::kFrameByte5,
    ids::kFrameByte6,
    ids::kFrameByte7,
    ids::kFrameByte8,
    ids::kFeatureOutButton,
    ids::kMacroToDeviceButton,
    ids::kMacroFromDeviceButton,
    ids::kMacroSlotEdit,
    ids::kMacroLabel,
};

// The RF and SROM updates, offered by family 0x26 when its pass gets no answer.
constexpr int kRfAndSromUpdates[] = {ids::kRfTestUpdateButton, ids::kSromUpdateButton,
                                     ids::kRfSromUpdateButton};

// The array is taken by reference, so N is its own length and no count can drift from the list.
template <std::size_t N>
void EnableAll(platform::ui::Dialog& dialog, const int (&controls)[N], bool enable) {
    for (int id : controls) dialog.EnableItem(id, enable);
}

// The combo is cleared first, so refilling never piles up lines, and the first line is selected.
void FillList(platform::ui::Dialog& dialog, int id, std::span<const std::u16string_view> lines) {
    dialog.ComboReset(id);
    for (auto line : lines) dialog.ComboAdd(id, line);
    dialog.ComboSelect(id, 0);
}

// "0x" and the value as lower-case hexadecimal digits, zero-padded to `digits`.
std::u16string PaddedHex(uint32_t value, int digits) {
    return u"0x" + platform::HexDigits(value, static_cast<std::size_t>(digits));
}

// "[i]: " and the entry's product string.
// The status line of the engineering window.
constexpr std::u16string_view kNoControllerStatus = u"沒有控制器: 請插上一個控制器";
// EntryStatus joins these pieces in order: the controller line, the chip, then either the firmware
// version or the no-answer part, then the port when known.
constexpr std::u16string_view kControllerStatus = u"控制器 ";
constexpr std::u16string_view kChipStatus = u", 晶片 ";
constexpr std::u16string_view kFirmwareStatus = u", 韌體版本 ";
constexpr std::u16string_view kNoAnswerStatus = u", 沒有回應";
constexpr std::u16string_view kPortStatus = u", 連接埠 ";
constexpr std::u16string_view kRescanFound = u"ReScan: 找到 ";
constexpr std::u16string_view kRescanControllers = u" 個控制器 - ";

// The index is the table index starting at 0, so entry 1 named P gives "[1]: P"; a null product
// leaves "[1]: ".
std::u16string DeviceLine(int index, const char16_t* product) {
    std::u16string line(u"[");
    line.append(platform::DecimalText(index));
    line.append(u"]: ");
    if (product != nullptr)
        line.append(product);
    return line;
}

// The four bits at shift, added to '0'. For 0x3301, shifts 12, 8, 4 and 0 give '3', '3', '0' and
// '1'.
char16_t Digit(uint16_t value, int shift) {
    return static_cast<char16_t>(u'0' + ((value >> shift) & 0xF));
}

}  // namespace

DeviceSelection::DeviceSelection(MainWindowContext& context, FirmwareUpdate& update)
    : context_(context), update_(update) {}

DeviceSelection::~DeviceSelection() {
    // The window may outlive the run: its loop must not look at a closed descriptor.
    if (watch_)
        context_.dialog.UnwatchDescriptor(kDeviceWatch);
}

void DeviceSelection::Register(platform::ui::CommandTable& commands,
                               platform::ui::TimerTable& timers,
                               platform::ui::ReadableTable& readables) {
    using platform::ui::Notification;
    using platform::ui::ReachesDevice;
    commands.Add(
        ids::kDeviceList, Notification::SelectionChange, [this] { OnDeviceSelected(); },
        ReachesDevice());
    // The only command registered without ReachesDevice(); it builds its text from
    // kSupportedChipIds alone.
    commands.Add(ids::kSupportedChipsButton, Notification::Clicked,
                 [this] { ShowSupportedChips(); });
    commands.Add(
        ids::kFirmwareVersionButton, Notification::Clicked, [this] { OnFirmwareVersion(); },
        ReachesDevice());
    commands.Add(
        ids::kRescanButton, Notification::Clicked, [this] { OnRescan(); }, ReachesDevice());
    // The timer and the watch both lead back to a refresh; WaitForDevices decides which of them is
    // armed.
    timers.Add(timer_ids::kDevicePoll, [this] { RefreshDeviceList(); });
    readables.Add(kDeviceWatch, [this] { OnDevicesChanged(); });
}

int DeviceSelection::RebuildTable() {
    auto& table = context_.deviceTable;
    table.CreateDeviceTable(kSupportedChipIds.data(), static_cast<int>(kSupportedChipIds.size()),
                            true);
    // The returned count is also the valid index range that ShowDeviceInfo and EntryStatus check
    // against.
    return table.GetRecognizedDevices();
}

void DeviceSelection::RefreshDeviceList() {
    auto& dialog = context_.dialog;
    auto& table = context_.deviceTable;
    int count = RebuildTable();
    // The watch starts once nothing was found; a controller that came between the listing and
    // the start of the watch is in the listing made right after it.
    if (count == 0 && StartWatch())
        count = RebuildTable();
    // The list is emptied whatever the count and refilled below only when entries were found.
    dialog.ComboReset(ids::kDeviceList);

    // listed_ is what ListedControllers counts over. answered_ stays false until a pass gets an
    // answer.
    listed_ = count;
    answered_ = false;
    if (count == 0) {
        dialog.EnableItem(ids::kDeviceList, false);
        ShowStatus(std::u16string(kNoControllerStatus));
        WaitForDevices();
    } else {
        // With a controller found, the timer and the watch both stop, so nothing refreshes the
        // list until ReScan.
        StopWaiting();
        for (int i = 0; i < count; ++i) {
            dialog.ComboAdd(ids::kDeviceList, DeviceLine(i, table.GetDeviceName(i)));
        }
        dialog.ComboSelect(ids::kDeviceList, 0);
        // Entry 0 is set in the context and the channel before the passes run; SelectEntry sets
        // them again for each pass.
        context_.selectedDevice = 0;
        context_.tovik.Reset();
        context_.tovik.SetChipModel(table.GetDeviceVer(0));
        // The list stays disabled in both cases: the passes choose the entry, not the user.
        dialog.EnableItem(ids::kDeviceList, false);
    }

    // Runs after the list is filled and before the passes, so each pass starts with every control
    // of kDisabledAtRefresh disabled.
    ResetControls();
    if (count > 0)
        OnDeviceSelected();
}

bool DeviceSelection::StartWatch() {
    // Returns false when a watch already runs, so RefreshDeviceList lists a second time only right
    // after a new watch starts.
    if (watch_ || pollOnly_)
        return false;
    const auto bus = platform::CurrentHidBus();
    try {
        watch_ = bus ? bus->Watch(platform::InterfaceClass::Hid) : nullptr;
    } catch (...) {
        watch_.reset();
    }
    // A negative descriptor cannot go into the window's loop, so it also switches the rest of the
    // run to polling.
    if (!watch_ || watch_->Descriptor() < 0) {
        watch_.reset();
        pollOnly_ = true;
        return false;
    }
    return true;
}

void DeviceSelection::WaitForDevices() {
    auto& dialog = context_.dialog;
    // With a watch, the timer is killed so only one of the two wakes the window.
    if (watch_) {
        dialog.KillTimer(timer_ids::kDevicePoll);
        dialog.WatchDescriptor(kDeviceWatch, watch_->Descriptor());
        return;
    }
    dialog.SetTimer(timer_ids::kDevicePoll, kPollPeriod);
}

void DeviceSelection::StopWaiting() {
    auto& dialog = context_.dialog;
    dialog.KillTimer(timer_ids::kDevicePoll);
    if (!watch_)
        return;
    dialog.UnwatchDescriptor(kDeviceWatch);
    // The watch is dropped, not kept; StartWatch makes a new one the next time nothing is found.
    watch_.reset();
}

void DeviceSelection::OnDevicesChanged() {
    // A wake that arrives after StopWaiting finds no watch and does nothing.
    if (!watch_)
        return;
    // What the events say does not matter: any change is worth one refresh.
    std::optional<std::vector<platform::DeviceChangeEvent>> events;
    bool ended = false;
    try {
        events = watch_->Take();
        ended = watch_->Ended();
    } catch (...) {
        // Take or Ended throwing counts as the end of the watch.
        ended = true;
    }
    if (ended) {
        std::fputs(kWatchEndedLine, stderr);
        StopWaiting();
        pollOnly_ = true;
        // It may have missed a change before it ended.
        RefreshDeviceList();
        return;
    }
    // A wake with no events, or with Take giving nothing, does not refresh.
    if (events && !events->empty())
        RefreshDeviceList();
}

void DeviceSelection::ResetControls() {
    auto& dialog = context_.dialog;
    EnableAll(dialog, kDisabledAtRefresh, false);
    // The engineering window shows every control, "Tovik存檔" too.
    if (!context_.mode.engineering)
        dialog.ShowItem(ids::kTovikSaveButton, false);

    // The default report ids go in here; EnableEngineeringControls replaces them with the chip's
    // own lists when engineering is allowed.
    FillList(dialog, ids::kFeatureInIdList, protocol::DefaultFeatureInReportIds());
    // kFeatureInIdList is already in kDisabledAtRefresh, but the out list, kFeatureOutButton and
    // kReportText are not, so they are disabled here.
    dialog.EnableItem(ids::kFeatureOutIdList, false);
    FillList(dialog, ids::kFeatureOutIdList, protocol::DefaultFeatureOutReportIds());

    for (int id : kFrameByteBoxes) {
        dialog.SetItemText(id, kFrameByteStart);
        dialog.EnableItem(id, false);
    }
    dialog.EnableItem(ids::kFeatureOutButton, false);
    dialog.EnableItem(ids::kReportText, false);
}

void DeviceSelection::OnDeviceSelected() {
    // At most kSelectionPasses entries are tried, indexes 0 then 1, whatever the count. A
    // one-entry table still gets a pass at index 1, which ends without an answer.
    for (int pass = 0; pass < kSelectionPasses; ++pass) {
        if (SelectEntry(pass))
            return;
    }
}

bool DeviceSelection::SelectEntry(int index) {
    auto& dialog = context_.dialog;
    auto& table = context_.deviceTable;
    auto& tovik = context_.tovik;

    // Outside the table the accessors give no path and 0xFFFF for the ids and the chip.
    context_.selectedDevice = index;
    // Reset comes before the chip model and the path, so a pass starts without the previous
    // entry's channel state.
    tovik.Reset();
    tovik.SetChipModel(table.GetDeviceVer(index));

    // A path too long for the channel is refused like a missing one.
    const char16_t* path = table.GetDevice(index);
    tovik.SelectDevicePath(path);
    tovik.FindLargeReportInterfaces(table.GetDeviceVID(index), table.GetDevicePID(index));

    // The engineering permission decides the buttons below and the engineering groups at the end
    // of the pass. Start Update and Quick Erase start disabled whatever it is.
    const bool allowed = EngineeringPermission(context_.mode, tovik.Chip());
    dialog.EnableItem(ids::kBurnButton, allowed);
    dialog.EnableItem(ids::kVerifyButton, allowed);
    dialog.EnableItem(ids::kSaveEepromButton, allowed);
    dialog.EnableItem(ids::kTovikSaveButton, allowed);
    dialog.EnableItem(ids::kStartUpdateButton, false);
    dialog.EnableItem(ids::kDebugUpdateButton, allowed);
    dialog.EnableItem(ids::kEraseButton, allowed);
    dialog.EnableItem(ids::kQuickEraseButton, false);

    // A controller this user may not open is told once in a box; the query below then fails.
    if (path != nullptr && path[0] != 0) {
        const char16_t* name = table.GetDeviceName(index);
        // Its result is not used: the version query below decides the pass either way.
        access_.WaitForAccess(dialog, path, name != nullptr ? name : u"");
    }

    int flag = 0;
    int version = 0;
    // Only version is used after this; flag is filled but not read here.
    const bool answered = tovik.ReadFirmwareVersion(flag, version);
    if (answered) {
        // A chip whose firmware is too old for DFU keeps the DFU button off even when engineering
        // is allowed.
        const bool dfuTooOld = protocol::DfuDisabledAtSelection(tovik.Chip(), version);
        dialog.EnableItem(ids::kDfuUpdateButton, dfuTooOld ? false : allowed);
        ShowDeviceInfo();
        if (dfuTooOld)
            ShowDeviceInfo();  // the identity is filled twice on this path
        EnableAll(dialog, kVersionControls, true);
        ShowStatus(EntryStatus(index, version));
        // Set before update_.Start, so ControllerAnswered() is already true while the update
        // begins.
        answered_ = true;
        // The list shows the line of the entry that answered; the update works on that entry.
        dialog.ComboSelect(ids::kDeviceList, index);
        // In the plain window the update starts on the answering entry. In engineering mode the
        // functions are offered and nothing starts.
        if (!UpdateStartsItself(context_.mode)) {
            OfferEngineeringFunctions(allowed);
            return true;
        }
        update_.Start(index);
        return true;
    }

    // No answer: DFU follows the permission alone, the identity and version controls go off, and
    // returning false lets the next pass try the next entry.
    dialog.EnableItem(ids::kDfuUpdateButton, allowed);
    ShowStatus(EntryStatus(index, std::nullopt));
    answered_ = false;
    EnableAll(dialog, kIdentityControls, false);
    EnableAll(dialog, kVersionControls, false);
    // Only chips for which RfSromUpdatesWithoutVersion holds get the RF and SROM buttons here.
    if (protocol::RfSromUpdatesWithoutVersion(tovik.Chip())) {
        EnableAll(dialog, kRfAndSromUpdates, true);
    }
    EnableAll(dialog, kEngineeringWithoutAnswer, allowed);
    SetDefaultEraseRange();
    EnableEngineeringControls(allowed);
    return false;
}

void DeviceSelection::OfferEngineeringFunctions(bool allowed) {
    auto& dialog = context_.dialog;
    // Runs after ShowDeviceInfo, so the identity fields it disabled are enabled again below; in
    // the other order they would stay locked.
    EnableAll(dialog, kEngineeringWithoutAnswer, allowed);
    SetDefaultEraseRange();
    EnableEngineeringControls(allowed);
    // The identity can be edited and written into the controller's EEPROM.
    EnableAll(dialog, kIdentityControls, true);
    dialog.EnableItem(ids::kWriteUsbButton, true);
}

void DeviceSelection::SetDefaultEraseRange() {
    auto& dialog = context_.dialog;
    const ParsedNumber end =
        ParseNumberText(dialog.GetItemText(ids::kEraseEndEdit, kEraseEndReadUnits));
    // A positive end already in the field is kept, and so is the start. An empty, unparsable or
    // zero end gets the default range from 0 to the last EEPROM byte.
    if (end.ok && end.value > 0)
        return;
    dialog.SetItemText(ids::kEraseStartEdit, kEraseStartDefault);
    const auto last = static_cast<uint32_t>(context_.tovik.EepromByteCount() - 1);
    dialog.SetItemText(ids::kEraseEndEdit, PaddedHex(last, kEraseEndHexDigits));
}

void DeviceSelection::EnableEngineeringControls(bool allowed) {
    auto& dialog = context_.dialog;
    EnableAll(dialog, kEngineeringAfterPass, allowed);
    // Without permission the lists keep the defaults that ResetControls put in.
    if (!allowed)
        return;
    const uint16_t chip = context_.tovik.Chip();
    FillList(dialog, ids::kFeatureInIdList, protocol::FeatureInReportIds(chip));
    FillList(dialog, ids::kFeatureOutIdList, protocol::FeatureOutReportIds(chip));
}

void DeviceSelection::ShowDeviceInfo() {
    auto& dialog = context_.dialog;
    auto& table = context_.deviceTable;
    const int k = context_.selectedDevice;
    if (k >= 0 && k < table.GetRecognizedDevices()) {
        dialog.SetItemText(ids::kVendorIdEdit, platform::HexText(table.GetDeviceVID(k)));
        dialog.SetItemText(ids::kProductIdEdit, platform::HexText(table.GetDevicePID(k)));
        dialog.SetItemText(ids::kChipVersionText, std::u16string(kChipVersionPrefix) +
                                                      platform::HexText(table.GetDeviceVer(k)));
        dialog.SetItemText(ids::kManufacturerEdit, table.GetVendorName(k));
        dialog.SetItemText(ids::kProductEdit, table.GetDeviceName(k));
    } else {
        for (int id :
             {ids::kVendorIdEdit, ids::kProductIdEdit, ids::kManufacturerEdit, ids::kProductEdit}) {
            dialog.SetItemText(id, kUnknownField);
        }
        dialog.SetItemText(ids::kChipVersionText, kUnknownChipVersion);
    }
    // The fields end disabled whichever branch ran; in engineering mode OfferEngineeringFunctions
    // enables them afterwards.
    EnableAll(dialog, kIdentityControls, false);
    dialog.EnableItem(ids::kWriteUsbButton, false);
}

void DeviceSelection::OnFirmwareVersion() {
    const int version = context_.tovik.QueryFirmwareVersion();
    // A version of 0 is taken as a failed read; any other value is shown in decimal.
    if (version == 0) {
        ShowError(context_.dialog, kReadError);
        return;
    }
    context_.dialog.SetItemText(ids::kFirmwareVersionEdit, platform::DecimalText(version));
}

void DeviceSelection::OnRescan() {
    // rescanning_ stays true through the refresh and the selection, so each status line they write
    // gets the found-count prefix. With entries found, the selection step runs inside
    // RefreshDeviceList and once more here.
    rescanning_ = true;
    RefreshDeviceList();
    OnDeviceSelected();
    rescanning_ = false;
}

int DeviceSelection::ListedControllers() const {
    // A controller lists one entry per interface of a supported chip: count their ports.
    const auto& table = context_.deviceTable;
    // Entries with a null path all share the empty port and count as one; three entries on two
    // ports give 2.
    std::set<std::string> ports;
    for (int i = 0; i < listed_; ++i) {
        const char16_t* path = table.GetDevice(i);
        ports.insert(path != nullptr ? updater::PortOfPath(path) : std::string());
    }
    return static_cast<int>(ports.size());
}

void DeviceSelection::ShowStatus(std::u16string text) {
    if (rescanning_) {
        // During ReScan with two controllers found, the line reads kRescanFound, "2",
        // kRescanControllers, then the entry status.
        text = std::u16string(kRescanFound) + platform::DecimalText(ListedControllers()) +
               std::u16string(kRescanControllers) + text;
    }
    context_.dialog.SetItemText(ids::kStatusLineText, text);
}

std::u16string DeviceSelection::EntryStatus(int index, std::optional<int> version) const {
    const auto& table = context_.deviceTable;
    // This range check keeps the second pass on a one-entry table from reading past the end; that
    // pass then shows the no-controller line.
    if (index < 0 || index >= table.GetRecognizedDevices())
        return std::u16string(kNoControllerStatus);
    std::u16string text(kControllerStatus);
    const char16_t* name = table.GetDeviceName(index);
    text += DeviceLine(index, name);
    text += kChipStatus;
    text += platform::HexText(table.GetDeviceVer(index));
    if (version) {
        text += kFirmwareStatus;
        text += platform::DecimalText(*version);
    } else {
        text += kNoAnswerStatus;
    }
    const char16_t* path = table.GetDevice(index);
    const std::string port = path != nullptr ? updater::PortOfPath(path) : std::string();
    // The port part is left out when the path is missing or PortOfPath gives an empty string.
    if (!port.empty()) {
        text += kPortStatus;
        text += platform::FromUtf8(port);
    }
    return text;
}

std::u16string DeviceSelection::SupportedChipsText() {
    std::u16string text(kSupportedHeader);
    for (std::size_t i = 0; i < kSupportedChipIds.size(); ++i) {
        const uint16_t id = kSupportedChipIds[i];
        // Each id shows as "ZQ" and its high byte, plus "V" and its low byte only when the low
        // byte is not zero: 0x3300 gives ZQ33 and 0x3301 gives ZQ33V01.
        text += u"  ZQ";
        text += Digit(id, 12);
        text += Digit(id, 8);
        if ((id & 0xFF) != 0) {
            text += u'V';
            text += Digit(id, 4);
            text += Digit(id, 0);
        }
        const bool last = i + 1 == kSupportedChipIds.size();
        // Neighbouring ids of one family share a line, separated by commas; a change of family or
        // the last id ends the line.
        const bool sameFamily =
            !last && protocol::ChipFamily(kSupportedChipIds[i + 1]) == protocol::ChipFamily(id);
        text += sameFamily ? u", " : u"\n";
    }
    text += kSupportedFooter;
    return text;
}

void DeviceSelection::ShowSupportedChips() {
    platform::BoxRequest request;
    request.text = SupportedChipsText();
    request.caption = std::u16string(kSupportedChipsCaption);
    request.icon = platform::BoxIcon::None;
    request.buttons = platform::BoxButtons::Ok;
    context_.dialog.Show(request);
}
