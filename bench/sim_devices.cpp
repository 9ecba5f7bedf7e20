/*
 * Provides simulated bus devices for the benchmarks: plain mice and keyboards described entirely
 * by their index, and a wrapper that forwards every transfer to another device while stamping when
 * the first transfer began. The stamp lives in an atomic that starts at zero, so zero means no
 * transfer yet.
 */
#include "bench/sim_devices.h"

#include <cstdio>

#include "bench/measure.h"
#include "bench/other_devices.h"
#include "platform/text.h"

namespace bench {
namespace {

// HID usage page Generic Desktop, with its Mouse and Keyboard usages.
constexpr uint16_t kGenericDesktop = 0x01;
constexpr uint16_t kMouseUsage = 0x02;
constexpr uint16_t kKeyboardUsage = 0x06;
constexpr const char* kHidClassGuid = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

}  // namespace

// For example, index 3 is a keyboard with product 0xC003 and a path containing vid_046d&pid_c003
// and the index as 00000003.
PlainDevice::PlainDevice(int index) {
    namespace other = other_device;
    const bool mouse = other::IsMouse(index);
    const auto product = static_cast<uint16_t>(other::kFirstProduct + index);
    char path[128];
    std::snprintf(path, sizeof path, "\\\\?\\hid#vid_%04x&pid_%04x#8&%08x&0&0000#%s",
                  other::kVendor, product, static_cast<unsigned>(index), kHidClassGuid);
    interface_.path = platform::FromAscii(path);
    interface_.attributes = {other::kVendor, product, other::kVersion};
    interface_.caps = {kGenericDesktop, mouse ? kMouseUsage : kKeyboardUsage};
    interface_.product = platform::FromAscii(mouse ? other::kMouseName : other::kKeyboardName);
    interface_.manufacturer = platform::FromAscii(other::kMaker);
    interface_.mouse = mouse;
    interface_.keyboard = !mouse;
}

void AttachPlainDevices(platform::SimBus& bus, int count) {
    for (int i = 0; i < count; ++i) bus.Attach(std::make_shared<PlainDevice>(i));
}

FirstTransferProbe::FirstTransferProbe(std::shared_ptr<platform::SimDevice> device)
    : device_(std::move(device)) {}

std::optional<int64_t> FirstTransferProbe::FirstTransferMicros() const {
    const int64_t first = first_.load();
    if (first == 0)
        return std::nullopt;
    return first;
}

void FirstTransferProbe::Note() {
    int64_t none = 0;
    // Only the first call finds zero and stores the time; later or racing calls leave the stamp
    // unchanged.
    first_.compare_exchange_strong(none, SteadyMicros());
}

bool FirstTransferProbe::SetFeature(std::size_t index, const uint8_t* data, std::size_t length) {
    // The time is noted before forwarding, so the stamp marks when the transfer began, whatever
    // its result.
    Note();
    return device_->SetFeature(index, data, length);
}

bool FirstTransferProbe::GetFeature(std::size_t index, uint8_t* data, std::size_t length) {
    Note();
    return device_->GetFeature(index, data, length);
}

bool FirstTransferProbe::ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                                   std::size_t& got) {
    Note();
    return device_->ReadInput(index, data, capacity, got);
}

}  // namespace bench
