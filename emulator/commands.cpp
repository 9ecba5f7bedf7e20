// The command interface: 9-byte commands in, the held 9-byte answer out.
#include <algorithm>

#include "emulator/chip_family.h"
#include "emulator/controller_core.h"

namespace emulator {
namespace {

// Byte positions of a command and of an answer.
constexpr std::size_t kSub = 2;     // control sub-command; EEPROM address low; sensor operation
constexpr std::size_t kParam1 = 3;  // EEPROM address high; sensor register
constexpr std::size_t kParam2 = 4;  // EEPROM value; sensor value
constexpr std::size_t kParam3 = 5;
constexpr std::size_t kAnswer6 = 6;
constexpr std::size_t kBusyKeeps = 5;  // a busy answer repeats bytes 0 to 4 of the final one

// The firmware version byte a boot loader reports, since it runs no application.
constexpr uint8_t kNoApplication = 0x00;  // the boot loader's firmware version

}  // namespace

// Holds an answer for later gets: the first silentPolls gets return nothing filled in, the next
// busyPolls return a busy status, and only then the answer itself. Negative counts are treated as
// 0.
void ControllerCore::SetAnswer(const CommandBytes& answer, int silentPolls, int busyPolls) {
    answer_ = answer;
    answerHeld_ = true;
    silentLeft_ = std::max(0, silentPolls);
    busyLeft_ = std::max(0, busyPolls);
}

// Later gets report that no answer is held and leave the caller's buffer as it was.
void ControllerCore::NoAnswer() {
    answerHeld_ = false;
    silentLeft_ = 0;
    busyLeft_ = 0;
}

// Answers with done status and bytes 2 to 5 of the command repeated.
void ControllerCore::Echo(const CommandBytes& command) {
    SetAnswer(MakeAnswer(kStatusDone, command[kSub], command[kParam1], command[kParam2],
                         command[kParam3]));
}

// Order is fixed: no answer, then silent polls, then busy polls, then the answer. E.g.
// SetAnswer(a, 1, 2): get 1 fills nothing, gets 2 and 3 give bytes 0 to 4 of a with zeros after
// them and a busy status, get 4 gives a. Nothing clears the held answer, so every later get
// repeats a until a new command replaces it.
void ControllerCore::AnswerCommandGet(uint8_t* data, std::string& note) {
    if (!answerHeld_) {
        note = "no answer held";
        return;
    }
    if (silentLeft_ > 0) {
        --silentLeft_;
        note = "not filled yet";
        return;
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        std::fill_n(data, kCommandLength, 0);
        std::copy_n(answer_.begin(), kBusyKeeps, data);
        data[kStatusByte] = kStatusBusy;
        note = "busy";
        return;
    }
    std::copy(answer_.begin(), answer_.end(), data);
}

// Control commands are dispatched first so they reach the device in both modes; the boot loader
// ignores every other command. False comes only from HandleControl and makes the whole transfer
// fail.
bool ControllerCore::HandleCommand(const CommandBytes& command, std::string& note) {
    const uint8_t code = command[kCommandCodeByte];
    if (code == kCmdControl)
        return HandleControl(command, note);
    if (mode_ == Mode::BootLoader) {
        note = "boot loader ignores command";
        NoAnswer();
        return true;
    }
    // EEPROM and sensor commands are handled only in application mode.
    switch (code) {
        case kCmdEepromRead:
        case kCmdEepromWrite:
            HandleEeprom(command, note);
            break;
        case kCmdSensor:
            HandleSensor(command);
            break;
        default:
            note = "unknown command";
            NoAnswer();
            break;
    }
    return true;
}

// Version, boot query, flash mode, flash end and restart work in both modes; any other sub-command
// is a console command that only the application handles.
bool ControllerCore::HandleControl(const CommandBytes& command, std::string& note) {
    switch (command[kSub]) {
        case kSubVersion:
            HandleVersion(command);
            return true;
        case kSubBootQuery:
            AnswerBootQuery(command);
            return true;
        case kSubFlashMode:
            return HandleFlashMode(command, note);
        case kSubFlashEnd:
            HandleFlashEnd(command);
            return true;
        case kSubRestart:
            // The mode after the restart comes from the flash image: runnable gives the
            // application, otherwise the boot loader.
            LeaveBus(ModeAfterReset());
            return true;
        default:
            break;
    }
    if (mode_ == Mode::BootLoader) {
        note = "boot loader ignores command";
        NoAnswer();
        return true;
    }
    HandleConsole(command);
    return true;
}

// The boot loader reports version 0; the sensor SRAM version is answered only by the application;
// any other query leaves no answer held.
void ControllerCore::HandleVersion(const CommandBytes& command) {
    const uint8_t which = command[kParam1];
    if (which == kVersionFirmware) {
        const uint8_t version = mode_ == Mode::BootLoader ? kNoApplication : firmwareVersion_;
        SetAnswer(MakeAnswer(kStatusDone, kSubVersion, kVersionFirmware, version));
        return;
    }
    if (which == kVersionSensorSram && mode_ == Mode::Application) {
        SetAnswer(
            MakeAnswer(kStatusDone, kSramAnswerMark1, kSramAnswerMark2, config_.sensorSramVersion));
        return;
    }
    NoAnswer();
}

// The boot loader answers with its own mark and its version, passed to MakeAnswer and also written
// into byte 6.
void ControllerCore::AnswerBootQuery(const CommandBytes& command) {
    if (mode_ == Mode::Application) {
        // The application names the query and says it runs: byte 4 = 1, byte 6 = 0.
        SetAnswer(MakeAnswer(kStatusDone, kSubBootQuery, command[kParam1], kApplicationRunning));
        return;
    }
    CommandBytes answer =
        MakeAnswer(kStatusDone, kBootAnswerMark, kSubBootQuery, config_.bootLoaderVersion);
    answer[kAnswer6] = config_.bootLoaderVersion;
    SetAnswer(answer);
}

// A boot request can be refused (the transfer fails and the held answer stays as it was) or
// ignored (echoed but nothing erased). Otherwise the image is erased in either mode, and only the
// application leaves the bus. In the boot loader only the write-start pair is accepted; in the
// application every flash-mode command is echoed.
bool ControllerCore::HandleFlashMode(const CommandBytes& command, std::string& note) {
    const uint8_t p1 = command[kParam1];
    const uint8_t p2 = command[kParam2];
    if (p1 == kFlashBootRequest) {
        if (refuseBoot_) {
            note = "fault: boot request refused";
            return false;
        }
        Echo(command);
        if (ignoreBoot_) {
            note = "fault: boot request ignored";
            return true;
        }
        // Erasing also clears the written-sector marks and writeStarted.
        EraseImage();
        if (mode_ == Mode::Application)
            LeaveBus(Mode::BootLoader);
        return true;
    }
    if (mode_ == Mode::BootLoader) {
        if (p1 == kFlashWriteStartLow && p2 == kFlashWriteStartHigh) {
            flash_.writeStarted = true;
            Echo(command);
            return true;
        }
        note = "boot loader ignores command";
        NoAnswer();
        return true;
    }
    // Families 0x26 and 0x29 start their update through HandleFlashEnd instead, so these two
    // sub-commands are only echoed for them.
    if (!UsesAltDfuCommands(config_.chipId)) {
        if (p1 == kFlashDfuStart)
            StartBootLoaderUpdate();
        if (p1 == kFlashDfuAbort)
            console_.bootLoaderUpdate = false;
    }
    Echo(command);
    return true;
}

// Every update starts from a blank boot-loader area with no sector marked written.
void ControllerCore::StartBootLoaderUpdate() {
    console_.bootLoaderUpdate = true;
    std::fill(flash_.bootLoaderArea.begin(), flash_.bootLoaderArea.end(), kErasedByte);
    std::fill(flash_.bootLoaderSectors.begin(), flash_.bootLoaderSectors.end(), false);
}

// In the boot loader only end-write is answered: it clears writeStarted and counts the end. In the
// application, end-write stops a running boot-loader update or else the button test, and
// everything is echoed.
void ControllerCore::HandleFlashEnd(const CommandBytes& command) {
    const uint8_t p1 = command[kParam1];
    if (mode_ == Mode::BootLoader) {
        if (p1 != kEndWrite) {
            NoAnswer();
            return;
        }
        flash_.writeStarted = false;
        ++flash_.writeEnds;
        Echo(command);
        return;
    }
    if (p1 == kEndWrite) {
        // Ends a boot-loader update when one runs, else leaves the button test.
        if (console_.bootLoaderUpdate) {
            console_.bootLoaderUpdate = false;
        } else {
            console_.buttonTest = false;
        }
    } else if (p1 == kEnterButtonTest) {
        console_.buttonTest = true;
    } else if (p1 == kDfuStartAlt && UsesAltDfuCommands(config_.chipId)) {
        StartBootLoaderUpdate();
    }
    Echo(command);
}

// Console sub-commands update the console state and are echoed, except the observation query,
// which answers with the configured point instead.
void ControllerCore::HandleConsole(const CommandBytes& command) {
    const uint8_t p1 = command[kParam1];
    const uint8_t p2 = command[kParam2];
    switch (command[kSub]) {
        case kSubApplyEeprom:
            ++console_.eepromApplies;
            break;
        case kSubStopScript:
            ++console_.scriptStops;
            break;
        case kSubLed:
            if (p1 == kLedAll) {
                console_.allLeds = p2;
            } else {
                // Any other value of p1 sets the single LED numbered p2 to the value p1.
                console_.singleLeds[p2] = p1;
            }
            break;
        case kSubProfile:
            console_.profile = p1;
            break;
        case kSubReset:
            // Every reset request is recorded, even one that matches no area.
            console_.resets.push_back(p1);
            for (const auto& area : config_.resetAreas) {
                if (area.what != p1)
                    continue;
                // Each matching area is filled over its inclusive range first to last, clipped at
                // the EEPROM's end; several areas with the same code are all filled.
                for (std::size_t a = area.first; a <= area.last && a < eeprom_.size(); ++a) {
                    eeprom_[a] = area.fill;
                }
            }
            break;
        case kSubScriptSelect:
            console_.scriptSlot = p1;
            // The slot counts as opened for writing only when p2 equals kSlotForWriting.
            console_.scriptForWriting = p2 == kSlotForWriting;
            break;
        case kSubConfigSelect:
            console_.configSlot = p1;
            console_.configForWriting = p2 == kSlotForWriting;
            break;
        case kSubObservation: {
            const auto& point = config_.observationPoint;
            SetAnswer(MakeAnswer(kStatusObservation, point[0], point[1], point[2], point[3]));
            return;
        }
        default:
            break;
    }
    Echo(command);
}

// A read of a cell: its value, or the next of the readings of an unsteady cell.
uint8_t ControllerCore::ReadEepromCell(std::size_t address, std::string& note) {
    auto unsteady = unsteady_.find(address);
    if (unsteady == unsteady_.end())
        return eeprom_[address];
    UnsteadyCell& cell = unsteady->second;
    const uint8_t value = cell.readings[cell.next % cell.readings.size()];
    ++cell.next;
    note = "eeprom read: unsteady cell";
    return value;
}

void ControllerCore::HandleEeprom(const CommandBytes& command, std::string& note) {
    const bool write = command[kCommandCodeByte] == kCmdEepromWrite;
    const uint8_t low = command[kSub];
    const uint8_t high = command[kParam1];
    const uint8_t echo = write ? kEchoEepromWrite : kEchoEepromRead;
    // Bit 15 marks a direct write; the byte it addresses is the same. The echo keeps the mark.
    const auto raw = static_cast<uint16_t>(low | (high << 8));
    // The masked address selects the byte; the answer still repeats the raw low and high bytes.
    const std::size_t address = raw & kEepromAddressMask;
    if (address >= eeprom_.size()) {
        note = write ? "eeprom write refused: beyond the eeprom"
                     : "eeprom read refused: beyond the eeprom";
        // A refused access is answered at once, with no value and no silent or busy polls.
        SetAnswer(MakeAnswer(kStatusRefused, echo, low, high));
        return;
    }
    uint8_t value = 0;
    if (write) {
        value = command[kParam2];
        eeprom_[address] = value;
        unsteady_.erase(address);  // a written cell holds its value
        note = "eeprom write";
    } else {
        note = "eeprom read";
        value = ReadEepromCell(address, note);
    }
    CommandBytes answer = MakeAnswer(kStatusDone, echo, low, high, value);
    // Silent polls are the same for reads and writes; the busy polls differ by direction.
    const int busy = write ? eepromWriteBusyPolls_ : eepromReadBusyPolls_;
    SetAnswer(answer, eepromSilentPolls_, busy);
}

// A read or a write of a register is answered with the register's value after the command; any
// other operation leaves no answer held.
void ControllerCore::HandleSensor(const CommandBytes& command) {
    const uint8_t reg = command[kParam1];
    switch (command[kSub]) {
        case kSensorRead:
            break;
        case kSensorWrite:
            sensor_[reg] = command[kParam2];
            break;
        default:
            NoAnswer();
            return;
    }
    SetAnswer(MakeAnswer(kStatusDone, kEchoSensor, reg, sensor_[reg]));
}

}  // namespace emulator
