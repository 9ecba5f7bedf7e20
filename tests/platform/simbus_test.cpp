/*
 * Exercises a simulated device bus: each attached SimDevice reports its interfaces, and SimBus
 * lists their paths per interface class, opens handles on them and tells watches of arrivals and
 * removals. Handles stay bound to their device, so these tests flip a device's presence or epoch,
 * or detach it, and check that existing handles and new opens then fail. Watches queue events per
 * class until Take drains them. SetListingFails, SetWatchFails and EndWatches let a test force the
 * failure paths.
 */
#include "platform/simbus.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>

namespace platform {
namespace {

// A device with a mouse collection and a vendor collection that echoes its last feature report.
class EchoDevice final : public SimDevice {
  public:
    // Both collections share one vendor, product and version triple and differ in usage page and
    // usage. The tests below count the first in both the Hid and Mouse classes, and the second in
    // Hid only.
    std::vector<SimInterface> Interfaces() override {
        SimInterface mouse{u"\\\\?\\hid#vid_1234&pid_0001&mi_00&col01#1",
                           {0x1234, 1, 0x3301},
                           {0x01, 0x02},
                           u"Mouse",
                           u"Maker",
                           true,
                           false,
                           true};
        SimInterface vendor{u"\\\\?\\hid#vid_1234&pid_0001&mi_00&col02#1",
                            {0x1234, 1, 0x3301},
                            {0xFF00, 0x01},
                            std::nullopt,
                            u"Maker",
                            false,
                            false,
                            true};
        return {mouse, vendor};
    }
    bool Present() override { return present.load(); }
    uint64_t Epoch() override { return epoch.load(); }
    // The report index is ignored, so every feature report shares one buffer: the last one set.
    bool SetFeature(std::size_t, const uint8_t* data, std::size_t length) override {
        last.assign(data, data + length);
        return true;
    }
    bool GetFeature(std::size_t, uint8_t* data, std::size_t length) override {
        // Copies at most the smaller of length and last.size() bytes and leaves the rest of the
        // caller's buffer as it was. Before any SetFeature it copies nothing and still reports
        // success.
        for (std::size_t i = 0; i < length && i < last.size(); ++i) data[i] = last[i];
        return true;
    }
    std::vector<uint8_t> last;
    // The test flips these to make handles go stale or absent; the bus sees them only through
    // Present and Epoch.
    std::atomic<bool> present{true};
    std::atomic<uint64_t> epoch{0};
};

TEST(SimBus, ListsEachCollectionInItsClasses) {
    SimBus bus;
    bus.Attach(std::make_shared<EchoDevice>());
    // Two Hid paths, one Mouse and no Keyboard, from the one device.
    EXPECT_EQ(bus.ListInterfaces(InterfaceClass::Hid)->size(), 2u);
    EXPECT_EQ(bus.ListInterfaces(InterfaceClass::Mouse)->size(), 1u);
    EXPECT_TRUE(bus.ListInterfaces(InterfaceClass::Keyboard)->empty());
    // A failed listing is an empty optional, which callers must tell apart from an empty list.
    bus.SetListingFails(true);
    EXPECT_FALSE(bus.ListInterfaces(InterfaceClass::Hid).has_value());
}

TEST(SimBus, StringsRespectTheByteLimitAndMissingStringsFail) {
    SimBus bus;
    bus.Attach(std::make_shared<EchoDevice>());
    auto paths = *bus.ListInterfaces(InterfaceClass::Hid);
    auto mouse = bus.Open(paths[0], OpenMode::Query);
    ASSERT_TRUE(mouse);
    char16_t buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    // The limit is in bytes, so 4 fits two char16_t units: "Mo" is written and the third unit
    // keeps its 'x', showing nothing lands past the limit.
    ASSERT_TRUE(mouse->GetProductString(buffer, 4));  // two units
    EXPECT_EQ(std::u16string(buffer, 3), u"Mox");
    auto vendor = bus.Open(paths[1], OpenMode::Query);
    // The vendor collection has no product string, so the call fails even with the whole 16-byte
    // buffer.
    EXPECT_FALSE(vendor->GetProductString(buffer, sizeof buffer));
}

TEST(SimBus, HandleFailsAfterDetachOrReEnumeration) {
    SimBus bus;
    auto device = std::make_shared<EchoDevice>();
    auto id = bus.Attach(device);
    // Index 1 is taken as the vendor collection, relying on the listing keeping the order
    // Interfaces returned.
    auto path = (*bus.ListInterfaces(InterfaceClass::Hid))[1];
    const uint8_t report[3] = {0, 0xC4, 0x08};
    uint8_t answer[3] = {};

    auto handle = bus.Open(path, OpenMode::Write);
    ASSERT_TRUE(handle->SetFeature(report, 3));
    ASSERT_TRUE(handle->GetFeature(answer, 3));
    // Only byte 1 is checked, which proves the echo came back through the same device.
    EXPECT_EQ(answer[1], 0xC4);

    device->epoch = 1;  // re-enumerated: the old handle is stale, a new open works
    EXPECT_FALSE(handle->SetFeature(report, 3));
    auto fresh = bus.Open(path, OpenMode::Write);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->SetFeature(report, 3));

