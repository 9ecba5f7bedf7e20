// The virtual controller: the device side of the controller family, plugged into a SimBus.
//
// It serves the command interface (9-byte feature reports, report id 0), the large-report
// interface (reports 0x04 to 0x0B), the application and its boot loader with their
// re-enumerations, the flash, the EEPROM, the sensor registers and the macro slots. Tests steer
// it with faults at any moment, from any thread, and read back everything it holds and every
// transfer it saw. emulator/README.md lists the device behaviours it had to choose.
//
//     emulator::VirtualController controller(config);
//     bus->Attach(controller.Device());
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/flash_image.h"
#include "emulator/transfer_log.h"
#include "platform/clock.h"
#include "platform/simbus.h"

namespace emulator {

enum class InterfaceRole {
    Command,      // takes and answers the 9-byte command reports
    LargeReport,  // takes and answers reports 0x04 to 0x0B
    Plain,        // an ordinary collection without feature reports
};

// One top-level collection as the platform lists it: one path each.
struct InterfaceSpec {
    InterfaceRole role = InterfaceRole::Plain;
    uint8_t usbInterface = 0;  // the "mi_NN" of the path
    uint8_t collection = 0;    // the "colNN" of the path; 0 for an interface with one collection
    platform::HidCaps caps;
    bool mouse = false;     // listed in the mouse class too
    bool keyboard = false;  // listed in the keyboard class too
    bool openable = true;
};

// mi_00: the mouse, which carries the command report (report id 0, so the interface has this one
// collection); mi_01: keyboard (col01), consumer control (col02) and the large-report collection
// (col03, usage page 0x0008, usage 0x004B).
std::vector<InterfaceSpec> DefaultLayout();

// Which chip id the boot loader reports as its HID version number.
enum class BootIdentity {
    ReportsBootChipId,  // 0x3300
    KeepsChipId,        // the application's chip id
};

inline constexpr std::size_t kSensorRegisterCount = 256;
inline constexpr std::size_t kObservationBytes = 4;

struct Config {
    uint16_t vendorId = 0x1A2B;
    uint16_t productId = 0x0331;
    uint16_t chipId = 0x3301;  // the application's HID version number
    std::optional<std::u16string> product = u"Ostrel Gaming Mouse";  // nothing: unreadable
    std::optional<std::u16string> manufacturer = u"Ostrel";
    uint8_t firmwareVersion = 0x15;
    uint8_t bootLoaderVersion = 0x01;
    BootIdentity bootIdentity = BootIdentity::ReportsBootChipId;

    // Powered up in the boot loader, as after an update that stopped half-way.
    bool startInBootLoader = false;
    // The image area at power-up, padded with 0xFF or cut to the chip's area. Nothing: a runnable
    // sample image (MakeSampleImage), or erased flash when starting in the boot loader.
    std::optional<std::vector<uint8_t>> flashImage;
    // EEPROM bytes; 0 takes the chip's size. Contents: nothing takes DefaultEeprom().
    std::size_t eepromSize = 0;
    std::optional<std::vector<uint8_t>> eeprom;
    std::optional<std::array<uint8_t, kSensorRegisterCount>> sensorRegisters;  // nothing: r ^ 0x5A
    std::array<uint8_t, kObservationBytes> observationPoint = {0x1A, 0x00, 0xFF, 0x03};
    uint8_t sensorSramVersion = 0x07;
    // EEPROM bytes that a reset command (C4 0A what) sets to `fill`, `first` to `last`
    // inclusive. None by default: the resets change nothing but Console().resets.
    struct ResetArea {
        uint8_t what;
        uint16_t first;
        uint16_t last;
        uint8_t fill;
    };
    std::vector<ResetArea> resetAreas;

