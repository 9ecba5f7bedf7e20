/*
 * Simulates one controller on a HID bus. The constructor builds the interface paths, the EEPROM
 * (given, or erased with the USB identity and signature written in), the sensor registers, the
 * flash image and the starting mode. SetFeature, GetFeature and ReadInput each sleep the latency,
 * take the mutex, pass Admit (presence, then hang and fail faults), dispatch by interface role,
 * log the transfer and count it towards unplug faults. Faults and test setters share state with
 * them under the same mutex; LeaveBus and Replug bump the epoch and reset the volatile state.
 */
#include "emulator/controller_core.h"

#include <algorithm>
#include <cstdio>

#include "emulator/chip_family.h"
#include "platform/text.h"
#include "platform/worker.h"

namespace emulator {
namespace {

// Top-level collections of the default layout.
constexpr platform::HidCaps kMouseCaps{0x0001, 0x0002};
constexpr platform::HidCaps kKeyboardCaps{0x0001, 0x0006};
constexpr platform::HidCaps kConsumerCaps{0x000C, 0x0001};
constexpr platform::HidCaps kLargeReportCaps{0x0008, 0x004B};

// The interface class appended to the end of every path.
constexpr const char* kHidInterfaceClass = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

// USB identity area of the EEPROM.
constexpr std::size_t kIdentityIds = 26;
// The identity area starts at 26: the manufacturer block at 26 + 4 = 30, the product block at 26 +
// 52 = 78, and 128 is the first address past the area.
constexpr std::size_t kIdentityManufacturer = 30;
constexpr std::size_t kIdentityProduct = 78;
constexpr std::size_t kIdentityEnd = 128;
constexpr std::size_t kIdentityTextMax = 47;
// Chips from 0x2600 on store the vendor id before the product id.
constexpr uint16_t kVendorFirstFromChip = 0x2600;

// Default register r holds r XOR 0x5A: register 0 holds 0x5A, register 1 holds 0x5B.
constexpr uint8_t kSensorPattern = 0x5A;
// Busy and status faults on large reports go to byte 0.
constexpr std::size_t kLargeStatusByte = 0;

// What a garbage answer holds: no valid status, no valid echo.
constexpr std::array<uint8_t, 9> kGarbage = {0x00, 0x5C, 0xE3, 0x17, 0x8A, 0x2F, 0xD4, 0x61, 0x99};

// Several things may happen to one transfer (a device answer and a fault on it): "a; b".
void AppendNote(std::string& note, const std::string& text) {
    // Several notes for one transfer are joined with "; ".
    if (!note.empty())
        note += "; ";
    note += text;
}

// Collection 0 adds no "&col" part and index 0; collection n adds "&col" with n in two hex digits
// and index n - 1, e.g. collection 2 gives "&col02" and last field 0001. With a port string the
// instance field is that string, otherwise instanceId in 8 hex digits.
std::u16string MakePath(const Config& config, const InterfaceSpec& spec) {
    char text[160];
    char collection[16] = "";
    if (spec.collection != 0)
        std::snprintf(collection, sizeof collection, "&col%02x", spec.collection);
    const unsigned collectionIndex = spec.collection == 0 ? 0u : spec.collection - 1u;
    // Every interface of the USB device shares the instance (port and device), as the hidraw bus
    // names them; the last field tells the collections of one interface apart.
    if (!config.usbPort.empty()) {
        std::snprintf(text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x&mi_%02x%s#%c&%s&%04x#%s",
                      config.vendorId, config.productId, spec.usbInterface, collection,
                      config.portDigit, config.usbPort.c_str(), collectionIndex,
                      kHidInterfaceClass);
        return platform::FromAscii(text);
    }
    std::snprintf(text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x&mi_%02x%s#%c&%08x&0&%04x#%s",
                  config.vendorId, config.productId, spec.usbInterface, collection,
                  config.portDigit, static_cast<unsigned>(config.instanceId), collectionIndex,
                  kHidInterfaceClass);
    return platform::FromAscii(text);
}

// One identity text as single bytes: its length (at most 47) and the low bytes of its
// characters up to the first one whose low byte is 0.
std::vector<uint8_t> IdentityBytes(const std::optional<std::u16string>& text) {
    std::vector<uint8_t> bytes;
    if (!text)
        return bytes;
    for (char16_t c : *text) {
        const auto low = static_cast<uint8_t>(c & 0xFF);
        if (low == 0 || bytes.size() == kIdentityTextMax)
            break;
        bytes.push_back(low);
    }
    return bytes;
}

void WriteIdentity(const Config& config, std::vector<uint8_t>& eeprom) {
    // An EEPROM shorter than 128 bytes gets no identity at all.
    if (eeprom.size() < kIdentityEnd)
        return;
    const uint8_t vidLow = config.vendorId & 0xFF, vidHigh = config.vendorId >> 8;
    const uint8_t pidLow = config.productId & 0xFF, pidHigh = config.productId >> 8;
    const bool vendorFirst = config.chipId >= kVendorFirstFromChip;
    const std::array<uint8_t, 4> ids =
        vendorFirst ? std::array<uint8_t, 4>{vidLow, vidHigh, pidLow, pidHigh}
                    : std::array<uint8_t, 4>{pidLow, pidHigh, vidLow, vidHigh};
    std::copy(ids.begin(), ids.end(), eeprom.begin() + kIdentityIds);

    const auto maker = IdentityBytes(config.manufacturer);
    // Manufacturer: its length at 30 and its characters from 31.
    eeprom[kIdentityManufacturer] = static_cast<uint8_t>(maker.size());
    std::copy(maker.begin(), maker.end(), eeprom.begin() + kIdentityManufacturer + 1);

    const auto product = IdentityBytes(config.product);
    // Product: the count of bytes that follow (length + 1, or 0 when empty), then the length, then
    // the characters; e.g. "Pad" gives 4 at 78, 3 at 79 and the letters at 80 to 82.
    eeprom[kIdentityProduct] = product.empty() ? 0 : static_cast<uint8_t>(product.size() + 1);
    eeprom[kIdentityProduct + 1] = static_cast<uint8_t>(product.size());
    std::copy(product.begin(), product.end(), eeprom.begin() + kIdentityProduct + 2);
}

std::size_t EepromSizeOf(const Config& config) {
    // A configured size of 0 means the chip's own size.
    return config.eepromSize != 0 ? config.eepromSize : EepromSizeFor(config.chipId);
}

std::array<uint8_t, kSensorRegisterCount> DefaultSensorRegisters() {
    std::array<uint8_t, kSensorRegisterCount> registers{};
    for (std::size_t r = 0; r < registers.size(); ++r) {
        registers[r] = static_cast<uint8_t>(r ^ kSensorPattern);
    }
    return registers;
}

}  // namespace

// Four interfaces: one in the command role, one for large reports and two plain ones.
std::vector<InterfaceSpec> DefaultLayout() {
    return {
        {InterfaceRole::Command, 0, 0, kMouseCaps, true, false, true},
        {InterfaceRole::Plain, 1, 1, kKeyboardCaps, false, true, true},
        {InterfaceRole::Plain, 1, 2, kConsumerCaps, false, false, true},
        {InterfaceRole::LargeReport, 1, 3, kLargeReportCaps, false, false, true},
    };
}

std::vector<uint8_t> DefaultEeprom(const Config& config) {
    // Starts fully erased, then the identity, then the signature bytes; signature addresses past
    // the EEPROM's end are skipped.
    std::vector<uint8_t> eeprom(EepromSizeOf(config), kErasedByte);
    WriteIdentity(config, eeprom);
    for (const SignatureByte& sig : SignatureFor(config.chipId)) {
        if (sig.address < eeprom.size())
            eeprom[sig.address] = sig.value;
    }
    return eeprom;
}

ControllerCore::ControllerCore(Config config)
    : config_(std::move(config)),
      clock_(config_.clock ? config_.clock : platform::SharedCurrentClock()) {
    // Paths are made once; paths_[i] belongs to layout entry i.
    for (const InterfaceSpec& spec : config_.layout) paths_.push_back(MakePath(config_, spec));

    // A given EEPROM is also resized to the chip's size: a shorter one is padded with erased
    // bytes, a longer one cut off.
    eeprom_ = config_.eeprom ? *config_.eeprom : DefaultEeprom(config_);
    eeprom_.resize(EepromSizeOf(config_), kErasedByte);
    sensor_ = config_.sensorRegisters ? *config_.sensorRegisters : DefaultSensorRegisters();
    firmwareVersion_ = config_.firmwareVersion;
    eepromSilentPolls_ = config_.eepromSilentPolls;
    eepromReadBusyPolls_ = config_.eepromReadBusyPolls;
    eepromWriteBusyPolls_ = config_.eepromWriteBusyPolls;

    // The image is the given one, an erased area when starting in the boot loader, or a sample
    // image; any of them is then resized to the chip's image area.
    const std::size_t area = ImageAreaFor(config_.chipId);
    if (config_.flashImage) {
        flash_.image = *config_.flashImage;
    } else if (config_.startInBootLoader) {
        flash_.image.assign(area, kErasedByte);
    } else {
        flash_.image = MakeSampleImage(area);
    }
    flash_.image.resize(area, kErasedByte);
    // One written mark per sector of the image area and of the boot-loader area.
    flash_.writtenSectors.assign(area / kSectorBytes, false);
    flash_.bootLoaderArea.assign(kBootLoaderAreaBytes, kErasedByte);
    flash_.bootLoaderSectors.assign(kBootLoaderAreaBytes / kSectorBytes, false);

    mode_ = config_.startInBootLoader ? Mode::BootLoader : Mode::Application;
}

// ---------------------------------------------------------------------------------------------
// Bus side

std::vector<platform::SimInterface> ControllerCore::Interfaces() {
    // The version field carries the chip id, which a boot loader may replace with the boot-loader
    // id.
    const uint16_t version = ReportedChipId();
    std::vector<platform::SimInterface> interfaces;
    interfaces.reserve(config_.layout.size());
    for (std::size_t i = 0; i < config_.layout.size(); ++i) {
        const InterfaceSpec& spec = config_.layout[i];
        interfaces.push_back({paths_[i],
                              {config_.vendorId, config_.productId, version},
                              spec.caps,
                              config_.product,
                              config_.manufacturer,
                              spec.mouse,
                              spec.keyboard,
                              spec.openable && !OpenRefused(spec.role)});
    }
    return interfaces;
}

bool ControllerCore::Present() {
    std::lock_guard lock(mutex_);
    return PresentLocked();
}

uint64_t ControllerCore::Epoch() {
    std::lock_guard lock(mutex_);
    return epoch_;
}

// Absent while unplugged and, after a re-enumeration, until backAt_.
bool ControllerCore::PresentLocked() const {
    return pluggedIn_ && clock_->Now() >= backAt_;
}

// Sleeps before the mutex is taken, so one transfer's latency does not hold up the others.
void ControllerCore::Latency() const {
    if (config_.transferLatency.count() > 0)
        clock_->Sleep(config_.transferLatency);
}

InterfaceRole ControllerCore::RoleOf(std::size_t index) const {
    // An index past the layout counts as a plain interface.
    return index < config_.layout.size() ? config_.layout[index].role : InterfaceRole::Plain;
}

TransferKind ControllerCore::KindOf(std::size_t index, bool set) const {
    switch (RoleOf(index)) {
        case InterfaceRole::Command:
            return set ? TransferKind::CommandSet : TransferKind::CommandGet;
        case InterfaceRole::LargeReport:
            return set ? TransferKind::LargeSet : TransferKind::LargeGet;
        case InterfaceRole::Plain:
            break;
    }
    return set ? TransferKind::OtherSet : TransferKind::OtherGet;
}

// Takes the first matching fault with remaining not 0. A positive count goes down by one per hit
// and the fault is removed at 0, e.g. remaining 2 hits two transfers; a negative count never runs
// out. After Shutdown no hang is taken, so no transfer can wait forever.
bool ControllerCore::TakeFault(Effect effect, TransferKind kind) {
    if (effect == Effect::Hang && shutdown_)
        return false;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->effect != effect || !Matches(it->target, kind) || it->remaining == 0)
            continue;
        if (it->remaining > 0 && --it->remaining == 0)
            faults_.erase(it);
        return true;
    }
    return false;
}

