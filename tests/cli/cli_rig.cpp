/*
 * Implements the rig that runs the flash tool's function in the test process on a simulated HID
 * bus and a virtual clock, with helpers for controller configs, the expected flash image and
 * wrapped devices that change behaviour at restart or withhold permission. The constructor
 * installs the rig's clock and bus process-wide and the destructor undoes it in order. Run hands
 * the tool the scripted clock and string outputs, and JsonObjects and ResultOf read stdout back as
 * JSON lines afterwards.
 */
#include "tests/cli/cli_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "firmware/embedded_firmware.h"
#include "platform/hid_bus.h"
#include "platform/worker.h"

namespace cli_test {

// Built once, on first call. The area is 12 × 2048 = 24576 bytes of 0x3C fill; the firmware never
// reaches the last two bytes. The checksum covers the last byte of sectors 0 to 10 and stores the
// complement of their low sum at 0x5FFE, so all twelve bytes add to 0 mod 256: if those eleven
// bytes were fill, 660 & 0xFF = 0x94 gives 0x6C.
const Bytes& ExpectedImage() {
    static const Bytes image = [] {
        constexpr std::size_t kArea = kSectorBytes * kSectorCount;
        Bytes area(kArea, 0x3C);
        const auto firmware = firmware::EmbeddedFirmware();
        std::copy_n(firmware.begin(), std::min(firmware.size(), kArea - 2), area.begin());
        unsigned sum = 0;
        for (int k = 0; k + 1 < kSectorCount; ++k) sum += area[k * kSectorBytes + kSectorBytes - 1];
        area[kArea - 2] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
        return area;
    }();
    return image;
}

std::string PortOf(int k) {
    return "3-1." + std::to_string(k);
}

emulator::Config ControllerAt(int k) {
    emulator::Config config;
    config.usbPort = PortOf(k);
    // One character only, so k above 9 gives a non-digit.
    config.portDigit = static_cast<char>('0' + k);
    config.instanceId = 0x1000u + static_cast<uint32_t>(k);
    return config;
}

std::vector<platform::SimInterface> UdevDelay::Interfaces() {
    auto interfaces = Inner().Interfaces();
    // Reads the process clock, installed by the constructor; kNever is Millis::max, never reached,
    // so such nodes stay refused.
    const bool granted = platform::CurrentClock().Now() >= grantedAt_;
    for (auto& ifc : interfaces) ifc.permitted = granted;
    return interfaces;
}

bool IsRestart(const uint8_t* data, std::size_t length) {
    // The length test comes first so that three bytes are never read from a shorter report.
    return length >= 3 && data[0] == 0x00 && data[1] == 0xC4 && data[2] == 0x01;
}

std::vector<platform::SimInterface> GoneAtRestart::Interfaces() {
    if (gone_)
        return {};
    return Inner().Interfaces();
}

bool GoneAtRestart::SetFeature(std::size_t index, const uint8_t* data, std::size_t length) {
    const bool taken = Inner().SetFeature(index, data, length);
    // Only a report the inner device accepted counts; from then on Interfaces lists nothing while
    // the device stays attached.
    if (taken && IsRestart(data, length))
        gone_ = true;
    return taken;
}

CliRig::CliRig()
    : clock(std::make_shared<platform::VirtualClock>()),
      scripted(std::make_shared<platform::ScriptedClock>(clock)),
      bus(std::make_shared<platform::SimBus>()) {
    // The process-wide clock is the virtual one itself, while Run gives the tool the scripted
    // wrapper.
    platform::InstallClock(clock);
    platform::InstallHidBus(bus);
}

CliRig::~CliRig() {
    // Controllers are released and workers finished before devices are detached and the globals
    // cleared, so nothing still running sees a missing bus or clock.
    for (auto& controller : controllers) controller->Release();
    platform::WaitForWorkers();
    bus->DetachAll();
    platform::InstallHidBus(nullptr);
    platform::InstallClock(nullptr);
}

VirtualController& CliRig::Add(emulator::Config config, bool attach) {
    config.clock = clock;
    controllers.push_back(std::make_unique<VirtualController>(std::move(config)));
    if (attach)
        bus->Attach(controllers.back()->Device());
    return *controllers.back();
}

platform::SimBus::DeviceId CliRig::Attach(const VirtualController& controller) {
    return bus->Attach(controller.Device());
}

void CliRig::At(Millis when, std::function<void()> action) {
    scripted->At(when, std::move(action));
}

void CliRig::InterruptAt(Millis when) {
    At(when, [this] { interrupts.Interrupt(); });
}

int CliRig::Run(std::vector<std::string> arguments) {
    // The views point into `arguments`, which outlives RunFlashTool's call.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    cli::ToolEnvironment environment;
    environment.bus = bus;
    environment.clock = scripted;
    environment.firmware = firmware::EmbeddedFirmware();
    environment.out = &out;
    environment.err = &err;
    environment.interrupts = &interrupts;
    return cli::RunFlashTool(views, environment);
}

std::vector<JsonValue> CliRig::JsonObjects() const {
    const auto objects = ParseJsonLines(Out());
    EXPECT_TRUE(objects.has_value()) << "stdout is not one JSON object per line:\n" << Out();
    return objects.value_or(std::vector<JsonValue>{});
}

JsonValue CliRig::ResultOf(const std::string& port) const {
    JsonValue found{nullptr};
    int count = 0;
    for (const JsonValue& object : JsonObjects()) {
        if (object["port"].IsString() && object["port"].String() == port) {
            found = object;
            ++count;
        }
    }
    // Counting every match makes a port reported twice give null, the same as an absent one, so
    // such a result fails its field checks.
    return count == 1 ? found : JsonValue{nullptr};
}

bool CliRig::HoldsImage(const VirtualController& controller) {
    return controller.Flash().image == ExpectedImage();
}

}  // namespace cli_test
