// The members that programs using libostrelhid call beyond the table: device I/O by handle and by
// index, port numbers, the message hook, device-change notification, the table listing, the
// partner product's device descriptions and the vendor family check, on a simulated bus.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel/hid_client.h"
#include "platform/hid_bus.h"
#include "platform/simbus.h"
#include "tests/hid/client_calls.h"

namespace {

namespace fs = std::filesystem;
using platform::SimBus;
using platform::SimDevice;
using platform::SimInterface;

// Class suffix that PathOf appends after the instance. The listing and stderr tests compare whole
// paths, so their expected text holds it character for character.
const std::u16string kHidClass = u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A path as the hidraw bus spells it: the port digit follows the second '#'.
std::u16string PathOf(const std::u16string& ids, const std::u16string& instance) {
    // For example, PathOf(u"vid_1a2b&pid_00c3", u"7&1-7&0000") gives
    // \\?\hid#vid_1a2b&pid_00c3#7&1-7&0000 followed by the class suffix. The character after the
    // second '#' is '7', which is why kFirst later reports port 7 and kSecond port 2.
    return u"\\\\?\\hid#" + ids + u"#" + instance + kHidClass;
}

// Every interface built here gets the same capability pair and the product and manufacturer
// strings that the handle and listing tests expect. With mouse left true, a table restricted to
// the mouse class also finds it; passing false leaves it only in the table of every HID interface.
SimInterface Interface(std::u16string path, uint16_t vid, uint16_t pid, uint16_t version,
                       bool mouse = true) {
    SimInterface ifc;
    ifc.path = std::move(path);
    ifc.attributes = {vid, pid, version};
    ifc.caps = {0x01, 0x02};
    ifc.product = u"Gaming Mouse";
    ifc.manufacturer = u"Maker";
    ifc.mouse = mouse;
    return ifc;
}

// Records the feature reports it takes, answers feature requests with its own report and hands
// out queued input reports; refuses every report when told.
class ReportDevice : public SimDevice {
  public:
    // The interfaces are fixed at construction; Interfaces() hands back a copy of them on every
    // call.
    explicit ReportDevice(std::vector<SimInterface> interfaces)
        : interfaces_(std::move(interfaces)) {}

    std::vector<SimInterface> Interfaces() override { return interfaces_; }
    // The interface index is ignored, so all interfaces of one device share this record. A refused
    // report is not stored, which lets tests count taken to see which calls really reached the
    // device.
    bool SetFeature(std::size_t, const uint8_t* data, std::size_t length) override {
        std::lock_guard lock(mutex_);
        if (refuses)
            return false;
        taken.emplace_back(data, data + length);
        return true;
    }
    // Copies only answer.size() bytes and leaves the rest of the buffer alone. A buffer shorter
    // than the answer fails: with the default 4-byte answer, a 2-byte buffer gets false and a
    // 4-byte one gets 05 11 22 33.
    bool GetFeature(std::size_t, uint8_t* data, std::size_t length) override {
        std::lock_guard lock(mutex_);
        if (refuses || length < answer.size())
            return false;
        std::copy(answer.begin(), answer.end(), data);
        return true;
    }
    // Hands out one queued report per call, cut to capacity, and then drops it, so any remainder
    // of a long report is lost. The library reads at most kInputReportBytes, so the 300-byte
    // report yields 256 bytes and the other 44 vanish. This member ignores refuses.
    bool ReadInput(std::size_t, uint8_t* data, std::size_t capacity, std::size_t& got) override {
        std::lock_guard lock(mutex_);
        if (inputs.empty())
            return false;
        const std::vector<uint8_t>& report = inputs.front();
        got = std::min(capacity, report.size());
        std::copy_n(report.begin(), got, data);
        inputs.pop_front();
        return true;
    }

    // These fields are public so tests can switch refusal, change the answer, queue inputs and
    // inspect taken reports directly through the shared pointer returned by Attach.
    bool refuses = false;
    // Starts with 0x05, the same first byte the tests put in the reports they send.
    std::vector<uint8_t> answer = {0x05, 0x11, 0x22, 0x33};
    // Each accepted feature report, in the order it arrived.
    std::vector<std::vector<uint8_t>> taken;
    // First in, first out: ReadInput always takes the front.
    std::deque<std::vector<uint8_t>> inputs;

  private:
    // Every override holds this lock while it touches the public fields.
    std::mutex mutex_;
    std::vector<SimInterface> interfaces_;
};

// What the message hook was given.
struct Messages {
    // One entry per message, in the order the hook was called.
    std::vector<std::pair<std::u16string, std::u16string>> shown;  // text, caption
    // Matches the library's hook signature; context is the Messages object given to
    // SetMessageHook. Both strings are copied into the vector, so the library's pointers need not
    // outlive the call.
    static void Hook(void* context, const char16_t* text, const char16_t* caption) {
        static_cast<Messages*>(context)->shown.emplace_back(text, caption);
    }
};

// Each test gets a fresh simulated bus and a fresh message record, installed as process-wide
// settings.
class HidLibraryTest : public testing::Test {
  protected:
    // The bus is installed before any CHidClient is made, because a table reads the bus when it is
    // constructed and when it lists devices.
    void SetUp() override {
        bus_ = std::make_shared<SimBus>();
        platform::InstallHidBus(bus_);
        CHidClient::SetMessageHook(&Messages::Hook, &messages_);
    }
    // Undoes every process-wide setting: the hook, the description root and the bus. Without this,
    // a later test would see a bus, root or hook that no longer belongs to it.
    void TearDown() override {
        CHidClient::SetMessageHook(nullptr, nullptr);
        platform::SetDescriptionRoot(std::nullopt);
        platform::InstallHidBus(nullptr);
    }

