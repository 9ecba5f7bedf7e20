// The device folder as the source of node events where no udev daemon runs: the records of an
// inotify read taken apart, and a real inotify watch of a fixture tree's folder.
#include "platform/hidraw/inotify_nodes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hidraw_bus.h"
#include "tests/support/hid_descriptors.h"
#include "tests/support/sysfs_tree.h"

namespace {

namespace fs = std::filesystem;
using platform::DeviceChange;
using platform::InterfaceClass;
using platform::hidraw::InotifyBatch;
using platform::hidraw::ParseInotifyRecords;
using Bytes = std::vector<uint8_t>;

// One record as the kernel writes it: the header, then the name padded with zeros to `len`.
void AppendRecord(Bytes& bytes, uint32_t mask, const std::string& name, uint32_t len = 0) {
    // With no length given, a non-empty name gets one rounded up past its size to a multiple of
    // 16, so at least one zero follows it: "hidraw3" (7 bytes) gives 16, and a 16-byte name gives
    // 32. An empty name keeps 0, like the records that name no file.
    if (len == 0 && !name.empty())
        len = static_cast<uint32_t>((name.size() / 16 + 1) * 16);
    inotify_event header{};
    header.wd = 1;
    header.mask = mask;
    header.len = len;
    // The header goes in as its in-memory bytes, so the records have the host's own layout of
    // inotify_event.
    const auto* raw = reinterpret_cast<const uint8_t*>(&header);
    bytes.insert(bytes.end(), raw, raw + sizeof header);
    Bytes padded(len, 0);
    // A len shorter than the name cuts it, and a longer one leaves zero padding after it.
    std::memcpy(padded.data(), name.data(), std::min<std::size_t>(name.size(), len));
    bytes.insert(bytes.end(), padded.begin(), padded.end());
}

// Each event becomes "action sysname", so a whole batch compares with one vector equality.
std::vector<std::string> Described(const InotifyBatch& batch) {
    std::vector<std::string> lines;
    for (const auto& event : batch.events) lines.push_back(event.action + " " + event.sysname);
    return lines;
}

TEST(InotifyRecords, NamesCreatedOrMovedInArriveAndDeletedOrMovedAwayLeave) {
    struct Case {
        const char* name;
        uint32_t mask;
        std::vector<std::string> events;
    };
    // Only a name made or moved into the folder, or deleted or moved out of it, gives an event. A
    // directory and an attribute change give none, and no single record here sets lost or
    // folderGone.
    const Case cases[] = {
        {"created", IN_CREATE, {"add hidraw3"}},
        {"moved in", IN_MOVED_TO, {"add hidraw3"}},
        {"deleted", IN_DELETE, {"remove hidraw3"}},
        {"moved away", IN_MOVED_FROM, {"remove hidraw3"}},
        {"a folder", IN_CREATE | IN_ISDIR, {}},
        {"attributes changed", IN_ATTRIB, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        AppendRecord(bytes, c.mask, "hidraw3");
        const InotifyBatch batch = ParseInotifyRecords(bytes);
        EXPECT_EQ(Described(batch), c.events);
        EXPECT_FALSE(batch.lost);
        EXPECT_FALSE(batch.folderGone);
    }
}

TEST(InotifyRecords, SeveralRecordsInOrderAndTheEndOfTheWatchOrALostQueue) {
    Bytes bytes;
    AppendRecord(bytes, IN_CREATE, "hidraw0");
    AppendRecord(bytes, IN_CREATE, "tty5");  // other names pass: the watch keeps hidraw nodes
    // An overflow in mid-read sets lost, yet the records after it are still taken in order.
    AppendRecord(bytes, IN_Q_OVERFLOW, "");
    AppendRecord(bytes, IN_DELETE, "hidraw0");
    // Neither nameless record adds an event, and together they set folderGone.
    AppendRecord(bytes, IN_DELETE_SELF, "");
    AppendRecord(bytes, IN_IGNORED, "");
    const InotifyBatch batch = ParseInotifyRecords(bytes);
    EXPECT_EQ(Described(batch),
              (std::vector<std::string>{"add hidraw0", "add tty5", "remove hidraw0"}));
    EXPECT_TRUE(batch.lost);
    EXPECT_TRUE(batch.folderGone);
    // Each of these alone is enough to mark the folder gone.
    for (uint32_t gone : {IN_MOVE_SELF, IN_UNMOUNT, IN_IGNORED}) {
        Bytes one;
        AppendRecord(one, gone, "");
        EXPECT_TRUE(ParseInotifyRecords(one).folderGone) << gone;
    }
}

TEST(InotifyRecords, LengthsThatRunPastTheBytesEndTheBatchAndNamesEndAtTheirFirstZero) {
    Bytes whole;
    AppendRecord(whole, IN_CREATE, "hidraw1");
    AppendRecord(whole, IN_CREATE, "hidraw2");
    // Cut anywhere inside the second record: only the first is taken.
    const std::size_t first = whole.size() / 2;
    // Both records are the same size (a header plus 16 name bytes), so `first` is where the second
    // one begins. Every size from there to one byte short of the whole leaves the second record
    // incomplete.
    for (std::size_t size = first; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Described(ParseInotifyRecords(cut)), (std::vector<std::string>{"add hidraw1"}));
    }
    Bytes claimsMore;
    AppendRecord(claimsMore, IN_CREATE, "hidraw1", 16);
    // Overwriting the first byte of len makes the record claim more name bytes than the 16 that
    // follow, and the batch then holds no event.
    claimsMore[offsetof(inotify_event, len)] = 0xFF;  // a length beyond the bytes
    EXPECT_TRUE(ParseInotifyRecords(claimsMore).events.empty());
    // A name that fills its length without a zero is taken whole; an empty one is no node.
    Bytes unterminated;
    // The 8-byte name fills len exactly, with no zero after it.
    AppendRecord(unterminated, IN_CREATE, "hidraw12", 8);
    AppendRecord(unterminated, IN_CREATE, "", 16);
    EXPECT_EQ(Described(ParseInotifyRecords(unterminated)),
              (std::vector<std::string>{"add hidraw12"}));
    EXPECT_TRUE(ParseInotifyRecords({}).events.empty());
}

// A zero timeout makes poll report only data already waiting, so the check never blocks the test.
bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

// A real inotify watch of a fixture tree's device folder, behind the hidraw bus's watch.
class InotifyWatch : public testing::Test {
  protected:
    // The bus reads the fixture's sys and dev roots, and each watch gets a real inotify source on
    // the fixture's dev folder, so file changes in the tree drive its events.
    std::shared_ptr<platform::HidBus> MakeBus() {
        platform::HidrawOptions options;
        options.sysRoot = tree_.Sys().string();
        options.devRoot = tree_.Dev().string();
        options.eventSource = [this] {
            return platform::hidraw::MakeInotifyNodeEventSource(tree_.Dev());
        };
        return platform::MakeHidrawBus(options);
    }

