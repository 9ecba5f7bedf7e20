// The hidraw bus's watches: udev's node events (fed here by a queue in place of the monitor)
// become arrivals and removals of the node's interface paths, read from a sysfs fixture tree.
#include "platform/hidraw/node_events.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/hidraw_bus.h"
#include "tests/support/hid_descriptors.h"
#include "tests/support/sysfs_tree.h"

namespace {

namespace fs = std::filesystem;
using hidraw_test::SysfsTree;
using hidraw_test::UsbUevent;
using platform::DeviceChange;
using platform::InterfaceClass;
using platform::hidraw::NodeEvent;

const std::u16string kPlainMouse = u"\\\\?\\hid#vid_046d&pid_c077#2&1-2&0000";
const std::u16string kHidClass = u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kMouseClass = u"#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";

// Events that a test puts in, in place of the udev monitor.
struct EventQueue {
    std::deque<NodeEvent> events;
    bool ended = false;
};

class QueueSource final : public platform::hidraw::NodeEventSource {
  public:
    explicit QueueSource(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
    int Descriptor() const override { return 42; }
    std::optional<NodeEvent> Next() override {
        if (queue_->events.empty())
            return std::nullopt;
        NodeEvent event = queue_->events.front();
        queue_->events.pop_front();
        return event;
    }
    bool Ended() const override { return queue_->ended; }

  private:
    std::shared_ptr<EventQueue> queue_;
};

using Events = std::vector<std::pair<DeviceChange, std::u16string>>;

class NodeEventsTest : public testing::Test {
  protected:
    std::shared_ptr<platform::HidBus> MakeBus() {
        platform::HidrawOptions options;
        options.sysRoot = tree_.Sys().string();
        options.devRoot = tree_.Dev().string();
        options.openNode = [](const std::string&, int) { return -1; };
        // Each watch has a monitor of its own, as udev gives every monitor every event.
        options.eventSource = [this] {
            queues_.push_back(std::make_shared<EventQueue>());
            return std::make_unique<QueueSource>(queues_.back());
        };
        return platform::MakeHidrawBus(options);
    }

    fs::path AddPlainMouse(int node) {
        fs::path usb =
            tree_.AddUsbDevice({"1-2", 0x046D, 0xC077, 0x7200, 1, "USB Optical Mouse", "Logitech"});
        return tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:046D:C077.0001", node,
                                hidraw_test::kBootMouse,
                                UsbUevent(0x046D, 0xC077, "Logitech USB Optical Mouse"));
    }

    // A second mouse, on USB port 3.
    fs::path AddOtherMouse(int node) {
        fs::path usb = tree_.AddUsbDevice({"1-3", 0x1A2C, 0x0042, 0x0100, 1, "Mouse", "Other"});
        return tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:1A2C:0042.0002", node,
                                hidraw_test::kBootMouse, UsbUevent(0x1A2C, 0x0042, "Other Mouse"));
    }

    static Events Take(platform::DeviceWatch& watch) {
        Events events;
        for (auto& e : watch.Take()) events.emplace_back(e.change, e.path);
        return events;
    }

    void Announce(const std::string& action, const std::string& sysname) {
        for (auto& queue : queues_) queue->events.push_back({action, sysname});
    }

    SysfsTree tree_;
    std::vector<std::shared_ptr<EventQueue>> queues_;
};

TEST_F(NodeEventsTest, AnAddedNodeArrivesWithThePathsOfItsClass) {
    auto bus = MakeBus();
    auto hid = bus->Watch(InterfaceClass::Hid);
    auto mice = bus->Watch(InterfaceClass::Mouse);
    auto keyboards = bus->Watch(InterfaceClass::Keyboard);
    ASSERT_NE(hid, nullptr);
    EXPECT_EQ(hid->Descriptor(), 42);
    AddPlainMouse(3);
    Announce("add", "hidraw3");
    Announce("add", "hidraw3");  // told twice: arrived once
    EXPECT_EQ(Take(*hid), (Events{{DeviceChange::Arrival, kPlainMouse + kHidClass}}));
    EXPECT_EQ(Take(*mice), (Events{{DeviceChange::Arrival, kPlainMouse + kMouseClass}}));
    EXPECT_TRUE(Take(*keyboards).empty());
}