    std::vector<InterfaceSpec> layout = DefaultLayout();
    char portDigit = '7';              // the character after the path's second '#'
    uint32_t instanceId = 0x1A2B3C4D;  // makes the paths of two controllers differ
    // The USB port path ("1-3.4") in the instance, as the hidraw bus spells it
    // ("...#4&1-3.4&0000#..."), in place of the instance id; empty: the instance id. At most 40
    // characters.
    std::string usbPort;

    // Time the device is off the bus when it re-enumerates (boot request, restart).
    platform::Millis reEnumerationDelay{500};
    // Slept on the clock at every transfer, for the demo.
    platform::Millis transferLatency{0};
    // The clock of the delays; nothing takes the process clock at construction.
    std::shared_ptr<platform::Clock> clock;

    // Polls after an EEPROM command that find the report unfilled (status 0xFF stays), then polls
    // that answer busy (0xB1), before the final answer.
    int eepromSilentPolls = 0;
    int eepromReadBusyPolls = 0;
    int eepromWriteBusyPolls = 0;
    // Status reads after a sector that answer busy before the final answer.
    int sectorBusyPolls = 0;
    // The boot loader refuses sectors until the write start (05 00 10) has come.
    bool requireWriteStart = false;
};

// The EEPROM a fresh controller holds: 0xFF everywhere, the chip's signature bytes, and the USB
// identity (ids, manufacturer and product blocks) at addresses 26 to 127.
std::vector<uint8_t> DefaultEeprom(const Config& config);

// The flash as the device holds it.
struct FlashState {
    std::vector<uint8_t> image;                        // the application image area
    std::vector<bool> writtenSectors;                  // image sectors written since the last erase
    std::map<int, std::vector<uint8_t>> otherSectors;  // sectors outside the image area
    std::vector<uint8_t> bootLoaderArea;               // what the boot-loader update wrote
    std::vector<bool> bootLoaderSectors;
    int erases = 0;          // code flash erases by the boot request
    int sectorsRefused = 0;  // sector reports the device did not store
    int writeEnds = 0;       // write ends the boot loader received
    bool writeStarted = false;
    ImageCheck check;  // of `image`, as the boot loader judges it at restart
};

// What the console's control commands left in the device.
struct ConsoleState {
    uint8_t profile = 0;
    bool buttonTest = false;
    bool bootLoaderUpdate = false;          // between a boot-loader update start and its end
    uint8_t allLeds = 0x03;                 // last all-LED mode (3: normal)
    std::map<uint8_t, uint8_t> singleLeds;  // LED index -> mode
    uint8_t scriptSlot = 0;
    bool scriptForWriting = false;
    uint8_t configSlot = 0;
    bool configForWriting = false;
    std::vector<uint8_t> resets;  // byte 3 of every 0xC4 0x0A, in order
    int eepromApplies = 0;
    int scriptStops = 0;
};

class ControllerCore;

class VirtualController {
  public:
    static constexpr int kForever = -1;

    explicit VirtualController(Config config = {});
    // Ends every hung transfer; later hang faults no longer block.
    ~VirtualController();
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    // The device to attach to a SimBus.
    std::shared_ptr<platform::SimDevice> Device() const;

    // --- State ---
    Mode CurrentMode() const;
    uint16_t ReportedChipId() const;  // the HID version number the device shows now
    bool Present() const;
    uint64_t Epoch() const;
    int ReEnumerations() const;
    std::vector<std::u16string> Paths() const;        // in layout order
    std::u16string PathOf(InterfaceRole role) const;  // the first of that role; empty if none
    FlashState Flash() const;
    std::vector<uint8_t> Eeprom() const;
    void SetEepromByte(uint16_t address, uint8_t value);
    // Polls of every later EEPROM command that leave the report unfilled (status 0xFF stays),
    // then polls that answer busy (0xB1), before the final answer; as the Config fields.
    void SetEepromPolls(int silent, int readBusy, int writeBusy);
    // Reads of this cell answer `readings` in turn (over and over) until the host writes the
    // cell, as a cell that does not hold its charge; no readings: a steady cell again.
    void SetUnsteadyEepromByte(uint16_t address, std::vector<uint8_t> readings);
    uint8_t SensorRegister(uint8_t address) const;
    std::vector<uint8_t> Macro(uint8_t slot) const;  // 2048 bytes; 0xFF for an unwritten slot
    void SetMacro(uint8_t slot, const std::vector<uint8_t>& image);
    // The last report of this id the host set, as it was set.
    std::optional<std::vector<uint8_t>> LastLargeReport(uint8_t reportId) const;
    ConsoleState Console() const;
    void SetFirmwareVersion(uint8_t version);
    // An input report that the next read on interface `index` delivers.
    void QueueInputReport(std::size_t index, std::vector<uint8_t> report);
    // Input reports waiting for a read on interface `index` (looking is no transfer).
    std::size_t QueuedInputReports(std::size_t index) const;
    TransferLog& Log() const;
    int HungTransfers() const;  // transfers blocked by a hang fault right now