    // The bus and the returned pointer share ownership, so a test can queue inputs or set refuses
    // after attaching. id is filled only when asked for; it is needed for Detach and Reenumerated.
    std::shared_ptr<ReportDevice> Attach(std::vector<SimInterface> interfaces,
                                         SimBus::DeviceId* id = nullptr) {
        auto device = std::make_shared<ReportDevice>(std::move(interfaces));
        SimBus::DeviceId got = bus_->Attach(device);
        if (id != nullptr)
            *id = got;
        return device;
    }

    std::shared_ptr<SimBus> bus_;
    Messages messages_;
};

// The port digit here is 7.
const std::u16string kFirst = PathOf(u"vid_1a2b&pid_00c3", u"7&1-7&0000");
// The port digit here is 2, and the product id differs from kFirst, so the two stay apart in
// listings.
const std::u16string kSecond = PathOf(u"vid_1a2b&pid_00c4", u"2&1-2&0000");

// ---- Handles ----

TEST_F(HidLibraryTest, LoadDllTakesOnlyTheReferencesThatAreMissing) {
    // Removes the bus so that construction and the first LoadDll both find nothing.
    platform::InstallHidBus(nullptr);
    auto table = std::make_unique<CHidClient>();
    // Read as 0 because the table was built while no bus was installed.
    EXPECT_EQ(table->LibrariesReady, 0);
    EXPECT_EQ(table->LoadDll(), 0);  // still no bus
    platform::InstallHidBus(bus_);
    EXPECT_EQ(table->LoadDll(), 1);
    EXPECT_EQ(table->LibrariesReady, 0);  // fixed at construction
    // The references taken by the successful load. A second LoadDll must keep the same pointers,
    // since it only takes what is still missing.
    auto* hid = table->HidLibrary;
    auto* setup = table->SetupLibrary;
    EXPECT_EQ(table->LoadDll(), 1);
    EXPECT_EQ(table->HidLibrary, hid);
    EXPECT_EQ(table->SetupLibrary, setup);
}

// Read waits for a report; ReadTimeout with 0 returns at once when nothing is queued.
TEST_F(HidLibraryTest, ReadByHandleDeliversOneInputReportOfAtMost256Bytes) {
    auto device = Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    device->inputs.push_back({0x01, 0x02, 0x03});
    device->inputs.push_back(std::vector<uint8_t>(300, 0xAB));
    auto table = std::make_unique<CHidClient>();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    // An index equal to the device count is past the end, so no handle is given.
    EXPECT_EQ(table->Open(table->GetRecognizedDevices()), CHidClient::kInvalidHandle);
    CHidClient::DeviceHandle handle = table->Open(0);
    ASSERT_NE(handle, CHidClient::kInvalidHandle);
    // The buffer is 8 bytes longer than one report, so a write beyond kInputReportBytes would show
    // in buffer[256].
    uint8_t buffer[CHidClient::kInputReportBytes + 8] = {};
    EXPECT_EQ(table->Read(handle, buffer), 3u);
    EXPECT_EQ(buffer[2], 0x03);
    // The 300-byte report is cut to exactly kInputReportBytes.
    EXPECT_EQ(table->ReadTimeout(handle, buffer, 10), CHidClient::kInputReportBytes);
    EXPECT_EQ(buffer[CHidClient::kInputReportBytes], 0x00);  // nothing beyond 256 bytes
    EXPECT_EQ(table->ReadTimeout(handle, buffer, 0), 0u);    // nothing waits any more
    // Both the invalid handle and closing it are plain failures returning zero.
    EXPECT_EQ(table->Read(CHidClient::kInvalidHandle, buffer), 0u);
    EXPECT_EQ(table->Close(handle), 1);
    EXPECT_EQ(table->Close(CHidClient::kInvalidHandle), 0);
}

// A handle that is closed, was never given or is made up gives the failing result of every member
// that takes one, and never reaches the device of another handle.
TEST_F(HidLibraryTest, AClosedOrUnknownHandleFailsAndTouchesNoDevice) {
    // The attached device has one queued report; every failing call below must leave it queued for
    // the open handle.
    auto device = Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    auto table = std::make_unique<CHidClient>();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    const CHidClient::DeviceHandle closed = table->Open(0);
    ASSERT_NE(closed, CHidClient::kInvalidHandle);
    // Closing and then opening the same interface again must give a handle that differs from the
    // closed one.
    ASSERT_EQ(table->Close(closed), 1);
    // The interface opened again, most likely where the closed one was.
    const CHidClient::DeviceHandle open = table->Open(0);
    ASSERT_NE(open, CHidClient::kInvalidHandle);
    EXPECT_NE(open, closed);
    device->inputs.push_back({0x01, 0x02, 0x03});

    struct Case {
        const char* name;
        CHidClient::DeviceHandle handle;
    };
    // The "never given" case flips bit 20 of the live handle, and the next case is the live handle
    // plus one. Both are near-misses of a real handle that must still fail.
    const Case cases[] = {
        {"closed before", closed},
        {"no handle", CHidClient::kInvalidHandle},
        {"zero", 0},
        {"never given", open ^ (CHidClient::DeviceHandle{1} << 20)},
        {"one past the open one", open + 1},
        {"made up", 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buffer[CHidClient::kInputReportBytes] = {};
        EXPECT_EQ(table->Close(c.handle), 0);
        EXPECT_EQ(table->Read(c.handle, buffer), 0u);
        EXPECT_EQ(table->ReadTimeout(c.handle, buffer, 0), 0u);
        // An unknown handle gives a single space, never a null pointer, so building a u16string
        // from it is well-defined.
        EXPECT_EQ(std::u16string(table->Id2ProductString(c.handle)), u" ");
        EXPECT_EQ(std::u16string(table->Id2ManufactureString(c.handle)), u" ");
    }
    // The open handle was not closed by any of them and still reads its own device's report.
    uint8_t buffer[CHidClient::kInputReportBytes] = {};
    // The report is still 3 bytes long, so none of the failing calls took it from the queue.
    EXPECT_EQ(table->ReadTimeout(open, buffer, 0), 3u);
    EXPECT_EQ(std::u16string(table->Id2ProductString(open)), u"Gaming Mouse");
    EXPECT_EQ(table->Close(open), 1);
    // A second close of the same handle fails.
    EXPECT_EQ(table->Close(open), 0);
}

// Handles belong to the process: another table's object closes them, once.
TEST_F(HidLibraryTest, AHandleClosesThroughAnyTableOnce) {
    // A single interface, so both tables would list the same device at index 0.
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    auto first = std::make_unique<CHidClient>();
    auto second = std::make_unique<CHidClient>();
    ASSERT_EQ(first->CreateDeviceTable(0, 0, false), 1);
    const CHidClient::DeviceHandle handle = first->Open(0);
    ASSERT_NE(handle, CHidClient::kInvalidHandle);
    // The second table never opened anything, yet it closes the handle; afterwards the first
    // table's own close fails.
    EXPECT_EQ(second->Close(handle), 1);
    EXPECT_EQ(first->Close(handle), 0);
}

// ---- Transfers by index ----

TEST_F(HidLibraryTest, WriteOnAnEmptyTableBuildsTheTableOfEveryHidInterfaceFirst) {
    // Not a mouse: only the table of every HID interface holds it.
    auto device = Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300, false)});
    // This table has not been built. Write builds it from every HID interface before sending.
    auto table = std::make_unique<CHidClient>();
    uint8_t report[] = {0x05, 0xC4, 0x08};
    EXPECT_EQ(table->Write(0, report, sizeof report), 1);
    EXPECT_EQ(table->GetRecognizedDevices(), 1);
    // After the implicit build, the table reports the class of every HID interface.
    EXPECT_EQ(table->InterfaceClass, kHidInterfaceClass);
    // Exactly one report reached the device, byte for byte as it was sent.
    ASSERT_EQ(device->taken.size(), 1u);
    EXPECT_EQ(device->taken[0], std::vector<uint8_t>(report, report + 3));
}

