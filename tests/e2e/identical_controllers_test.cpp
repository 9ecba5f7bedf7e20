// Two identical controllers (same vendor and product id): the sectors go to the large-report
// interface of the controller whose command interface answered, also when the other
// controller's interfaces are listed between or before its own.
#include <optional>
#include <ostream>
#include <string>

#include "e2e_fixture.h"
#include "platform/clock.h"
#include "tests/support/forwarding_device.h"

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

// A controller whose large-report node comes late after it re-enumerated: not listed at all
// before `listedAt`, then listed but refusing every open before `usableAt` (udev has not given
// access yet), as hidraw nodes of a controller that just came back can be. Times on the window's
// clock; before the first re-enumeration the node is there.
class LateLargeReport final : public test_support::ForwardingDevice {
  public:
    LateLargeReport(std::shared_ptr<platform::SimDevice> inner, std::u16string largeReportPath,
                    Millis listedAt, Millis usableAt)
        : ForwardingDevice(std::move(inner)),
          path_(std::move(largeReportPath)),
          listedAt_(listedAt),
          usableAt_(usableAt),
          firstEpoch_(Inner().Epoch()) {}

    std::vector<platform::SimInterface> Interfaces() override {
        std::vector<platform::SimInterface> all = Inner().Interfaces();
        if (Inner().Epoch() == firstEpoch_)
            return all;
        const Millis now = platform::CurrentClock().Now();
        if (now < listedAt_) {
            std::erase_if(all, [&](const auto& ifc) { return ifc.path == path_; });
            return all;
        }
        for (auto& ifc : all) {
            if (ifc.path == path_ && now < usableAt_)
                ifc.openable = false;
        }
        return all;
    }

  private:
    std::u16string path_;
    Millis listedAt_;
    Millis usableAt_;
    uint64_t firstEpoch_;
};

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

// A's large-report node is missing for 600 ms after A came back in its boot loader, then refuses
// opens for 1.5 s; B, beside it, runs its application or sits in its boot loader (where it would
// take sectors into its flash). The boot-mode check waits for A's own node: B sees no transfer.
struct SecondControllerCase {
    const char* name;
    bool otherInBootLoader;
};

void PrintTo(const SecondControllerCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondControllerBeside : public IdenticalControllers,
                               public ::testing::WithParamInterface<SecondControllerCase> {};

TEST_P(SecondControllerBeside, GetsNoTransferWhileTheUpdatedOnesNodeIsLate) {
    VirtualController& a = AddController(Identical(0x0A0A0A0A, '2'), /*attach=*/false);
    emulator::Config other = Identical(0x0B0B0B0B, '3');
    other.startInBootLoader = GetParam().otherInBootLoader;
    VirtualController& b = AddController(other, /*attach=*/false);
    const std::u16string largeReport = a.PathOf(InterfaceRole::LargeReport);
    ASSERT_EQ(a.Paths().back(), largeReport);  // hiding it keeps the other indexes
    // A is back in its boot loader 500 ms after the boot request.
    const Millis back = kBootRequestAt + Millis(500);
    auto lateA = std::make_shared<LateLargeReport>(a.Device(), largeReport, back + Millis(600),
                                                   back + Millis(2100));
    bus_->Attach(std::make_shared<InterfaceSlice>(lateA, std::vector<std::size_t>{kCommandIndex}));
    bus_->Attach(b.Device());
    bus_->Attach(std::make_shared<InterfaceSlice>(
        lateA, std::vector<std::size_t>{kKeyboardIndex, kConsumerIndex, kLargeReportIndex}));

    const std::vector<uint8_t> flashOfB = b.Flash().image;

    RunToTheEnd();

    EXPECT_TRUE(b.Log().All().empty()) << Describe(b.Log().All());
    EXPECT_EQ(b.Flash().erases, 0);
    EXPECT_EQ(b.Flash().image, flashOfB);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{std::u16string(kFinished)});
    EXPECT_TRUE(HoldsImage(a));
    EXPECT_EQ(a.CurrentMode(), Mode::Application);
    // The check one second after the request finds A's node missing, the next finds it refusing
    // opens; the write start follows the third.
    const auto starts = CommandsOf(a, kWriteStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].time, kFirstBootCheckAt + 2 * kStepPeriod + Millis(10));
}

INSTANTIATE_TEST_SUITE_P(, SecondControllerBeside,
                         ::testing::Values(SecondControllerCase{"InItsApplication", false},
                                           SecondControllerCase{"InItsBootLoader", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