// Only the first matching unplug fault counts the transfer; the transfer that brings it to 0
// unplugs the device, after that transfer has been recorded.
void ControllerCore::CountTowardsUnplug(TransferKind kind) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->effect != Effect::UnplugAfter || !Matches(it->target, kind))
            continue;
        if (--it->remaining > 0)
            return;
        faults_.erase(it);
        pluggedIn_ = false;
        return;
    }
}

// The generation is read before the mutex is released, so a Release that comes in between still
// ends the wait. The worker is parked and unparked without the mutex, so other transfers and
// Release can take it meanwhile. hung_ is what HungTransfers reports.
void ControllerCore::WaitWhileHung(Lock& lock) {
    const uint64_t generation = releaseGeneration_;
    ++hung_;
    lock.unlock();
    platform::ParkCurrentWorker();
    lock.lock();
    released_.wait(lock, [&] { return releaseGeneration_ != generation || shutdown_; });
    --hung_;
    lock.unlock();
    platform::UnparkCurrentWorker();
    lock.lock();
}

// Checks in this order: presence, hang, fail. A hung transfer fails with note "hung" once it is
// released.
bool ControllerCore::Admit(Lock& lock, TransferKind kind, std::string& note) {
    if (!PresentLocked()) {
        note = "absent";
        return false;
    }
    if (TakeFault(Effect::Hang, kind)) {
        WaitWhileHung(lock);
        note = "hung";
        return false;
    }
    if (TakeFault(Effect::Fail, kind)) {
        note = "fault: fail";
        return false;
    }
    return true;
}

