// A virtual controller on a SimBus with a virtual clock, and the host's side of the wire in its
// simplest form: open, one transfer, close.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/device_codes.h"
#include "emulator/flash_image.h"
#include "emulator/virtual_controller.h"
#include "platform/clock.h"
#include "platform/simbus.h"

namespace emulator::testing {

using Bytes = std::vector<uint8_t>;

class Rig {
  public:
    explicit Rig(Config config = {}) {
        config.clock = clock;
        controller = std::make_unique<VirtualController>(std::move(config));
        bus.Attach(controller->Device());
    }

    std::unique_ptr<platform::HidDevice> Open(InterfaceRole role) {
        return bus.Open(controller->PathOf(role), platform::OpenMode::Write);
    }

    // One set-feature of a command (bytes 1 to 8; byte 0 is the report id 0).
    bool Send(const Bytes& command) {
        Bytes report(kCommandLength, 0);
        std::copy(command.begin(), command.end(), report.begin() + 1);
        auto device = Open(InterfaceRole::Command);
        return device && device->SetFeature(report.data(), report.size());
    }

    // One get-feature of the answer into a buffer pre-filled with 0x00 and eight `fill` bytes.
    std::optional<Bytes> Receive(uint8_t fill = kStatusNoAnswer) {
        Bytes answer(kCommandLength, fill);
        answer[0] = kCommandReportId;
        auto device = Open(InterfaceRole::Command);
        if (!device || !device->GetFeature(answer.data(), answer.size()))
            return std::nullopt;
        return answer;
    }

    std::optional<Bytes> Exchange(const Bytes& command) {
        if (!Send(command))
            return std::nullopt;
        return Receive();
    }

    bool SetLarge(const Bytes& report) {
        auto device = Open(InterfaceRole::LargeReport);
        return device && device->SetFeature(report.data(), report.size());
    }

    std::optional<Bytes> GetLarge(uint8_t reportId, std::size_t length) {
        Bytes report(length, 0);
        report[0] = reportId;
        auto device = Open(InterfaceRole::LargeReport);
        if (!device || !device->GetFeature(report.data(), report.size()))
            return std::nullopt;
        return report;
    }

    void Advance(platform::Millis time) { clock->Advance(time); }

    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    platform::SimBus bus;
    std::unique_ptr<VirtualController> controller;
};

// A block report as the host builds it: id, mark 0x08, slot or sector, checksum, 2048 bytes.
inline Bytes BlockReport(uint8_t reportId, uint8_t slot, const Bytes& data) {
    Bytes report(kBlockReportLength, 0);
    report[0] = reportId;
    report[1] = kSectorMark;
    report[2] = slot;
    std::copy_n(data.begin(), std::min(data.size(), kBlockBytes), report.begin() + 4);
    report[3] = NegatedSum(std::span<const uint8_t>(report.data() + 4, kBlockBytes));
    return report;
}

inline Bytes SectorOf(const Bytes& image, int sector) {
    return Bytes(image.begin() + sector * kSectorBytes,
                 image.begin() + (sector + 1) * kSectorBytes);
}

}  // namespace emulator::testing
