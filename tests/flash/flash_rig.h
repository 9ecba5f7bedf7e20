// A flash job against virtual controllers on a SimBus, on a virtual clock, with nothing of the
// window: what a program needs to update a controller through the job alone.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "emulator/virtual_controller.h"
#include "flash/flash_job.h"
#include "platform/clock.h"
#include "platform/simbus.h"
#include "protocol/ic_tovik.h"

namespace flash_test {

class FlashRig : public flash::Listener {
  public:
    FlashRig();
    ~FlashRig() override;
    FlashRig(const FlashRig&) = delete;
    FlashRig& operator=(const FlashRig&) = delete;

    // Plugs in a controller (on the rig's clock); the first one plugged is the one the job
    // writes, after Select.
    emulator::VirtualController& Plug(emulator::Config config);
    // The protocol object pointed at the first controller as the selection step leaves it: its
    // command interface, its chip model, the ids of its large-report interface and that
    // interface found.
    bool Select();

    // Runs the job to its end, one step a second; false when it did not end within `maxSteps`.
    bool Run(flash::ImageDescription image, int maxSteps = 200);

    void Happened(const flash::Event& event) override;

    std::vector<flash::Event> events;
    flash::StepResult last;
    // Called for each event as it is told, before the job goes on.
    std::function<void(const flash::Event&)> onEvent;
    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::SimBus> bus;
    std::vector<emulator::Config> configs;
    std::vector<std::unique_ptr<emulator::VirtualController>> controllers;
    std::unique_ptr<protocol::CIcTovik> device;
};

}  // namespace flash_test
