// CIcTovik: the protocol object through which the program reaches the controller.
//
// Commands and answers travel as one 9-byte feature report with report id 0 (CommandReport) on
// the interface through which the device was listed. Flash sectors and other blocks travel as
// long feature reports (up to 2053 bytes) on the device's large-report interface, found by its
// collection usage 0x0008:0x004B, on a short-lived worker thread that the caller waits for.
//
// Every transfer opens the device, moves one report and closes it; no handle stays open. Every
// wait goes through the clock taken at construction, so tests run on virtual time.
//
// No operation throws: a bus, thread or box that fails to allocate makes the operation fail.
//
// All operations are called on the window's thread. A worker thread never touches this object:
// it gets its own record (the path and a copy of the data) when it starts, and a receive's result
// is copied into the caller's buffer only when the worker ended while the caller still waited.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/hid_bus.h"
#include "protocol/chip_models.h"
#include "protocol/large_report_port.h"
#include "protocol/protocol_constants.h"

namespace protocol {

// Codes of LastError: the cause of the last failure. Nothing reads them; callers judge an
// operation by its result.
inline constexpr int32_t kErrorNone = 0;           // a bus is missing, or after Reset
inline constexpr int32_t kErrorReady = -2;         // constructed with a bus, no failure yet
inline constexpr int32_t kErrorNoPathGiven = -3;   // a device path was asked for, none given
inline constexpr int32_t kErrorOpenFailed = -4;    // the device path could not be opened
inline constexpr int32_t kErrorNoDevicePath = -5;  // a transfer without a device path
inline constexpr int32_t kErrorGetFeatureFailed = -6;
inline constexpr int32_t kErrorSetFeatureFailed = -7;

// How a sector report went out.
enum class SectorSend {
    Taken,      // the interface took the report (the set-feature succeeded)
    SetFailed,  // the set-feature failed or the interface could not be opened: worth a retry
    NotSent,    // refused before any transfer: sector number, data, buffer or interface missing
    TimedOut,   // the worker did not end within 10 s; it may still hold the transfer
};

using CommandBytes = std::array<uint8_t, kCommandReportSize>;

// What an answer read in a transaction means.
enum class AnswerVerdict {
    Accept,  // the answer the command wanted: the transaction succeeds with it
    Refuse,  // a final answer that fails the command: the transaction fails at once
    NotYet,  // no final answer yet (busy, unfilled): read again after the read pause
    Retry,   // not this command's answer: the attempt failed, send again
};

// One retried send-and-answer transaction on the command channel.
struct Transaction {
    // Bytes 0 to placed - 1 of `command` go into the report; the others keep what the report held
    // (the answer before), or are sent as 0 with `clearTail`.
    CommandBytes command{};
    std::size_t placed = 0;
    bool clearTail = false;
    // Before each read the report is filled with this, byte 0 the command report id.
    uint8_t answerFill = 0;
    // The pacing pause follows each read too, not only each send.
    bool pacedReads = true;
    int attempts = kCommandTries;
    int readsPerAttempt = 1;
    Millis readPause{0};                // after a read without a final answer, or a failed read
    Millis attemptPause = kRetryPause;  // after an attempt that failed
    std::function<AnswerVerdict(const CommandBytes&)> judge;
};
using Answered = std::optional<CommandBytes>;

// An answer 00 B0: report id 0 and the status done.
inline bool AcceptsDone(const CommandBytes& answer) {
    return answer[kReportIdByte] == kCommandReportId && answer[kStatusByte] == kStatusDone;
}

// The status answer read after a sector report.
struct SectorStatus {
    bool received = false;      // a get-feature brought an answer
    bool final = false;         // the answer holds a final status (0xB0 to 0xB2, report id 0)
    bool confirmed = false;     // and it names the sector sent last
    uint8_t status = 0;         // the final status
    bool namedAnother = false;  // a final status that names another report than that sector
    std::array<uint8_t, kCommandReportSize> answer{};  // the 9 bytes as they came
};

// The part of an interface path that names the physical device: the instance between the second
// and the third '#' without its last '&' field (the collection index), for example "4&1-3.4" of
// "\\?\hid#vid_1a2b&pid_00c3&mi_01&col02#4&1-3.4&0001#{...}". Every interface and collection of
// one USB device shares it; devices on other ports never do. Empty when the path has no such part.
std::u16string_view DeviceInstanceOf(std::u16string_view interfacePath);
// Both paths name the same device instance (letters compared without case).
bool SameDeviceInstance(std::u16string_view a, std::u16string_view b);

class CIcTovik {
  public:
    // Takes the process-wide HID bus and clock.
    CIcTovik();
    // Takes the given bus (may be null: no device can be reached) and clock (null: the process
    // clock).
    CIcTovik(std::shared_ptr<platform::HidBus> bus, std::shared_ptr<platform::Clock> clock);
    virtual ~CIcTovik();
    CIcTovik(const CIcTovik&) = delete;
    CIcTovik& operator=(const CIcTovik&) = delete;