void ControllerCore::Record(TransferKind kind, std::size_t index, std::vector<uint8_t> bytes,
                            bool ok, Mode mode, std::string note) {
    TransferRecord record;
    record.kind = kind;
    record.interfaceIndex = index;
    record.path = index < paths_.size() ? paths_[index] : std::u16string();
    record.bytes = std::move(bytes);
    record.ok = ok;
    record.time = clock_->Now();
    record.mode = mode;
    record.note = std::move(note);
    log_.Append(std::move(record));
}

bool ControllerCore::SetFeature(std::size_t index, const uint8_t* data, std::size_t length) {
    Latency();
    Lock lock(mutex_);
    const TransferKind kind = KindOf(index, true);
    const Mode mode = mode_;
    std::string note;
    // Null data or zero length fails without Admit; its note stays empty, so it still counts
    // towards an unplug.
    bool ok = data != nullptr && length != 0 && Admit(lock, kind, note);
    if (ok) {
        switch (RoleOf(index)) {
            case InterfaceRole::Command:
                // A command must be exactly kCommandLength bytes with the command report id in
                // byte 0.
                if (length != kCommandLength || data[0] != kCommandReportId) {
                    note = "not a command report";
                    ok = false;
                    break;
                }
                {
                    CommandBytes command{};
                    std::copy_n(data, kCommandLength, command.begin());
                    ok = HandleCommand(command, note);
                }
                break;
            case InterfaceRole::LargeReport:
                ok = HandleLargeSet(data, length, note);
                break;
            case InterfaceRole::Plain:
                note = "no feature report";
                ok = false;
                break;
        }
    }
    std::vector<uint8_t> bytes;
    if (data != nullptr)
        bytes.assign(data, data + length);
    // Only transfers to an absent device stay out of the unplug count, recognised by their note.
    const bool absent = note == "absent";
    Record(kind, index, std::move(bytes), ok, mode, std::move(note));
    if (!absent)
        CountTowardsUnplug(kind);
    return ok;
}

