// Two identical controllers (same vendor and product id): the sectors go to the large-report
// interface of the controller whose command interface answered, also when the other
// controller's interfaces are listed between or before its own.
#include <string>

#include "e2e_fixture.h"

namespace e2e {
namespace {

using emulator::InterfaceRole;
using emulator::Mode;

constexpr std::size_t kCommandIndex = 0;  // in the default layout
constexpr std::size_t kKeyboardIndex = 1;
constexpr std::size_t kConsumerIndex = 2;
constexpr std::size_t kLargeReportIndex = 3;

emulator::Config Identical(uint32_t instance, char port) {
    emulator::Config config;
    config.instanceId = instance;
    config.portDigit = port;
    return config;
}

class IdenticalControllers : public UpdaterTest {
  protected:
    // The controller that was updated holds the image; the other one saw nothing but listings
    // and query probes, and still runs its application.
    void ExpectOnlyUpdated(const VirtualController& updated, const VirtualController& other) {
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
        EXPECT_TRUE(HoldsImage(updated));
        EXPECT_EQ(updated.CurrentMode(), Mode::Application);
        EXPECT_EQ(other.Log().Count(TransferKind::AnySet), 0u) << Describe(other.Log().All());
        EXPECT_EQ(other.Flash().erases, 0);
        EXPECT_EQ(other.CurrentMode(), Mode::Application);
    }
};

// Nodes listed as: A's command interface, all of B, then A's other interfaces (A's large-report
// interface after B's).
TEST_F(IdenticalControllers, InterleavedNodesTheSectorsGoToTheControllerThatAnswered) {
    VirtualController& a = AddController(Identical(0x0A0A0A0A, '2'), /*attach=*/false);
    VirtualController& b = AddController(Identical(0x0B0B0B0B, '3'), /*attach=*/false);
    bus_->Attach(
        std::make_shared<InterfaceSlice>(a.Device(), std::vector<std::size_t>{kCommandIndex}));
    bus_->Attach(b.Device());
    bus_->Attach(std::make_shared<InterfaceSlice>(
        a.Device(), std::vector<std::size_t>{kKeyboardIndex, kConsumerIndex, kLargeReportIndex}));

    RunToTheEnd();

    EXPECT_EQ(CommandsOf(a, kVersionQuery).size(), 1u);  // entry 0 answered at once
    EXPECT_EQ(SectorReports(a).size(), static_cast<std::size_t>(kSectorCount));
    ExpectOnlyUpdated(a, b);
}

// Both plugged in, A's nodes first; the boot request makes A re-enumerate, and its new nodes are
// listed after B's when the boot-mode check searches the large-report interface again.
TEST_F(IdenticalControllers, AReEnumeratedControllerListedAfterTheOtherKeepsItsSectors) {
    VirtualController& a = AddController(Identical(0x0A0A0A0A, '2'), /*attach=*/false);
    VirtualController& b = AddController(Identical(0x0B0B0B0B, '3'), /*attach=*/false);
    const platform::SimBus::DeviceId first = bus_->Attach(a.Device());
    bus_->Attach(b.Device());

    RunToTheEnd([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.RunUntil([&] { return !a.Present(); }, kFirstBootCheckAt));
        bus_->Detach(first);
        bus_->Attach(a.Device());
        const auto paths = bus_->ListInterfaces(platform::InterfaceClass::Hid).value();
        ASSERT_EQ(paths.size(), 4u);  // A is off the bus while it re-enumerates
        EXPECT_EQ(paths[0], b.PathOf(InterfaceRole::Command));
    });

    EXPECT_EQ(a.ReEnumerations(), 2);  // into the boot loader, and the restart
    EXPECT_EQ(SectorReports(a).size(), static_cast<std::size_t>(kSectorCount));
    ExpectOnlyUpdated(a, b);
}

}  // namespace
}  // namespace e2e