    // ---- Command channel ----

    // One set-feature of CommandReport on DevicePath. A failed set-feature costs 120 ms.
    bool SendReport();
    // One get-feature of 9 bytes into CommandReport (byte 0 holds the report id asked for). A
    // failed get-feature costs 120 ms and leaves CommandReport as it was.
    bool ReceiveReport();
    // One ReceiveReport of the answer the device holds, with report id 0 asked for: the 9 bytes,
    // or nothing when the get failed.
    Answered ReceiveAnswer();
    // Up to 10 tries of 00 b1 b2 b3 b4 b5 (bytes 6 to 8 keep what the report held), 120 ms after
    // each failed try. The answer is not read.
    bool SendCommand(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5);
    // One SendReport of 00 b1 .. b8, without retry.
    bool SendFrame(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
                   uint8_t b7, uint8_t b8);
    // The firmware version of the device (chips from 0x2201 up): 0 to 127. On success flag is 1
    // and version holds the version; on failure both are left as they were.
    bool ReadFirmwareVersion(int& flag, int& version);
    // The same query for any chip, without the range check: answer byte 4, or 0 without answer.
    int QueryFirmwareVersion();

    // The vendor and product id of the device whose large-report interface the boot-mode check
    // looks for (the ids of the device-table entry that the update started with).
    void SetLargeReportIds(uint16_t vid, uint16_t pid);
    // Rebuilds the list of large-report interfaces of the device with these ids. The entry in use
    // is the first one of the same device as DevicePath; false, with no entry in use, when that
    // device has none listed (never another controller's interface).
    bool FindLargeReportInterfaces(uint16_t vid, uint16_t pid);
    // The large-report interface in use opens for reports now (udev may grant access to a node a
    // moment after it appeared).
    bool LargeReportOpensForReports();
    // True when the large-report list has an interface in use (count 1 to 126, index inside).
    bool HasLargeReportInterface() const;
    // Path of entry `index` of the list; empty when the entry is outside the count or absent.
    std::u16string_view LargeReportPathAt(int index) const;
    // Sends `length` bytes from `buffer` (byte 0 the report id) through the send worker; true
    // when the worker ended within 10 s. The worker's own transfer result is not consulted.
    bool SendLargeReport(const uint8_t* buffer, int length);
    // Sends `length` bytes from `buffer` through the send worker; true only when the interface
    // took the report (the worker ended within 10 s and its set-feature succeeded).
    bool SendLargeReportTaken(const uint8_t* buffer, int length);
    // Reads `length` bytes into `buffer` (byte 0 holds the report id asked for) through the
    // receive worker; true when the worker ended within 10 s. The buffer receives the report only
    // when the get-feature succeeded; otherwise, and always after a time-out, it stays as it was.
    bool ReceiveLargeReport(uint8_t* buffer, int length);

    // ---- Console long reports and macro slots (protocol/console_reports.cpp) ----