// With nothing attached, each transfer finds an empty table, lists the bus again and fails.
TEST_F(HidLibraryTest, AnEmptyBusLeavesTheTransfersWithNothingToDo) {
    auto table = std::make_unique<CHidClient>();
    uint8_t report[9] = {};
    unsigned long length = sizeof report;
    EXPECT_EQ(table->Write(0, report, sizeof report), 0);
    EXPECT_EQ(table->Read(0, report, sizeof report), 0);
    EXPECT_EQ(table->ReadInputReport(0, report, length), 0);
    // Three bus listings, one per call: an empty table is never kept as built.
    EXPECT_EQ(bus_->ListCount(), 3);  // each built the table again
    // No interface was found, so there was nothing to open and no "Open failed" message.
    EXPECT_TRUE(messages_.shown.empty());
}

// Write tells whether the device took the report; SetFeatureReport only whether the interface
// could be opened.
TEST_F(HidLibraryTest, ARefusedReportIsAFailureForWriteAndASuccessForSetFeatureReport) {
    // Every report is refused from the start, until refuses is switched off below.
    auto device = Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    device->refuses = true;
    auto table = std::make_unique<CHidClient>();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    uint8_t report[] = {0x05, 0x01};
    // Returns 1 even though the device refused: SetFeatureReport only reports whether the
    // interface opened.
    EXPECT_EQ(table->SetFeatureReport(0, report, sizeof report), 1);
    EXPECT_EQ(table->Write(0, report, sizeof report), 0);
    // Read by index fails too while the device refuses.
    EXPECT_EQ(table->Read(0, report, sizeof report), 0);
    // The 2-byte buffer is shorter than the 4-byte answer, and the device refuses anyway.
    EXPECT_EQ(table->GetFeatureReport(0, report, sizeof report), 0);
    device->refuses = false;
    uint8_t answer[4] = {0x05};
    // The 4-byte buffer receives the whole answer, so index 3 holds 0x33.
    EXPECT_EQ(table->GetFeatureReport(0, answer, sizeof answer), 1);
    EXPECT_EQ(answer[3], 0x33);
    uint8_t again[4] = {0x05};
    // Read by index fills the buffer from the feature answer as well, so byte 1 is 0x11.
    EXPECT_EQ(table->Read(0, again, sizeof again), 1);
    EXPECT_EQ(again[1], 0x11);
    // A refusal is not an open failure and shows no message.
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(HidLibraryTest, AnInterfaceThatCannotBeOpenedIsToldOnlyByTheMembersThatBuildTheTable) {
    // The interface can still be listed and queried, so it enters the table; only opening it
    // fails.
    SimInterface locked = Interface(kFirst, 0x1A2B, 0x00C3, 0x3300);
    locked.permitted = false;  // queries work, reports are refused
    Attach({locked});
    auto table = std::make_unique<CHidClient>();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    uint8_t report[9] = {};
    unsigned long length = sizeof report;
    // These three members fail without any message.
    EXPECT_EQ(table->SetFeatureReport(0, report, sizeof report), 0);
    EXPECT_EQ(table->GetFeatureReport(0, report, sizeof report), 0);
    EXPECT_EQ(table->Open(0), CHidClient::kInvalidHandle);
    EXPECT_TRUE(messages_.shown.empty());
    // Write, Read and ReadInputReport each show one message, three in all. Each message text is
    // the interface path and the caption is "Open failed".
    EXPECT_EQ(table->Write(0, report, sizeof report), 0);
    EXPECT_EQ(table->Read(0, report, sizeof report), 0);
    EXPECT_EQ(table->ReadInputReport(0, report, length), 0);
    ASSERT_EQ(messages_.shown.size(), 3u);
    for (const auto& [text, caption] : messages_.shown) {
        EXPECT_EQ(text, kFirst);
        EXPECT_EQ(caption, u"Open failed");
    }
}

// With the hook cleared, the open failure goes to stderr as "Open failed: " followed by the path
// and a newline.
TEST_F(HidLibraryTest, WithoutAHookOpenFailedIsOneLineOnStderrWithThePath) {
    CHidClient::SetMessageHook(nullptr, nullptr);
    SimInterface locked = Interface(kFirst, 0x1A2B, 0x00C3, 0x3300);
    locked.permitted = false;
    Attach({locked});
    auto table = std::make_unique<CHidClient>();
    uint8_t report[9] = {};
    testing::internal::CaptureStderr();
    // The table is empty here, so Write first builds it and then fails to open the locked
    // interface.
    EXPECT_EQ(table->Write(0, report, sizeof report), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Open failed: \\\\?\\hid#vid_1a2b&pid_00c3#7&1-7&0000"
              "#{4d1e55b2-f16f-11cf-88cb-001111000030}\n");
}

// The table is not built beforehand; ReadInputReport builds it.
TEST_F(HidLibraryTest, ReadInputReportGivesTheBytesReadInItsLength) {
    auto device = Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    device->inputs.push_back({0x00, 0x01, 0x05, 0xFB, 0x00});
    auto table = std::make_unique<CHidClient>();
    uint8_t buffer[64] = {};
    unsigned long length = sizeof buffer;
    EXPECT_EQ(table->ReadInputReport(0, buffer, length), 1);
    // The length passed in as the capacity (64) comes back as the number of bytes read (5).
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(buffer[3], 0xFB);
    // Out of range: nothing read, the length stays.
    length = sizeof buffer;
    // Index 1 does not exist: the call fails and length keeps its input value.
    EXPECT_EQ(table->ReadInputReport(1, buffer, length), 0);
    EXPECT_EQ(length, sizeof buffer);
}

// ---- Port numbers ----

TEST_F(HidLibraryTest, ThePortIsTheCharacterAfterTheSecondHashMinusTheDigitZero) {
    // Each case pairs a path with the port expected from it.
    struct Case {
        const char16_t* path;
        int port;
    };
    // The port is the code of the character after the second '#' minus that of '0'. '7' gives 7,
    // 'a' gives 97 − 48 = 49, and a path that ends right after its second '#' gives its
    // terminating zero, 0 − 48 = −48. One '#' or none, like a null path, gives −1.
    const Case cases[] = {
        {u"\\\\?\\hid#vid_1a2b&pid_00c3#7&1-7&0000#{x}", 7},
        {u"\\\\?\\hid#vid_1a2b&pid_00c3#a&1-7&0000#{x}", 49},
        {u"\\\\?\\hid#vid_1a2b&pid_00c3#", -48},
        {u"\\\\?\\hid#vid_1a2b&pid_00c3", -1},
        {u"no separator", -1},
        {u"##0", 0},
        {nullptr, -1},
    };
    auto table = std::make_unique<CHidClient>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(table->GetAttachedPortNumber(c.path), c.port);
    }
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    Attach({Interface(kSecond, 0x1A2B, 0x00C4, 0x3300)});
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    // By index, the port comes from the path stored in the table.
    EXPECT_EQ(table->GetAttachedPortNumber(0), 7);
    EXPECT_EQ(table->GetAttachedPortNumber(1), 2);
    // Index 2 is past the two entries, and −1 is below the first; both give −1.
    EXPECT_EQ(table->GetAttachedPortNumber(2), -1);
    EXPECT_EQ(table->GetAttachedPortNumber(-1), -1);
}

