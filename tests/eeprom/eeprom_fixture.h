// The setting of the EEPROM tests: the protocol fixture (recording virtual clock, recording bus,
// scripted controllers) plus a virtual controller on the same bus and clock, and helpers that
// spell the byte commands and answers as they cross the wire.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emulator/virtual_controller.h"
#include "protocol_fixture.h"
#include "tests/support/eeprom_test_access.h"

namespace eeprom_test {

using protocol_test::Answer;
using protocol_test::Bytes;
using protocol_test::Kind;
using protocol_test::Ms;
using protocol_test::Repeat;
using protocol_test::Transfer;

using Reports = std::vector<std::vector<uint8_t>>;

inline constexpr uint8_t kRead = 0xDF;
inline constexpr uint8_t kWrite = 0xDE;
inline constexpr uint8_t kReadEcho = 0xC0;
inline constexpr uint8_t kWriteEcho = 0xC1;
inline constexpr uint8_t kDone = 0xB0;
inline constexpr uint8_t kBusy = 0xB1;

// What the host hands in to every poll: report id 0 and eight 0xFF.
inline const std::vector<uint8_t> kPollFill = Bytes({0, 255, 255, 255, 255, 255, 255, 255, 255});

// A final answer as the device gives it.
inline Answer Final(uint8_t status, uint8_t echo, uint8_t low, uint8_t high, uint8_t value = 0) {
    return Answer::Bytes(Bytes({0x00, status, echo, low, high, value, 0, 0, 0}));
}
inline Answer ReadAnswer(int address, uint8_t value) {
    return Final(kDone, kReadEcho, address & 0xFF, (address >> 8) & 0xFF, value);
}
inline Answer WriteAnswer(int address, uint8_t value) {
    return Final(kDone, kWriteEcho, address & 0xFF, (address >> 8) & 0xFF, value);
}
inline Answer BusyAnswer() {
    return Answer::Bytes(Bytes({0x00, kBusy, 0, 0, 0, 0, 0, 0, 0}));
}

class EepromFixture : public protocol_test::ProtocolFixture {
  protected:
    void SetUp() override {
        ProtocolFixture::SetUp();
        bytes = std::make_unique<eeprom::EepromBytes>(*tovik);
    }

    void TearDown() override {
        if (controller)
            controller->Release();
        bytes.reset();
        ProtocolFixture::TearDown();
        controller.reset();
    }

    // A scripted controller, selected as the selection step does (chip model, path, pacing on).
    std::shared_ptr<protocol_test::ScriptedDevice> Scripted(uint16_t chip = 0x3301) {
        auto device = AttachController(chip, false);
        Select(chip);
        return device;
    }

    // A virtual controller on the bus and clock, selected as the selection step does.
    emulator::VirtualController& Plug(emulator::Config config = {}) {
        config.clock = clock;
        controller = std::make_unique<emulator::VirtualController>(config);
        sim->Attach(controller->Device());
        tovik->Reset();
        tovik->SetChipModel(config.chipId);
        EXPECT_TRUE(tovik->SetDevicePath(CommandPath()));
        clock->ClearLog();
        controller->Log().Clear();
        return *controller;
    }

    // The EEPROM byte access on the fixture's protocol object.
    std::unique_ptr<eeprom::EepromBytes> bytes;

    std::u16string CommandPath() const {
        return controller->PathOf(emulator::InterfaceRole::Command);
    }

    // The command reports a scripted controller was sent, and the buffers its polls were given.
    static std::vector<std::vector<uint8_t>> Sets(const protocol_test::ScriptedDevice& device) {
        std::vector<std::vector<uint8_t>> out;
        for (const Transfer& t : device.Transfers())
            if (t.kind == Kind::Set)
                out.push_back(t.bytes);
        return out;
    }
    static std::vector<std::vector<uint8_t>> Gets(const protocol_test::ScriptedDevice& device) {
        std::vector<std::vector<uint8_t>> out;
        for (const Transfer& t : device.Transfers())
            if (t.kind == Kind::Get)
                out.push_back(t.bytes);
        return out;
    }

    // The EEPROM commands the virtual controller took, as (code, address) pairs.
    std::vector<std::pair<uint8_t, int>> EepromCommands() const {
        std::vector<std::pair<uint8_t, int>> out;
        for (const auto& r : controller->Log().Of(emulator::TransferKind::CommandSet)) {
            if (r.bytes.size() >= 4 && (r.bytes[1] == kRead || r.bytes[1] == kWrite))
                out.emplace_back(r.bytes[1], r.bytes[2] | (r.bytes[3] << 8));
        }
        return out;
    }

    std::unique_ptr<emulator::VirtualController> controller;
};

}  // namespace eeprom_test