    // Reads long report `reportId` of `length` bytes (id byte included) into `buffer`: up to 10
    // attempts 176 ms apart, each a get on the large-report interface. 1 when the answer starts
    // 0xB0 and the report id; 0 at once when the interface is missing or a worker does not end
    // within 10 s, and after ten attempts without that answer.
    int GetLongReport(int reportId, uint8_t* buffer, int length);
    // Selects slot `slot` (0 to 255) for reading and reads its 2048-byte macro image into
    // `image`. 1 only for an answer B0 04 slot; `image` is left alone otherwise.
    int ReadMacro(unsigned slot, uint8_t* image);
    // Selects slot `slot` (0 to 255) for writing and sends the 2048-byte macro image as report
    // 0x04 in LargeReportBuffer. 1 only when the interface took the report.
    int WriteMacro(unsigned slot, const uint8_t* image);

    // The selection step's choice of device: a missing or empty path, or one that does not fit,
    // sets LastError -3 and leaves no device path.
    bool SelectDevicePath(const char16_t* path);
    // Copies a device interface path into DevicePath; a path that does not fit (255 units and the
    // terminator) is refused, leaving DevicePath empty.
    bool SetDevicePath(std::u16string_view path);
    void ClearDevicePath();
    std::u16string_view DevicePathText() const;
    // LargeReportBuffer, created on first use; null when it cannot be created.
    LargeReport* EnsureLargeReportBuffer();

    // ---- Chip models ----

    // Back to "no device chosen": empty path, LastError 0, a new device generation, chip 0x2201
    // with 4032 EEPROM bytes, pacing on; this object becomes CurrentDevice() (unless it keeps
    // its own lists).
    void Reset();
    // From now on the large-report search fills this object's own list and its workers use it,
    // whichever object is CurrentDevice(): for a program that talks to several controllers at
    // once, each through its own protocol object. (The window's one object uses the list of
    // CurrentDevice(), which is itself after its reset.)
    void KeepOwnLists() { ownLists_ = true; }
    // Selects the model of a known chip id; false (nothing changed) for any other id.
    bool SetChipModel(uint16_t chipId);
    uint16_t Chip() const { return static_cast<uint16_t>(ChipId); }

    // ---- Flash programming and boot control ----

    // Whether the device runs its boot loader. 0x3300: true without any transfer. False while the
    // device's own large-report interface is not listed or does not open for reports yet.
    bool IsInBootMode();
    // Writes the image checksum into `image`, which must hold the whole image area of the chip
    // model, and with `marker` also 0xC5 into the area's last byte. False when no image is given
    // or it is smaller than the area.
    bool ApplyImageChecksum(std::span<uint8_t> image, bool marker) const;
    // Writes one sector (report 0x0A in LargeReportBuffer) through the send worker; true only
    // when the interface took the report (the worker ended within 10 s and its set-feature
    // succeeded). `how`, when given, tells how it went. Sector numbers 0 to 15, and 16 to 62 from
    // chip 0x2600 up.
    bool WriteSector(int sectorNumber, std::span<const uint8_t> data, SectorSend* how = nullptr);
    // Reads the status answer that follows a sector write. It confirms the sector only with a
    // valid status (0xB0 to 0xB2) in an answer that names the sector report in LargeReportBuffer:
    // echo 0x0A, its sector number and its checksum. Any other answer (the echo of a command, a
    // version answer) confirms nothing; one that names another report means that the sector's own
    // status is lost, and only sending the sector again brings one.
    SectorStatus ReadSectorStatus();
    // The same, true only when the answer confirms the sector; a final status is stored in
    // `status` (also one that names another report), which is left alone otherwise.
    bool ReadWriteStatus(uint8_t& status);
    // The byte that brings the 8-bit sum of the data to zero; 0 for no data.
    static uint8_t NegatedByteSum(const uint8_t* data, int length);