// Checks that the client_calls helpers reach the intended members.
TEST_F(HidLibraryTest, TheIoCallsOfAClientBindAsMeant) {
    auto device = Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    device->inputs.push_back({0x00, 0x01});
    auto table = std::make_unique<CHidClient>();
    // The round trip returns the device's 4-byte answer followed by 2.
    EXPECT_EQ(client_calls::FeatureRoundTrip(*table, 0),
              (std::vector<uint8_t>{0x05, 0x11, 0x22, 0x33, 2}));
    // Two feature reports reach the device, one from Write and one from SetFeatureReport.
    EXPECT_EQ(device->taken.size(), 2u);  // Write and SetFeatureReport
    EXPECT_EQ(client_calls::PortCalls(*table), 7 + 3 - 1);
    device->refuses = true;
    // Once the device refuses, the round trip comes back empty.
    EXPECT_TRUE(client_calls::FeatureRoundTrip(*table, 0).empty());
}

// ---- Notification ----

struct Recipient final : CHidClient::NotifyRecipient {
    // Every change heard, with its path copied.
    std::vector<std::pair<CHidClient::DeviceChange, std::u16string>> heard;
    std::function<void()> onChange;
    // The change is recorded before onChange runs, so a recipient that unregisters inside the
    // callback still keeps the change it was called for.
    void OnDeviceChange(CHidClient::DeviceChange change, const char16_t* path) override {
        heard.emplace_back(change, path);
        if (onChange)
            onChange();
    }
};

