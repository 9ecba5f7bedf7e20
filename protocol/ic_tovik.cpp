// Construction, destruction and the chip model of the protocol object, and CurrentDevice.
#include "protocol/ic_tovik.h"

#include <atomic>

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
    : bus_(std::move(bus)), clock_(clock ? std::move(clock) : platform::SharedCurrentClock()) {
    LastError = bus_ ? kErrorReady : kErrorNone;
}

CIcTovik::~CIcTovik() {
    CIcTovik* self = this;
    g_currentDevice.compare_exchange_strong(self, nullptr);
}

void CIcTovik::Reset() {
    ClearDevicePath();
    LastError = kErrorNone;
    EepromCache.fill(EepromCacheEntry{});
    eepromSignature_ = {};
    ChipId = kDefaultChipId;
    EepromSize = kDefaultEepromSize;
    Pacing = true;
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

}  // namespace protocol