TEST_F(NodeEventsTest, ARemovedNodeIsNamedByThePathsItHadThoughSysfsNoLongerKnowsIt) {
    fs::path hidDevice = AddPlainMouse(0);
    auto bus = MakeBus();
    auto watch = bus->Watch(InterfaceClass::Hid);  // knows hidraw0 from the start
    tree_.RemoveHidNode(hidDevice, 0);
    Announce("remove", "hidraw0");
    Announce("remove", "hidraw0");  // told twice: the paths are gone
    Announce("remove", "hidraw9");  // never known
    EXPECT_EQ(Take(*watch), (Events{{DeviceChange::Removal, kPlainMouse + kHidClass}}));
}

TEST_F(NodeEventsTest, OtherActionsAndNamesAreNoChange) {
    AddPlainMouse(0);
    auto bus = MakeBus();
    auto watch = bus->Watch(InterfaceClass::Hid);
    queues_[0]->events = {
        {"change", "hidraw0"}, {"bind", "hidraw0"}, {"add", "hiddev0"}, {"add", ""}, {"", ""},
        {"add", "hidraw-1"}};
    EXPECT_TRUE(Take(*watch).empty());
    EXPECT_TRUE(queues_[0]->events.empty());
}

// The queue dropped events meanwhile: the watch compares what it knew with the nodes present and
// tells the difference, so that no removal goes unheard (the protocol object counts on it).
TEST_F(NodeEventsTest, AfterLostEventsTheWatchTellsWhatChangedMeanwhile) {
    AddPlainMouse(0);  // stays: nothing is told of it
    const fs::path leaving = AddOtherMouse(1);
    auto bus = MakeBus();
    auto watch = bus->Watch(InterfaceClass::Hid);
    const std::u16string leavingPath = u"\\\\?\\hid#vid_1a2c&pid_0042#3&1-3&0000" + kHidClass;
    tree_.RemoveHidNode(leaving, 1);
    // A device like the first one on another port took node 2.
    fs::path usb = tree_.AddUsbDevice({"1-4", 0x046D, 0xC077, 0x7200, 1, "Mouse", "Logitech"});
    tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:046D:C077.0003", 2,
                     hidraw_test::kBootMouse, UsbUevent(0x046D, 0xC077, "Logitech Mouse"));
    const std::u16string arrivedPath = u"\\\\?\\hid#vid_046d&pid_c077#4&1-4&0000" + kHidClass;
    queues_[0]->events.push_back({"", "", true});
    EXPECT_EQ(Take(*watch),
              (Events{{DeviceChange::Removal, leavingPath}, {DeviceChange::Arrival, arrivedPath}}));
    // What it learnt holds: the node that left is not told again.
    Announce("remove", "hidraw1");
    EXPECT_TRUE(Take(*watch).empty());
}

TEST_F(NodeEventsTest, TheWatchHasEndedWhenItsSourceHas) {
    auto bus = MakeBus();
    auto watch = bus->Watch(InterfaceClass::Hid);
    EXPECT_FALSE(watch->Ended());
    AddPlainMouse(3);
    Announce("add", "hidraw3");
    queues_[0]->ended = true;
    EXPECT_EQ(Take(*watch), (Events{{DeviceChange::Arrival, kPlainMouse + kHidClass}}));
    EXPECT_TRUE(watch->Ended());
}