// Polls with a zero timeout, so it never blocks. It is true only when poll reports exactly one
// descriptor ready for reading.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST_F(HidLibraryTest, ARegistrationHearsOfAnArrivalAndARemovalFromTheBus) {
    auto table = std::make_unique<CHidClient>();
    Recipient window;
    // There is no descriptor before a registration.
    EXPECT_EQ(table->GetNotifyDescriptor(), -1);
    ASSERT_EQ(table->RegisterNotify(&window), 1);
    EXPECT_EQ(table->NotifyWindow, &window);
    int fd = table->GetNotifyDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Readable(fd));
    SimBus::DeviceId id = 0;
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)}, &id);
    // The arrival makes the descriptor readable even though DispatchNotify has not been called
    // yet.
    EXPECT_TRUE(Readable(fd));
    // DispatchNotify returns the number of changes delivered and drains the descriptor.
    EXPECT_EQ(table->DispatchNotify(), 1);
    EXPECT_FALSE(Readable(fd));
    bus_->Detach(id);
    EXPECT_EQ(table->DispatchNotify(), 1);
    using Change = CHidClient::DeviceChange;
    EXPECT_EQ(window.heard, (std::vector<std::pair<Change, std::u16string>>{
                                {Change::Arrival, kFirst}, {Change::Removal, kFirst}}));
    // Nothing is pending any more, so it delivers nothing.
    EXPECT_EQ(table->DispatchNotify(), 0);
}

TEST_F(HidLibraryTest, ReEnumerationIsARemovalAndAnArrival) {
    SimBus::DeviceId id = 0;
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)}, &id);
    auto table = std::make_unique<CHidClient>();
    Recipient window;
    ASSERT_EQ(table->RegisterNotify(&window), 1);
    // One re-enumeration produces two changes: the removal first, then the arrival.
    bus_->Reenumerated(id);
    EXPECT_EQ(table->DispatchNotify(), 2);
    ASSERT_EQ(window.heard.size(), 2u);
    EXPECT_EQ(window.heard[0].first, CHidClient::DeviceChange::Removal);
    EXPECT_EQ(window.heard[1].first, CHidClient::DeviceChange::Arrival);
}

TEST_F(HidLibraryTest, TheWatchedClassIsThatOfTheLastEnumeration) {
    const SUsbId ids[] = {{0x1A2B, 0x00C3}};
    auto table = std::make_unique<CHidClient>();
    // Enumerating by id list uses the mouse class, and registration then watches that class.
    table->CreateDeviceTable(ids, 1);  // the mouse class
    Recipient window;
    ASSERT_EQ(table->RegisterNotify(&window), 1);
    // Not a mouse, so no change is delivered for it. Only the second interface is heard.
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300, /*mouse=*/false)});
    Attach({Interface(kSecond, 0x1A2B, 0x00C4, 0x3300, /*mouse=*/true)});
    EXPECT_EQ(table->DispatchNotify(), 1);
    ASSERT_EQ(window.heard.size(), 1u);
    EXPECT_EQ(window.heard[0].second, kSecond);
}

// Sequence A: register, unregister twice, recover without a window.
TEST_F(HidLibraryTest, UnregisteringEndsTheRegistrationOnceAndRecoverHasNothingToDo) {
    auto table = std::make_unique<CHidClient>();
    Recipient window;
    // There is nothing to unregister yet.
    EXPECT_EQ(table->UnRegisterNotify(), 0);
    ASSERT_EQ(table->RegisterNotify(&window), 1);
    EXPECT_EQ(table->UnRegisterNotify(), 1);
    EXPECT_EQ(table->NotifyHandle, nullptr);
    EXPECT_EQ(table->NotifyWindow, nullptr);
    EXPECT_EQ(bus_->LiveWatches(), 0);
    // A second unregister finds nothing to end and returns 0.
    EXPECT_EQ(table->UnRegisterNotify(), 0);
    // With no window held, recovering succeeds without making a watch.
    EXPECT_EQ(table->RecoverRegisterNotify(), 1);
    EXPECT_EQ(table->NotifyHandle, nullptr);
    EXPECT_EQ(bus_->LiveWatches(), 0);
}

// Sequence B: register A, re-register B, recover: back to A.
TEST_F(HidLibraryTest, RecoverGoesBackToTheRecipientOfTheLastRegisterNotify) {
    auto table = std::make_unique<CHidClient>();
    Recipient a;
    Recipient b;
    ASSERT_EQ(table->RegisterNotify(&a), 1);
    // The re-registration routes changes to b while NotifyWindow still names a, and it replaces
    // the watch instead of adding one.
    ASSERT_EQ(table->ReRegisterNotify(&b), 1);
    EXPECT_EQ(table->NotifyWindow, &a);
    EXPECT_EQ(bus_->LiveWatches(), 1);
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    table->DispatchNotify();
    EXPECT_TRUE(a.heard.empty());
    EXPECT_EQ(b.heard.size(), 1u);
    // Recovery goes back to the window of the last RegisterNotify, still with a single watch.
    ASSERT_EQ(table->RecoverRegisterNotify(), 1);
    EXPECT_EQ(bus_->LiveWatches(), 1);
    Attach({Interface(kSecond, 0x1A2B, 0x00C4, 0x3300)});
    table->DispatchNotify();
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(b.heard.size(), 1u);
}

