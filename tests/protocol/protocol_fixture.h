// The common setting of the protocol tests: a recording virtual clock and a recording SimBus
// installed as the process clock and bus, a protocol object built on them, and scripted
// controllers with a command interface (index 0) and a large-report interface (index 1).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/simbus.h"
#include "platform/worker.h"
#include "protocol/ic_tovik.h"
#include "scripted_device.h"
#include "tests/support/tovik_test_access.h"

namespace protocol_test {

inline constexpr uint16_t kVid = 0x1A2B;
inline constexpr uint16_t kPid = 0x00C3;
inline constexpr uint16_t kOtherPid = 0x00C4;
inline constexpr std::size_t kCommandIfc = 0;
inline constexpr std::size_t kLargeIfc = 1;

inline const std::u16string kCommandPath =
    u"\\\\?\\hid#vid_1a2b&pid_00c3&mi_00&col01#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-"
    u"001111000030}";
// Another interface of the same USB device: the same instance (port and location) before its
// last field, as the hidraw bus names the interfaces of one device.
inline const std::u16string kLargePath =
    u"\\\\?\\hid#vid_1a2b&pid_00c3&mi_01#7&1a2b3c4d&0&0001#{4d1e55b2-f16f-11cf-88cb-"
    u"001111000030}";

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::vector<platform::Millis> Ms(std::initializer_list<int> values) {
    std::vector<platform::Millis> out;
    for (int v : values) out.emplace_back(v);
    return out;
}

// `count` copies of `pattern`, one after another.
inline std::vector<platform::Millis> Repeat(const std::vector<platform::Millis>& pattern,
                                            int count) {
    std::vector<platform::Millis> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

class ProtocolFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        clock = std::make_shared<RecordingClock>();
        platform::InstallClock(clock);
        sim = std::make_shared<platform::SimBus>();
        bus = std::make_shared<RecordingBus>(sim);
        platform::InstallHidBus(bus);
        tovik = std::make_unique<protocol::CIcTovik>();
    }

    void TearDown() override {
        bus->ReleaseOpens();
        for (auto& device : devices) device->Release();
        platform::WaitForWorkers();
        tovik.reset();
        sim->DetachAll();
        platform::InstallHidBus(nullptr);
        platform::InstallClock(nullptr);
    }

    // A controller with a command interface and, when asked, a large-report interface.
    std::shared_ptr<ScriptedDevice> AttachController(uint16_t chip = 0x3301,
                                                     bool withLargeReport = true,
                                                     uint16_t pid = kPid) {
        std::vector<platform::SimInterface> interfaces{
            CommandInterface(kCommandPath, kVid, pid, chip)};
        if (withLargeReport)
            interfaces.push_back(LargeReportInterface(kLargePath, kVid, pid, chip));
        return Attach(std::move(interfaces));
    }

    std::shared_ptr<ScriptedDevice> Attach(std::vector<platform::SimInterface> interfaces) {
        auto device = std::make_shared<ScriptedDevice>(clock, std::move(interfaces));
        sim->Attach(device);
        devices.push_back(device);
        return device;
    }

    // What the selection step does: reset, chip model, device path, large-report search.
    void Select(uint16_t chip = 0x3301, uint16_t pid = kPid) {
        tovik->Reset();
        tovik->SetChipModel(chip);
        ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
        tovik->FindLargeReportInterfaces(kVid, pid);
        clock->ClearLog();
        bus->ClearOpens();
    }

    platform::Millis Now() const { return clock->Now(); }

    std::shared_ptr<RecordingClock> clock;
    std::shared_ptr<platform::SimBus> sim;
    std::shared_ptr<RecordingBus> bus;
    std::unique_ptr<protocol::CIcTovik> tovik;
    std::vector<std::shared_ptr<ScriptedDevice>> devices;
};

}  // namespace protocol_test