    // Builds a USB mouse on port 1-2 with one boot-mouse HID node numbered `node`, and returns the
    // HID device folder that RemoveHidNode needs later.
    fs::path AddMouse(int node) {
        fs::path usb = tree_.AddUsbDevice({"1-2", 0x046D, 0xC077, 0x7200, 1, "Mouse", "Logitech"});
        return tree_.AddHidNode(tree_.AddUsbInterface(usb, 0), "0003:046D:C077.0001", node,
                                hidraw_test::kBootMouse,
                                hidraw_test::UsbUevent(0x046D, 0xC077, "Logitech Mouse"));
    }

    hidraw_test::SysfsTree tree_;
};

TEST_F(InotifyWatch, ANodeMadeOrRemovedInTheFolderWakesTheWatchAndOtherFilesTellNothing) {
    auto bus = MakeBus();
    auto watch = bus->Watch(InterfaceClass::Hid);
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(Readable(watch->Descriptor()));

    const fs::path hid = AddMouse(4);
    // Adding the node writes to the dev folder, which wakes the descriptor before any Take.
    ASSERT_TRUE(Readable(watch->Descriptor()));
    // The expected path carries the vendor and product ids and the port given in AddMouse,
    // followed by the HID class suffix.
    const std::u16string path =
        u"\\\\?\\hid#vid_046d&pid_c077#2&1-2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    auto events = watch->Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, DeviceChange::Arrival);
    EXPECT_EQ(events[0].path, path);
    // Take drained the queued inotify records, so the descriptor is quiet again.
    EXPECT_FALSE(Readable(watch->Descriptor()));

    // A file that is not a hidraw node still wakes the descriptor, but Take turns it into no
    // event.
    tree_.Write(tree_.Dev() / "tty7", "");
    EXPECT_TRUE(Readable(watch->Descriptor()));
    EXPECT_TRUE(watch->Take().empty());

    // The removal is told with the same path as the arrival.
    tree_.RemoveHidNode(hid, 4);
    events = watch->Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, DeviceChange::Removal);
    EXPECT_EQ(events[0].path, path);
    // Losing one node is not losing the folder, so the watch stays open.
    EXPECT_FALSE(watch->Ended());
}

TEST_F(InotifyWatch, TheWatchEndsWhenTheFolderGoesAway) {
    auto bus = MakeBus();
    auto watch = bus->Watch(InterfaceClass::Hid);
    ASSERT_NE(watch, nullptr);
    // Deleting the watched folder itself wakes the descriptor, gives no device events and ends the
    // watch.
    fs::remove_all(tree_.Dev());
    EXPECT_TRUE(Readable(watch->Descriptor()));
    EXPECT_TRUE(watch->Take().empty());
    EXPECT_TRUE(watch->Ended());
}

TEST(InotifySource, AFolderThatIsNotThereGivesNoSource) {
    // A folder that is not there yields null instead of a source.
    EXPECT_EQ(platform::hidraw::MakeInotifyNodeEventSource("/nonexistent/ostrel-dev"), nullptr);
}

}  // namespace