bool ControllerCore::GetFeature(std::size_t index, uint8_t* data, std::size_t length) {
    Latency();
    Lock lock(mutex_);
    const TransferKind kind = KindOf(index, false);
    const Mode mode = mode_;
    std::string note;
    bool ok = data != nullptr && length != 0 && Admit(lock, kind, note);
    // A silent fault makes the get succeed with the buffer untouched and the held answer neither
    // shown nor counted down.
    if (ok && TakeSilentFault(kind)) {
        note = "fault: no answer";
    } else if (ok) {
        switch (RoleOf(index)) {
            case InterfaceRole::Command:
                if (length != kCommandLength || data[0] != kCommandReportId) {
                    note = "not a command report";
                    ok = false;
                    break;
                }
                // Can leave the buffer unfilled (no answer held, or a silent poll) and still
                // succeed.
                AnswerCommandGet(data, note);
                break;
            case InterfaceRole::LargeReport:
                ok = HandleLargeGet(data, length, note);
                break;
            case InterfaceRole::Plain:
                note = "no feature report";
                ok = false;
                break;
        }
        // Answer faults alter only successful gets, after the real answer is in the buffer.
        if (ok)
            ApplyAnswerFaults(kind, data, length, note);
    }
    std::vector<uint8_t> bytes;
    if (data != nullptr)
        bytes.assign(data, data + length);
    const bool absent = note == "absent";
    Record(kind, index, std::move(bytes), ok, mode, std::move(note));
    if (!absent)
        CountTowardsUnplug(kind);
    return ok;
}