    // --- Faults. A count of kForever lasts until ClearFaults (or Release for hangs). ---
    // Transfers of the kind fail (the set or get returns false).
    void FailNext(TransferKind kind, int count = 1);
    // Transfers of the kind block until Release() or the controller's destruction, then fail.
    void HangNext(TransferKind kind, int count = 1);
    // Ends every hung transfer and drops the pending hang faults.
    void Release();
    // Gets of the kind answer busy: status 0xB1 (byte 1 of a command answer, byte 0 of a large
    // report), the rest as the answer would be.
    void BusyFor(int polls, TransferKind kind = TransferKind::CommandGet);
    // Gets of the kind succeed but leave the host's buffer as it was.
    void AnswerNothing(int count, TransferKind kind = TransferKind::CommandGet);
    // Gets of the kind answer a fixed garbage pattern (no valid status).
    void AnswerGarbage(int count, TransferKind kind = TransferKind::CommandGet);
    // Gets of the kind carry this status instead of the real one.
    void AnswerStatus(uint8_t status, int count, TransferKind kind = TransferKind::CommandGet);
    // Gets of the kind answer exactly these bytes (cut or zero-padded to the length asked).
    void AnswerWith(std::vector<uint8_t> bytes, int count,
                    TransferKind kind = TransferKind::CommandGet);
    // Byte `index` of the answer is XOR-ed with `mask`: a wrong echo (index 2), a wrong address
    // or sector echo (3), a wrong address-high or checksum echo (4).
    void CorruptAnswerByte(std::size_t index, uint8_t mask, int count,
                           TransferKind kind = TransferKind::CommandGet);
    void WrongEcho(int count = 1) { CorruptAnswerByte(2, 0x01, count); }
    // An EEPROM answer that names another address: bits 0-7 (byte 3) or bits 8-15 (byte 4).
    void WrongAddressEcho(int count = 1) { CorruptAnswerByte(3, 0x01, count); }
    void WrongAddressHighEcho(int count = 1) { CorruptAnswerByte(4, 0x01, count); }
    void WrongSectorEcho(int count = 1) { CorruptAnswerByte(3, 0x01, count); }
    void WrongChecksumEcho(int count = 1) { CorruptAnswerByte(4, 0xFF, count); }
    // The boot request's set-feature fails.
    void RefuseBootRequest(bool refuse);
    // The boot request is taken but the device stays in its application.
    void IgnoreBootRequest(bool ignore);
    // Every open of the interfaces of this role is refused (no permission on the node), while
    // the others work.
    void RefuseOpen(InterfaceRole role, bool refuse);
    // Off the bus until Replug().
    void Unplug();
    // Back on the bus as after power-up: it runs its application when the image passes the
    // boot loader's check, else its boot loader.
    void Replug();
    // Unplugs right after the count-th transfer of the kind from now.
    void UnplugAfter(TransferKind kind, int count);
    void ClearFaults();

  private:
    std::shared_ptr<ControllerCore> core_;
};

}  // namespace emulator