TEST_F(HidLibraryTest, ARefusedRegistrationKeepsTheWindowAndRecoverRetries) {
    auto table = std::make_unique<CHidClient>();
    Recipient a;
    Recipient b;
    // A null recipient is refused.
    EXPECT_EQ(table->RegisterNotify(nullptr), 0);
    ASSERT_EQ(table->RegisterNotify(&a), 1);
    // From here the bus refuses new watches.
    bus_->SetWatchFails(true);
    // The refused registration leaves the earlier window and its watch in place.
    EXPECT_EQ(table->RegisterNotify(&b), 0);
    EXPECT_EQ(table->NotifyWindow, &a);
    EXPECT_NE(table->NotifyHandle, nullptr);  // the held registration stays
    // Recovery gives up the held watch first, then fails to make a new one. The window is kept, so
    // the later recovery can retry.
    EXPECT_EQ(table->RecoverRegisterNotify(), 0);
    EXPECT_EQ(table->NotifyHandle, nullptr);
    // It fails like any other new watch while watches are refused.
    EXPECT_EQ(table->ReRegisterNotify(&b), 0);
    bus_->SetWatchFails(false);
    // With watches allowed again, recovery registers a once more.
    EXPECT_EQ(table->RecoverRegisterNotify(), 1);
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    table->DispatchNotify();
    EXPECT_EQ(a.heard.size(), 1u);
}

TEST_F(HidLibraryTest, ANewRegistrationAndTheTablesDestructionEndTheOneHeld) {
    auto table = std::make_unique<CHidClient>();
    Recipient a;
    Recipient b;
    ASSERT_EQ(table->RegisterNotify(&a), 1);
    // A second RegisterNotify ends the first watch, so only one remains and b becomes the window.
    ASSERT_EQ(table->RegisterNotify(&b), 1);
    EXPECT_EQ(bus_->LiveWatches(), 1);
    EXPECT_EQ(table->NotifyWindow, &b);
    // A copy starts without a registration of its own.
    auto copy = std::make_unique<CHidClient>(*table);
    EXPECT_EQ(copy->NotifyHandle, nullptr);
    EXPECT_EQ(copy->NotifyWindow, nullptr);
    copy.reset();
    EXPECT_EQ(bus_->LiveWatches(), 1);
    // Destroying the table ends its watch.
    table.reset();
    EXPECT_EQ(bus_->LiveWatches(), 0);
    // a and b are still alive here; nothing reaches them because no watch remains.
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});  // nobody is called
    EXPECT_TRUE(a.heard.empty());
    EXPECT_TRUE(b.heard.empty());
}

TEST_F(HidLibraryTest, ARecipientThatUnregistersHearsNothingMore) {
    auto table = std::make_unique<CHidClient>();
    Recipient window;
    // The recipient ends its own registration while the first change is being delivered.
    window.onChange = [&] { table->UnRegisterNotify(); };
    ASSERT_EQ(table->RegisterNotify(&window), 1);
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    Attach({Interface(kSecond, 0x1A2B, 0x00C4, 0x3300)});
    // Two changes were pending, but only the first was delivered: the second was dropped once the
    // registration ended.
    EXPECT_EQ(table->DispatchNotify(), 1);
    EXPECT_EQ(window.heard.size(), 1u);
}

// ---- Listing ----

class ListingTest : public HidLibraryTest {
  protected:
    // Expects exactly one message, captioned "HID DEVICE LIST". If nothing was shown, it returns a
    // placeholder so that the comparison fails instead of indexing an empty vector.
    std::u16string Show(CHidClient& table, int kind) {
        messages_.shown.clear();
        table.ShowCurrentTable(kind);
        EXPECT_EQ(messages_.shown.size(), 1u);
        if (messages_.shown.empty())
            return u"(nothing shown)";
        EXPECT_EQ(messages_.shown[0].second, u"HID DEVICE LIST");
        return messages_.shown[0].first;
    }
};

TEST_F(ListingTest, EachKindListsItsSections) {
    SimInterface first = Interface(kFirst, 0x1A2B, 0x00C3, 0x3301);
    // Version 0x0A10 is listed as "a10": lowercase hex without leading zeros. Vendor and product
    // ids are instead listed as four uppercase digits.
    SimInterface second = Interface(kSecond, 0x1A2B, 0x00C4, 0x0A10);
    second.product = u"Receiver";
    // A missing manufacturer is listed as a single space.
    second.manufacturer.reset();
    Attach({first});
    Attach({second});
    auto table = std::make_unique<CHidClient>();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    const std::u16string paths = u"All Hid Interface:\n" + kFirst + u"\n" + kSecond + u"\n";
    const std::u16string products = u"All Hid Device:\nGaming Mouse\nReceiver\n";
    const std::u16string ids = u"Device: VID=1A2B, PID=00C3\nDevice: VID=1A2B, PID=00C4\n";
    const std::u16string blocks =
        u"[0] Device: VID=1A2B, PID=00C3\n      Product=Gaming Mouse\n      Manufacture=Maker\n"
        u"      VersionNumber=3301\n"
        u"[1] Device: VID=1A2B, PID=00C4\n      Product=Receiver\n      Manufacture= \n"
        u"      VersionNumber=a10\n";
    // Kind 0 joins paths, products and ids. Kinds 1 to 3 each give one of those sections; kind 4
    // gives an indexed block per device.
    EXPECT_EQ(Show(*table, 0), paths + products + ids);
    EXPECT_EQ(Show(*table, 1), paths);
    EXPECT_EQ(Show(*table, 2), products);
    EXPECT_EQ(Show(*table, 3), ids);
    EXPECT_EQ(Show(*table, 4), blocks);
    // Any other kind, including negative numbers and INT_MAX, shows the same fixed text.
    for (int kind : {5, -1, INT_MAX}) EXPECT_EQ(Show(*table, kind), u"No Slection");
}

