// Construction, destruction and the chip model of the protocol object, CurrentDevice, and the
// device generation (what tells that the device may have changed behind the program).
#include "protocol/ic_tovik.h"

#include <atomic>
#include <optional>
#include <vector>

#include "protocol/guarded.h"

namespace protocol {
namespace {

// Set by Reset on the window's thread; cleared by the destructor of the object it names, so that
// nobody reaches a destroyed object through it. Workers never read it.
std::atomic<CIcTovik*> g_currentDevice{nullptr};

}  // namespace

CIcTovik* CurrentDevice() {
    return g_currentDevice.load();
}

CIcTovik::CIcTovik() : CIcTovik(platform::CurrentHidBus(), platform::SharedCurrentClock()) {}

CIcTovik::CIcTovik(std::shared_ptr<platform::HidBus> bus, std::shared_ptr<platform::Clock> clock)
    : bus_(std::move(bus)),
      clock_(clock ? std::move(clock) : platform::SharedCurrentClock()),
      largeReports_(bus_, clock_) {
    LastError = bus_ ? kErrorReady : kErrorNone;
    WatchDevices();
}

CIcTovik::~CIcTovik() {
    CIcTovik* self = this;
    g_currentDevice.compare_exchange_strong(self, nullptr);
}

CIcTovik* CIcTovik::ListOwner() {
    return ownLists_ ? this : CurrentDevice();
}

void CIcTovik::Reset() {
    ClearDevicePath();
    LastError = kErrorNone;
    ++deviceGeneration_;
    WatchDevices();
    DeviceGeneration();  // what the bus told so far concerns the generation just begun
    ChipId = kDefaultChipId;
    EepromSize = kDefaultEepromSize;
    Pacing = true;
    if (!ownLists_)
        g_currentDevice.store(this);
}

bool CIcTovik::SetChipModel(uint16_t chipId) {
    std::optional<ChipModel> model = FindChipModel(chipId);
    if (!model)
        return false;
    EepromSize = model->eepromSize;
    Pacing = true;
    ChipId = chipId;
    return true;
}

void CIcTovik::WatchDevices() {
    if (deviceWatch_ || !bus_)
        return;
    deviceWatch_ = detail::Guarded([&] { return bus_->Watch(platform::InterfaceClass::Hid); });
}

uint64_t CIcTovik::DeviceGeneration() {
    // Without a device path nothing became known: the first path set after it keeps the
    // generation.
    const bool hadDevice = lookedAtDevice_[0] != 0;
    bool left = hadDevice && lookedAtDevice_ != DevicePath;
    if (deviceWatch_) {
        using Events = std::optional<std::vector<platform::DeviceChangeEvent>>;
        // A watch that fails to hand over its events may have lost a removal.
        const Events events = detail::Guarded([&]() -> Events { return deviceWatch_->Take(); });
        if (!events)
            left = true;
        for (const auto& event : events.value_or(std::vector<platform::DeviceChangeEvent>{})) {
            left = left || event.path == DevicePathText();
        }
    }
    if (left)
        ++deviceGeneration_;
    lookedAtDevice_ = DevicePath;
    return deviceGeneration_;
}

}  // namespace protocol
