/*
 * Builds a flash job's surroundings without any window: a virtual clock installed platform-wide, a
 * simulated bus and a protocol object over both. Plug adds virtual controllers on that clock and
 * bus, Select points the protocol object at the first one plugged, and Run then drives a FlashJob
 * step by step on the virtual clock. The rig is the job's listener, so each event reaches
 * Happened. The destructor releases the controllers and waits for the platform's workers before
 * dropping the protocol object, detaching the bus and uninstalling the clock.
 */
#include "tests/flash/flash_rig.h"

#include "platform/hid_bus.h"
#include "platform/worker.h"

namespace flash_test {

FlashRig::FlashRig()
    : clock(std::make_shared<platform::VirtualClock>()), bus(std::make_shared<platform::SimBus>()) {
    platform::InstallClock(clock);
    device = std::make_unique<protocol::CIcTovik>(bus, clock);
}

FlashRig::~FlashRig() {
    for (auto& controller : controllers) controller->Release();
    platform::WaitForWorkers();
    device.reset();
    bus->DetachAll();
    platform::InstallClock(nullptr);
}

emulator::VirtualController& FlashRig::Plug(emulator::Config config) {
    // Every controller is put on the rig's clock, whatever clock the caller set, so the job's
    // steps and the controller's timing share one time.
    config.clock = clock;
    // configs stays parallel to controllers: Select reads the vendor and product ids of
    // configs.front() for controllers.front().
    configs.push_back(config);
    controllers.push_back(std::make_unique<emulator::VirtualController>(config));
    bus->Attach(controllers.back()->Device());
    return *controllers.back();
}

bool FlashRig::Select() {
    if (controllers.empty())
        return false;
    const emulator::VirtualController& first = *controllers.front();
    const emulator::Config& config = configs.front();
    // Reset comes first; each later step returns false at its first failure, leaving the selection
    // unfinished.
    device->Reset();
    if (!device->SetChipModel(first.ReportedChipId()))
        return false;
    if (!device->SetDevicePath(first.PathOf(emulator::InterfaceRole::Command)))
        return false;
    device->SetLargeReportIds(config.vendorId, config.productId);
    return device->FindLargeReportInterfaces(config.vendorId, config.productId);
}

bool FlashRig::Run(flash::ImageDescription image, int maxSteps) {
    flash::FlashJob job(*device, *clock, std::move(image), this);
    last = job.Start();
    // Start's result counts as no step, so at most maxSteps calls to Step follow; with the default
    // 200, the clock advances at most 200 step periods.
    for (int step = 0; step < maxSteps; ++step) {
        if (last.next == flash::Stage::Ended)
            return true;
        clock->Advance(flash::FlashJob::kStepPeriod);
        last = job.Step(last.next);
    }
    // The last Step of the loop may itself have ended the job, so this is checked again.
    return last.next == flash::Stage::Ended;
}

void FlashRig::Happened(const flash::Event& event) {
    // Events are stored before onEvent runs, so the callback already sees its event in events.
    events.push_back(event);
    if (onEvent)
        onEvent(event);
}

}  // namespace flash_test