TEST_F(ListingTest, AnEmptyTableShowsTheHeadingsOnly) {
    auto table = std::make_unique<CHidClient>();
    // The headed kinds still show their headings when the table is empty; kinds 3 and 4 show
    // nothing.
    EXPECT_EQ(Show(*table, 0), u"All Hid Interface:\nAll Hid Device:\n");
    EXPECT_EQ(Show(*table, 3), u"");
    EXPECT_EQ(Show(*table, 4), u"");
}

TEST_F(ListingTest, ALongListingEndsAfterTheLastWholeLineWithin16383Characters) {
    // Each path is 8 + 17 + 1 + 400 + 39 = 465 characters. The first instance letter keeps the 40
    // paths apart.
    for (int i = 0; i < 40; ++i) {
        std::u16string instance(400, u'x');
        instance[0] = static_cast<char16_t>(u'A' + i);
        Attach({Interface(PathOf(u"vid_1a2b&pid_00c3", instance), 0x1A2B, 0x00C3, 0x3300)});
    }
    auto table = std::make_unique<CHidClient>();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    std::u16string text = Show(*table, 1);
    EXPECT_LE(text.size(), 16383u);
    EXPECT_GT(text.size(), 16383u - 500u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), u'\n');
    // Every line shown is a whole path.
    std::size_t start = text.find(u'\n') + 1;
    int lines = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        EXPECT_EQ(text.substr(start, end - start), std::u16string(table->GetDevice(lines)));
        start = end + 1;
        ++lines;
    }
    EXPECT_LT(lines, 40);
}

TEST_F(ListingTest, WithoutAHookTheListingGoesToStderr) {
    CHidClient::SetMessageHook(nullptr, nullptr);
    auto table = std::make_unique<CHidClient>();
    testing::internal::CaptureStderr();
    // An unknown kind with no hook prints the caption, a colon and the text on one line.
    table->ShowCurrentTable(7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "HID DEVICE LIST: No Slection\n");
}

// ---- Descriptions and vendor ids ----