    // While absent, both the open handle and new opens fail. Presence is restored before Detach so
    // that the failures after it come from the detach alone.
    device->present = false;
    EXPECT_FALSE(fresh->SetFeature(report, 3));
    EXPECT_FALSE(bus.Open(path, OpenMode::Write));
    device->present = true;

    bus.Detach(id);
    EXPECT_FALSE(fresh->SetFeature(report, 3));
    EXPECT_FALSE(bus.Open(path, OpenMode::Write));
    EXPECT_TRUE(bus.ListInterfaces(InterfaceClass::Hid)->empty());
}

// An interface without the access rights lists and answers queries, but refuses opens for reports
// as a permission problem; a path of nothing present is not found.
TEST(SimBus, TryOpenTellsPermissionFromAbsence) {
    // Locked overrides neither Present nor Epoch, so it is present and never stale.
    class Locked final : public SimDevice {
      public:
        std::vector<SimInterface> Interfaces() override {
            SimInterface ifc{u"\\\\?\\hid#vid_1234&pid_0002#1",
                             {0x1234, 2, 0x3300},
                             {0x01, 0x02},
                             u"Mouse",
                             u"Maker",
                             true,
                             false,
                             true};
            // permitted is read at each enumeration, so setting it true later takes effect on the
            // next TryOpen without reattaching.
            ifc.permitted = permitted.load();
            return {ifc};
        }
        bool SetFeature(std::size_t, const uint8_t*, std::size_t) override { return true; }
        bool GetFeature(std::size_t, uint8_t*, std::size_t) override { return true; }
        std::atomic<bool> permitted{false};
    };
    SimBus bus;
    auto device = std::make_shared<Locked>();
    bus.Attach(device);
    const std::u16string path = u"\\\\?\\hid#vid_1234&pid_0002#1";
    ASSERT_EQ(bus.ListInterfaces(InterfaceClass::Mouse)->size(), 1u);
    // Both modes that send reports are refused as PermissionDenied with no device, and Open gives
    // nullptr for them too.
    for (OpenMode mode : {OpenMode::Write, OpenMode::ReadWrite}) {
        OpenResult refused = bus.TryOpen(path, mode);
        EXPECT_EQ(refused.error, OpenError::PermissionDenied);
        EXPECT_EQ(refused.device, nullptr);
        EXPECT_EQ(bus.Open(path, mode), nullptr);
    }
    // Query still opens on the same locked interface.
    EXPECT_EQ(bus.TryOpen(path, OpenMode::Query).error, OpenError::None);
    // A path that no device lists is NotFound, not PermissionDenied.
    EXPECT_EQ(bus.TryOpen(u"\\\\?\\hid#vid_1234&pid_0003#1", OpenMode::Write).error,
              OpenError::NotFound);
    device->permitted = true;  // udev has applied the rule
    OpenResult granted = bus.TryOpen(path, OpenMode::Write);
    EXPECT_EQ(granted.error, OpenError::None);
    EXPECT_NE(granted.device, nullptr);
}

// A device whose interfaces change between enumerations, as a boot loader comes back.
class ShiftingDevice final : public SimDevice {
  public:
    // The interface is rebuilt from the current fields on each call, so changing path or mouse and
    // calling Reenumerated yields a different set.
    std::vector<SimInterface> Interfaces() override {
        SimInterface ifc;
        ifc.path = path;
        ifc.mouse = mouse;
        return {ifc};
    }
    bool Present() override { return present; }
    bool SetFeature(std::size_t, const uint8_t*, std::size_t) override { return false; }
    bool GetFeature(std::size_t, uint8_t*, std::size_t) override { return false; }
    std::u16string path = u"app";
    bool mouse = true;
    bool present = true;
};

using Events = std::vector<std::pair<DeviceChange, std::u16string>>;

// Drains the watch and keeps only the change and path, so whole sequences compare with ==. A
// second call sees only events queued since.
Events Take(DeviceWatch& watch) {
    Events events;
    for (auto& e : watch.Take()) events.emplace_back(e.change, e.path);
    return events;
}

// Reenumerated tells each class the removal of the old paths before the arrival of the new. The
// mouse watch hears only "app", since "boot" is not a mouse.
TEST(SimBusWatch, AttachDetachAndReEnumerationAreToldPerClass) {
    SimBus bus;
    auto hid = bus.Watch(InterfaceClass::Hid);
    auto mice = bus.Watch(InterfaceClass::Mouse);
    ASSERT_NE(hid, nullptr);
    ASSERT_NE(mice, nullptr);
    auto device = std::make_shared<ShiftingDevice>();
    SimBus::DeviceId id = bus.Attach(device);
    // The device comes back as a boot loader that is no mouse, under another path.
    device->path = u"boot";
    device->mouse = false;
    bus.Reenumerated(id);
    bus.Detach(id);
    EXPECT_EQ(Take(*hid), (Events{{DeviceChange::Arrival, u"app"},
                                  {DeviceChange::Removal, u"app"},
                                  {DeviceChange::Arrival, u"boot"},
                                  {DeviceChange::Removal, u"boot"}}));
    EXPECT_EQ(Take(*mice),
              (Events{{DeviceChange::Arrival, u"app"}, {DeviceChange::Removal, u"app"}}));
    EXPECT_TRUE(Take(*hid).empty());
}

// An absent device is not announced at Attach. Its arrival comes at the first Reenumerated that
// finds it present, and DetachAll then removes it.
TEST(SimBusWatch, AnAbsentDeviceIsAnnouncedWhenItComesBack) {
    SimBus bus;
    auto watch = bus.Watch(InterfaceClass::Hid);
    auto device = std::make_shared<ShiftingDevice>();
    device->present = false;
    SimBus::DeviceId id = bus.Attach(device);
    EXPECT_TRUE(Take(*watch).empty());
    device->present = true;
    bus.Reenumerated(id);
    bus.DetachAll();
    EXPECT_EQ(Take(*watch),
              (Events{{DeviceChange::Arrival, u"app"}, {DeviceChange::Removal, u"app"}}));
}

// A monitor whose socket closed: the loop is woken and stays woken, the watch hands over what it
// held and then hears nothing; a watch started afterwards works.
TEST(SimBusWatch, EndedWatchesWakeTheLoopHandOverWhatTheyHeldAndHearNothingMore) {
    SimBus bus;
    auto watch = bus.Watch(InterfaceClass::Hid);
    auto device = std::make_shared<ShiftingDevice>();
    SimBus::DeviceId id = bus.Attach(device);
    EXPECT_FALSE(watch->Ended());
    // Ending first means the removal from Detach is never queued, so only the earlier arrival is
    // handed over.
    bus.EndWatches();
    bus.Detach(id);
    EXPECT_TRUE(watch->Ended());
    pollfd ready{watch->Descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 0), 1);
    EXPECT_EQ(Take(*watch), (Events{{DeviceChange::Arrival, u"app"}}));
    EXPECT_EQ(::poll(&ready, 1, 0), 1);  // still readable, as a closed socket is
    EXPECT_TRUE(Take(*watch).empty());
    // Ended watches no longer count as live.
    EXPECT_EQ(bus.LiveWatches(), 0);

    // EndWatches does not block later watches; attaching the same device again is heard as a fresh
    // arrival.
    auto next = bus.Watch(InterfaceClass::Hid);
    bus.Attach(device);
    EXPECT_FALSE(next->Ended());
    EXPECT_EQ(Take(*next), (Events{{DeviceChange::Arrival, u"app"}}));
}

TEST(SimBusWatch, AnEndedWatchIsForgottenAndARefusedOneIsNone) {
    SimBus bus;
    auto watch = bus.Watch(InterfaceClass::Hid);
    EXPECT_EQ(bus.LiveWatches(), 1);
    // Dropping the last reference unregisters the watch, so the Attach below reaches no one.
    watch.reset();
    EXPECT_EQ(bus.LiveWatches(), 0);
    bus.Attach(std::make_shared<ShiftingDevice>());  // told to nobody
    bus.SetWatchFails(true);
    // A refused watch is nullptr, not an already-ended watch.
    EXPECT_EQ(bus.Watch(InterfaceClass::Hid), nullptr);
}

}  // namespace
}  // namespace platform