TEST(NodeEvents, TheSourceIsTheChosenOneOrUdevOnlyWhereItRunsOnTheSystemsOwnNodes) {
    using platform::hidraw::NodeEventSourceKind;
    using platform::hidraw::NodeEventSourceKindOf;
    EXPECT_EQ(NodeEventSourceKindOf("udev"), NodeEventSourceKind::Udev);
    EXPECT_EQ(NodeEventSourceKindOf("inotify"), NodeEventSourceKind::Inotify);
    EXPECT_EQ(NodeEventSourceKindOf("none"), NodeEventSourceKind::None);
    for (const char* other : {"", "UDEV", "poll", "udev ", "inotify\n"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(NodeEventSourceKindOf(other), std::nullopt);
    }
    struct Case {
        bool systemRoots;
        bool udevRuns;
        NodeEventSourceKind kind;
    };
    const Case cases[] = {
        {true, true, NodeEventSourceKind::Udev},
        // No udev daemon (a container, a minimal system): its monitor would never speak.
        {true, false, NodeEventSourceKind::Inotify},
        // A fixture tree: udev tells of the system's nodes, not of the tree's.
        {false, true, NodeEventSourceKind::Inotify},
        {false, false, NodeEventSourceKind::Inotify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.systemRoots << c.udevRuns);
        EXPECT_EQ(platform::hidraw::AutomaticNodeEventSource(c.systemRoots, c.udevRuns), c.kind);
    }
}

TEST(NodeEvents, ParseNodeEventKnowsAddAndRemoveOfHidrawNodesOnly) {
    struct Case {
        const char* action;
        const char* sysname;
        bool change;
        DeviceChange kind;
        uint32_t number;
    };
    const Case cases[] = {
        {"add", "hidraw0", true, DeviceChange::Arrival, 0},
        {"remove", "hidraw12", true, DeviceChange::Removal, 12},
        {"add", "hidraw", false, {}, 0},
        {"add", "hidraw1x", false, {}, 0},
        {"add", "hidraw+1", false, {}, 0},
        {"add", "hidraw06", false, {}, 0},
        {"add", "hidraw00", false, {}, 0},
        {"remove", "hidraw60", true, DeviceChange::Removal, 60},
        {"add", "hidraw4294967296", false, {}, 0},
        {"add", "hidraw1234567890", false, {}, 0},
        {"ADD", "hidraw1", false, {}, 0},
        {"change", "hidraw1", false, {}, 0},
        {"add", "HIDRAW1", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.sysname);
        auto parsed = platform::hidraw::ParseNodeEvent(c.action, c.sysname);
        ASSERT_EQ(parsed.has_value(), c.change);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->change, c.kind);
        EXPECT_EQ(parsed->number, c.number);
    }
}

TEST_F(NodeEventsTest, ABusWithoutAnEventSourceCannotWatch) {
    platform::HidrawOptions options;
    options.sysRoot = tree_.Sys().string();
    options.devRoot = tree_.Dev().string();
    EXPECT_EQ(platform::MakeHidrawBus(options)->Watch(InterfaceClass::Hid), nullptr);
    options.eventSource = [] { return std::unique_ptr<platform::hidraw::NodeEventSource>(); };
    EXPECT_EQ(platform::MakeHidrawBus(options)->Watch(InterfaceClass::Hid), nullptr);
}

// An input read with a wait of its own, through a packet socket standing in for the node.
TEST_F(NodeEventsTest, AnInputReadWaitsNoLongerThanItIsTold) {
    AddPlainMouse(0);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
    platform::HidrawOptions options;
    options.sysRoot = tree_.Sys().string();
    options.devRoot = tree_.Dev().string();
    options.openNode = [&](const std::string&, int) { return ::dup(sockets[0]); };
    auto device = platform::MakeHidrawBus(options)->Open(kPlainMouse + kHidClass,
                                                         platform::OpenMode::ReadWrite);
    ASSERT_NE(device, nullptr);
    uint8_t buffer[8] = {};
    std::size_t got = 99;
    EXPECT_FALSE(device->ReadInputWithin(buffer, sizeof buffer, got, 0));
    EXPECT_EQ(got, 0u);
    const uint8_t report[] = {0x01, 0x02, 0x03};
    ASSERT_EQ(::send(sockets[1], report, sizeof report, 0), 3);
    EXPECT_TRUE(device->ReadInputWithin(buffer, sizeof buffer, got, 0));
    EXPECT_EQ(got, 4u);  // with the report id byte of a node without report ids
    // A negative wait waits until the report is there.
    ASSERT_EQ(::send(sockets[1], report, sizeof report, 0), 3);
    EXPECT_TRUE(device->ReadInputWithin(buffer, sizeof buffer, got, -1));
    // The node goes away: a waiting read ends.
    ::close(sockets[1]);
    EXPECT_FALSE(device->ReadInputWithin(buffer, sizeof buffer, got, -1));
    ::close(sockets[0]);
}

}  // namespace