class DescriptionTest : public HidLibraryTest {
  protected:
    // The root is named after the process id and emptied first, so every test starts without it.
    // Tests that write nothing can then check that it was never created.
    void SetUp() override {
        HidLibraryTest::SetUp();
        root_ = fs::temp_directory_path() / ("ostrel-hwdb-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        platform::SetDescriptionRoot(root_);
    }
    // Removes the files before the base class clears the description root.
    void TearDown() override {
        fs::remove_all(root_);
        HidLibraryTest::TearDown();
    }
    // Where the library puts its entries, below the description root.
    fs::path File(const char* name) const { return root_ / "etc/udev/hwdb.d" / name; }
    // Returns the whole file, or an empty string when the file is missing.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads the names the last ModifyDeviceRegistry found.
    static std::u16string Name(const CHidClient& table, int i) { return table.SubKeyNames[i]; }

    fs::path root_;
};

// A and B share the USB instance prefix "3&1-3" and differ only in the last part.
const std::u16string kPartnerA = PathOf(u"vid_1a2c&pid_c031&mi_00", u"3&1-3&0000");
const std::u16string kPartnerB = PathOf(u"vid_1a2c&pid_c031&mi_01&col01", u"3&1-3&0001");
// Bluetooth instance: the USB branch skips it.
const std::u16string kPartnerBt = PathOf(u"vid_1a2c&pid_c031", u"0&bt-0001&0000");

TEST_F(DescriptionTest, WithoutThePartnerDeviceNothingIsWritten) {
    Attach({Interface(kFirst, 0x1A2B, 0x00C3, 0x3300)});
    // Same vendor, another product: not the partner device.
    Attach({Interface(PathOf(u"vid_1a2c&pid_c032", u"4&1-4&0000"), 0x1A2C, 0xC032, 0x0100)});
    auto table = std::make_unique<CHidClient>();
    EXPECT_EQ(table->ModifyDeviceRegistry(0), 0);
    EXPECT_EQ(table->ModifyDeviceRegistry(1), 0);
    // Nothing matched, so not even the root folder was made.
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(DescriptionTest, TheUsbBranchWritesOneEntryForTheUsbDevice) {
    Attach({Interface(kPartnerA, 0x1A2C, 0xC031, 0x0100),
            Interface(kPartnerB, 0x1A2C, 0xC031, 0x0100)});
    Attach({Interface(kPartnerBt, 0x1A2C, 0xC031, 0x0100)});  // not on USB
    auto table = std::make_unique<CHidClient>();
    // Branch 0 is the USB one. Both interfaces yield the instance without its last '&' part,
    // "3&1-3", so there is one name, and the Bluetooth instance is left out.
    EXPECT_EQ(table->ModifyDeviceRegistry(0), 1);
    EXPECT_EQ(Name(*table, 0), u"3&1-3");
    // The entry after the last name found is empty.
    EXPECT_EQ(Name(*table, 1), u"");
    EXPECT_EQ(Read(File("70-ostrel-corvane-usb.hwdb")),
              "# The partner product's descriptions, written by libostrelhid.\n"
              "# In effect after: systemd-hwdb update; udevadm trigger (as root)\n"
              "usb:v1A2CpC031*\n"
              " ID_VENDOR_FROM_DATABASE=Corvane\n"
              " ID_MODEL_FROM_DATABASE=Corvane Gaming Mosue\n");
    EXPECT_FALSE(fs::exists(File("70-ostrel-corvane-hid.hwdb")));
}

TEST_F(DescriptionTest, TheHidBranchNamesEveryHidInstance) {
    Attach({Interface(kPartnerA, 0x1A2C, 0xC031, 0x0100),
            Interface(kPartnerB, 0x1A2C, 0xC031, 0x0100)});
    Attach({Interface(kPartnerBt, 0x1A2C, 0xC031, 0x0100)});
    auto table = std::make_unique<CHidClient>();
    // Branch 7 writes the HID entry and names each instance in full, three here, the Bluetooth one
    // included.
    EXPECT_EQ(table->ModifyDeviceRegistry(7), 1);
    EXPECT_EQ(Name(*table, 0), u"3&1-3&0000");
    EXPECT_EQ(Name(*table, 1), u"3&1-3&0001");
    EXPECT_EQ(Name(*table, 2), u"0&bt-0001&0000");
    std::string entry = Read(File("70-ostrel-corvane-hid.hwdb"));
    EXPECT_NE(entry.find("\nhid:b0003g*v00001A2Cp0000C031*\n ID_VENDOR_FROM_DATABASE=Corvane\n"),
              std::string::npos);
    // Only the Bluetooth instance: the USB branch finds none.
    bus_->DetachAll();
    Attach({Interface(kPartnerBt, 0x1A2C, 0xC031, 0x0100)});
    // After every device is replaced by the Bluetooth instance alone, the USB branch finds nothing
    // and returns 0.
    EXPECT_EQ(table->ModifyDeviceRegistry(0), 0);
}

TEST_F(DescriptionTest, AFailedWriteStillReportsTheFoundInstances) {
    Attach({Interface(kPartnerA, 0x1A2C, 0xC031, 0x0100)});
    // The folder cannot be made: a file stands where it would go.
    fs::create_directories(root_);
    // A plain file at root/etc makes creating the folder fail.
    std::ofstream(root_ / "etc") << "in the way";
    auto table = std::make_unique<CHidClient>();
    // The return value counts found instances, so it is still 1 though nothing was written.
    EXPECT_EQ(table->ModifyDeviceRegistry(0), 1);
    EXPECT_FALSE(fs::exists(File("70-ostrel-corvane-usb.hwdb")));
    // Without a description root nothing is written either.
    platform::SetDescriptionRoot(std::nullopt);
    fs::remove_all(root_);
    // With no description root there is no place to write, but the instance is still found.
    EXPECT_EQ(table->ModifyDeviceRegistry(0), 1);
    EXPECT_FALSE(fs::exists(root_));
}

// The entry is written as a file of its own in the hardware database's folder: a symbolic link in
// its place is never followed (it could lead anywhere the writing process may write), and stays as
// it was; a plain old entry is replaced.
TEST_F(DescriptionTest, ASymbolicLinkInTheEntrysPlaceIsNeverFollowed) {
    Attach({Interface(kPartnerA, 0x1A2C, 0xC031, 0x0100)});
    const std::string kOther = "not the hardware database\n";
    struct Case {
        const char* name;
        bool existingTarget;  // the link leads to a file that exists
        bool relative;        // the link names its target relative to the folder
    };
    const Case cases[] = {
        {"to a file", true, false},
        {"to a file, relative", true, true},
        {"to nothing yet", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "elsewhere");
        fs::create_directories(File("").parent_path());
        const fs::path other = root_ / "elsewhere/file";
        if (c.existingTarget)
            std::ofstream(other) << kOther;
        const fs::path link = File("70-ostrel-corvane-usb.hwdb");
        // The relative target "../../../elsewhere/file" is resolved from etc/udev/hwdb.d, so it
        // points at root/elsewhere/file, the same file as the absolute case.
        fs::create_symlink(c.relative ? fs::path("../../../elsewhere/file") : other, link);

        auto table = std::make_unique<CHidClient>();
        // The instance is found, but the link in the entry's place is left as it was.
        EXPECT_EQ(table->ModifyDeviceRegistry(0), 1);  // found, not written
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.relative ? fs::path("../../../elsewhere/file") : other);
        if (c.existingTarget)
            EXPECT_EQ(Read(other), kOther);
        else
            EXPECT_FALSE(fs::exists(other));
        // Nothing of the write is left behind in the folder.
        EXPECT_EQ(
            std::distance(fs::directory_iterator(link.parent_path()), fs::directory_iterator()), 1);
    }

    fs::remove_all(root_);
    fs::create_directories(File("").parent_path());
    // A plain file with other content stands where the entry goes; it is replaced by the generated
    // entry.
    std::ofstream(File("70-ostrel-corvane-usb.hwdb")) << kOther;
    auto table = std::make_unique<CHidClient>();
    EXPECT_EQ(table->ModifyDeviceRegistry(0), 1);
    EXPECT_NE(Read(File("70-ostrel-corvane-usb.hwdb")).find("\nusb:v1A2CpC031*\n"),
              std::string::npos);
}

TEST_F(HidLibraryTest, TheVendorFamilyIgnoresTheProductId) {
    struct Case {
        uint16_t vendorId;
        int result;
    };
    // Vendor ids from 0x1A2B through 0x1A30 count as the family; the neighbours 0x1A2A and 0x1A31
    // and both extremes do not.
    const Case cases[] = {{0x1A2B, 1}, {0x1A30, 1}, {0x1A2A, 0},
                          {0x1A31, 0}, {0x0000, 0}, {0xFFFF, 0}};
    auto table = std::make_unique<CHidClient>();
    for (const Case& c : cases) {
        // Each vendor id is tried with three product ids, and the result never depends on them.
        for (uint16_t product : {0x0000, 0x00C3, 0xFFFF}) {
            SCOPED_TRACE(testing::Message() << c.vendorId << " " << product);
            EXPECT_EQ(table->IsVelmorProduct(c.vendorId, product), c.result);
        }
    }
}

}  // namespace