    // Writes 00 C4 and the control bytes into CommandReport bytes 0 to 5.
    void PutControl(const ControlBytes& control);
    // The boot request and the write start go out once, with SendReport.
    bool SendBootRequest();
    bool SendWriteStart();
    // A control command through SendCommand (10 tries): write end, restart, DFU start and abort.
    bool SendControlCommand(const ControlBytes& control);

    // ---- What the device may have changed behind the program ----

    // A number that moves on whenever what the device at DevicePath holds may have changed
    // without this object knowing: at Reset, at a failed open of DevicePath, when an interface at
    // DevicePath left or arrived since the last look (another tool may have written the device
    // meanwhile), and when DevicePath names another path than at the last look (the first path
    // after none does not count). Looks at what the bus told first.
    uint64_t DeviceGeneration();
    // Whether the bus tells of arrivals and removals. Without it nothing would tell of a device
    // that left and came back, so what a device was known to hold can never be trusted.
    bool WatchesDevices() const { return deviceWatch_ != nullptr; }
    // Points the channel at `path`, opened once to see that it can be. A missing or empty path,
    // or one of 256 units or more (never cut), sets LastError -3 and clears DevicePath; a path
    // that can't be opened sets -4 and clears it.
    bool PointAt(std::u16string_view path);

    // ---- What the protocol object holds, to read ----

    // The command report as the last transfer left it (the answer of the last receive).
    const CommandBytes& Answer() const { return CommandReport; }
    int32_t LastErrorCode() const { return LastError; }
    int32_t EepromByteCount() const { return EepromSize; }
    bool PacingOn() const { return Pacing; }
    // The large-report port: its interfaces, the one in use, its ids and its report buffer.
    const LargeReportPort& LargeReports() const { return largeReports_; }
    // The report last placed in LargeReportBuffer (a sector or macro report); null before any.
    const LargeReport* LastLargeReport() const { return largeReports_.Buffer(); }

    // ---- The retried send-and-answer transaction ----

    // Up to `attempts` sends of the command, each followed by up to `readsPerAttempt` reads of
    // the answer that `judge` weighs. The one transaction of the version query, the console's
    // queries and the EEPROM byte commands.
    Answered Transact(const Transaction& transaction);

  private:
    friend struct TovikTestAccess;  // the protocol tests' way to set a state up

    // Members, in the order the protocol object has always kept them.
    std::shared_ptr<platform::HidBus> bus_;   // the HID services
    std::shared_ptr<platform::Clock> clock_;  // every wait and every worker's time-out
    CommandBytes CommandReport{};
    std::array<char16_t, kDevicePathUnits> DevicePath{};  // empty: no device
    int32_t LastError = kErrorNone;
    uint32_t ChipId = kDefaultChipId;
    int32_t EepromSize = kDefaultEepromSize;
    bool Pacing = false;
    // LargeReportPaths, LargeReportCount, LargeReportIndex, LargeReportVid, LargeReportPid and
    // LargeReportBuffer.
    LargeReportPort largeReports_;

    std::unique_ptr<platform::HidDevice> OpenDevicePath();
    void Pace();
    bool RunVersionQuery(uint8_t& version);
    SectorSend SendSectorReport(const LargeReport& report);
    bool AnswerNamesLastSector() const;
    // The object whose large-report list the search fills and the workers use: this one when it
    // keeps its own lists, CurrentDevice() otherwise.
    CIcTovik* ListOwner();
    LargeReportPort* OwnerPort();
    bool ownLists_ = false;
    // Arrivals and removals on the bus (null when the bus cannot watch), the device path of the
    // last look of DeviceGeneration, and the generation.
    std::unique_ptr<platform::DeviceWatch> deviceWatch_;
    std::array<char16_t, kDevicePathUnits> lookedAtDevice_{};
    uint64_t deviceGeneration_ = 0;
    // Starts the watch when there is none.
    void WatchDevices();
};

// The protocol object that was reset last; null before the first reset and after that object
// was destroyed. The large-report workers reach the large-report list through it.
CIcTovik* CurrentDevice();

}  // namespace protocol