bool ControllerCore::ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                               std::size_t& got) {
    got = 0;
    Latency();
    Lock lock(mutex_);
    const TransferKind kind = TransferKind::InputRead;
    const Mode mode = mode_;
    std::string note;
    bool ok = data != nullptr && capacity != 0 && Admit(lock, kind, note);
    std::vector<uint8_t> bytes;
    if (ok) {
        // Indexing creates an empty queue for an interface that had none.
        auto& queue = inputs_[index];
        if (queue.empty()) {
            note = "no input report";
            ok = false;
        } else {
            bytes = std::move(queue.front());
            queue.pop_front();
            // A report longer than the buffer is cut off and the rest is lost.
            if (bytes.size() > capacity)
                bytes.resize(capacity);
            std::copy(bytes.begin(), bytes.end(), data);
            got = bytes.size();
        }
    }
    const bool absent = note == "absent";
    Record(kind, index, std::move(bytes), ok, mode, std::move(note));
    if (!absent)
        CountTowardsUnplug(kind);
    return ok;
}

bool ControllerCore::TakeSilentFault(TransferKind kind) {
    return TakeFault(Effect::Silent, kind);
}

void ControllerCore::ApplyAnswerFaults(TransferKind kind, uint8_t* data, std::size_t length,
                                       std::string& note) {
    const std::size_t statusIndex =
        kind == TransferKind::CommandGet ? kStatusByte : kLargeStatusByte;
    // Garbage comes first, so the faults below can still set the status or bytes of the garbled
    // answer.
    if (TakeFault(Effect::Garbage, kind)) {
        for (std::size_t i = 0; i < length; ++i) data[i] = kGarbage[i % kGarbage.size()];
        AppendNote(note, "fault: garbage");
    }
    // Unlike TakeFault, every matching answer fault applies to the same get, each counting down by
    // one.
    for (auto it = faults_.begin(); it != faults_.end();) {
        const bool applies = Matches(it->target, kind) && it->remaining != 0 &&
                             (it->effect == Effect::Busy || it->effect == Effect::Status ||
                              it->effect == Effect::XorByte || it->effect == Effect::Replace);
        if (!applies) {
            ++it;
            continue;
        }
        switch (it->effect) {
            case Effect::Busy:
                data[statusIndex] = kStatusBusy;
                AppendNote(note, "fault: busy");
                break;
            case Effect::Status:
                data[statusIndex] = it->value;
                AppendNote(note, "fault: status");
                break;
            case Effect::XorByte:
                if (it->index < length)
                    data[it->index] ^= it->value;
                AppendNote(note, "fault: byte " + std::to_string(it->index) + " corrupted");
                break;
            case Effect::Replace:
                for (std::size_t i = 0; i < length; ++i) {
                    data[i] = i < it->bytes.size() ? it->bytes[i] : 0;
                }
                AppendNote(note, "fault: replaced");
                break;
            default:
                break;
        }
        if (it->remaining > 0 && --it->remaining == 0) {
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Modes

Mode ControllerCore::ModeAfterReset() const {
    return CheckImage(flash_.image).Runnable() ? Mode::Application : Mode::BootLoader;
}

// After a re-enumeration an all-zero answer is held, so the first gets return zeros rather than no
// answer. EEPROM, flash image, counters, LEDs and profile are kept.
void ControllerCore::ResetVolatileState() {
    answer_ = {};
    answerHeld_ = true;
    silentLeft_ = 0;
    busyLeft_ = 0;
    flash_.writeStarted = false;
    console_.buttonTest = false;
    console_.bootLoaderUpdate = false;
    console_.scriptSlot = 0;
    console_.scriptForWriting = false;
    console_.configSlot = 0;
    console_.configForWriting = false;
}

// The epoch bump lets a caller see that the device re-enumerated; the device stays absent until
// the delay has passed.
void ControllerCore::LeaveBus(Mode next) {
    mode_ = next;
    ++epoch_;
    ++reEnumerations_;
    backAt_ = clock_->Now() + config_.reEnumerationDelay;
    ResetVolatileState();
}

void ControllerCore::EraseImage() {
    std::fill(flash_.image.begin(), flash_.image.end(), kErasedByte);
    std::fill(flash_.writtenSectors.begin(), flash_.writtenSectors.end(), false);
    flash_.writeStarted = false;
    ++flash_.erases;
}

// ---------------------------------------------------------------------------------------------
// State for tests

Mode ControllerCore::CurrentMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

uint16_t ControllerCore::ReportedChipId() const {
    std::lock_guard lock(mutex_);
    const bool bootId =
        mode_ == Mode::BootLoader && config_.bootIdentity == BootIdentity::ReportsBootChipId;
    return bootId ? kBootLoaderChipId : config_.chipId;
}

int ControllerCore::ReEnumerations() const {
    std::lock_guard lock(mutex_);
    return reEnumerations_;
}

FlashState ControllerCore::Flash() const {
    std::lock_guard lock(mutex_);
    // The image check is worked out on the returned copy.
    FlashState state = flash_;
    state.check = CheckImage(state.image);
    return state;
}

std::vector<uint8_t> ControllerCore::Eeprom() const {
    std::lock_guard lock(mutex_);
    return eeprom_;
}

void ControllerCore::SetEepromByte(uint16_t address, uint8_t value) {
    std::lock_guard lock(mutex_);
    // An address past the EEPROM is ignored.
    if (address < eeprom_.size())
        eeprom_[address] = value;
}

void ControllerCore::SetEepromPolls(int silent, int readBusy, int writeBusy) {
    std::lock_guard lock(mutex_);
    eepromSilentPolls_ = silent;
    eepromReadBusyPolls_ = readBusy;
    eepromWriteBusyPolls_ = writeBusy;
}

void ControllerCore::SetUnsteadyEepromByte(uint16_t address, std::vector<uint8_t> readings) {
    std::lock_guard lock(mutex_);
    // Empty readings make the cell steady again.
    if (readings.empty()) {
        unsteady_.erase(address);
        return;
    }
    unsteady_[address] = UnsteadyCell{std::move(readings), 0};
}

uint8_t ControllerCore::SensorRegister(uint8_t address) const {
    std::lock_guard lock(mutex_);
    return sensor_[address];
}

std::vector<uint8_t> ControllerCore::Macro(uint8_t slot) const {
    std::lock_guard lock(mutex_);
    auto it = macros_.find(slot);
    // A slot never written reads as a full block of erased bytes.
    return it != macros_.end() ? it->second : std::vector<uint8_t>(kBlockBytes, kErasedByte);
}

void ControllerCore::SetMacro(uint8_t slot, const std::vector<uint8_t>& image) {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> block = image;
    // Shorter images are padded with erased bytes, longer ones cut to one block.
    block.resize(kBlockBytes, kErasedByte);
    macros_[slot] = std::move(block);
}

std::optional<std::vector<uint8_t>> ControllerCore::LastLargeReport(uint8_t reportId) const {
    std::lock_guard lock(mutex_);
    auto it = lastLarge_.find(reportId);
    if (it == lastLarge_.end())
        return std::nullopt;
    return it->second;
}

ConsoleState ControllerCore::Console() const {
    std::lock_guard lock(mutex_);
    return console_;
}

void ControllerCore::SetFirmwareVersion(uint8_t version) {
    std::lock_guard lock(mutex_);
    firmwareVersion_ = version;
}

void ControllerCore::QueueInputReport(std::size_t index, std::vector<uint8_t> report) {
    std::lock_guard lock(mutex_);
    inputs_[index].push_back(std::move(report));
}

std::size_t ControllerCore::QueuedInputReports(std::size_t index) const {
    std::lock_guard lock(mutex_);
    const auto queue = inputs_.find(index);
    return queue == inputs_.end() ? 0 : queue->second.size();
}

int ControllerCore::HungTransfers() const {
    std::lock_guard lock(mutex_);
    return hung_;
}

// ---------------------------------------------------------------------------------------------
// Faults

void ControllerCore::AddFault(Fault fault) {
    // A fault with remaining 0 would never apply, so it is not added.
    if (fault.remaining == 0)
        return;
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

// Removes every hang fault, then wakes every transfer waiting in WaitWhileHung.
void ControllerCore::Release() {
    std::lock_guard lock(mutex_);
    std::erase_if(faults_, [](const Fault& f) { return f.effect == Effect::Hang; });
    ++releaseGeneration_;
    released_.notify_all();
}

// Does not wake hung transfers; only Release or Shutdown does.
void ControllerCore::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    refuseBoot_ = false;
    ignoreBoot_ = false;
    refusedOpens_.clear();
}

void ControllerCore::SetRefuseBootRequest(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseBoot_ = refuse;
}

void ControllerCore::SetIgnoreBootRequest(bool ignore) {
    std::lock_guard lock(mutex_);
    ignoreBoot_ = ignore;
}

void ControllerCore::SetRefuseOpen(InterfaceRole role, bool refuse) {
    std::lock_guard lock(mutex_);
    if (refuse)
        refusedOpens_.insert(role);
    else
        refusedOpens_.erase(role);
}

bool ControllerCore::OpenRefused(InterfaceRole role) const {
    std::lock_guard lock(mutex_);
    return refusedOpens_.count(role) != 0;
}

void ControllerCore::Unplug() {
    std::lock_guard lock(mutex_);
    // Unplugging changes neither mode nor epoch.
    pluggedIn_ = false;
}

void ControllerCore::Replug() {
    std::lock_guard lock(mutex_);
    pluggedIn_ = true;
    // The mode is chosen again from the image, and the device is present at once because backAt_
    // is set to the current time.
    mode_ = ModeAfterReset();
    ++epoch_;
    ++reEnumerations_;
    backAt_ = clock_->Now();
    ResetVolatileState();
}

void ControllerCore::Shutdown() {
    std::lock_guard lock(mutex_);
    // Ends every hang: waiting transfers wake, and TakeFault takes no new hang after this.
    shutdown_ = true;
    ++releaseGeneration_;
    released_.notify_all();
}

}  // namespace emulator
