// Simulated devices for the benchmarks: other makers' HID devices that share the bus with the
// controller, and a probe that notes when the first transfer reaches a device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/simbus.h"

namespace bench {

// A device of another maker with one top-level collection (a mouse or a keyboard). Its version
// number is no supported chip id, and it takes no feature reports.
class PlainDevice final : public platform::SimDevice {
  public:
    explicit PlainDevice(int index);
    std::vector<platform::SimInterface> Interfaces() override { return {interface_}; }
    bool SetFeature(std::size_t, const uint8_t*, std::size_t) override { return false; }
    bool GetFeature(std::size_t, uint8_t*, std::size_t) override { return false; }

  private:
    platform::SimInterface interface_;
};

// Attaches `count` plain devices (one interface each) to the bus.
void AttachPlainDevices(platform::SimBus& bus, int count);

// Serves another device unchanged and notes the steady-clock microseconds at which the first
// transfer (a set or get of a feature report, or an input read) began.
class FirstTransferProbe final : public platform::SimDevice {
  public:
    explicit FirstTransferProbe(std::shared_ptr<platform::SimDevice> device);

    // Nothing until a transfer has begun.
    std::optional<int64_t> FirstTransferMicros() const;

    std::vector<platform::SimInterface> Interfaces() override { return device_->Interfaces(); }
    bool Present() override { return device_->Present(); }
    uint64_t Epoch() override { return device_->Epoch(); }
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override;
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override;
    bool ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                   std::size_t& got) override;

  private:
    void Note();

    std::shared_ptr<platform::SimDevice> device_;
    std::atomic<int64_t> first_{0};
};

}  // namespace bench
