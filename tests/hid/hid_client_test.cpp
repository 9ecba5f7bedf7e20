// The device table on a simulated bus: every CreateDeviceTable overload and its filter, the
// 127-interface limit, the skip rule, unreadable strings, failed enumerations, the accessors'
// out-of-range results, copies and the identification text.
#include "ostrel/hid_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/simbus.h"
#include "platform/text.h"
#include "tests/hid/client_calls.h"

namespace {

using platform::HidAttributes;
using platform::SimBus;
using platform::SimDevice;
using platform::SimInterface;

// Maps null to "(null)", so an accessor that gives null for a real entry fails the comparison
// readably instead of building a string from a null pointer.
std::u16string Text(const char16_t* text) {
    return text == nullptr ? u"(null)" : text;
}

// A path in the platform's spelling; `tail` holds "&mi_NN&colNN" where the interface has them.
std::u16string PathOf(const std::u16string& ids, const std::u16string& tail,
                      const std::u16string& instance) {
    // For example, PathOf(u"vid_1a2b&pid_00c3", u"&mi_00", u"1&1-1&0000") gives
    // \\?\hid#vid_1a2b&pid_00c3&mi_00#1&1-1&0000# followed by the fixed class suffix; the tests'
    // filters never read ids from this text, only from the attributes.
    return u"\\\\?\\hid#" + ids + tail + u"#" + instance +
           u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

// Each interface gets the product "Gaming Mouse" and the manufacturer "Maker" until a test
// overrides them. The second caps value follows the keyboard flag: 0x06 for a keyboard, 0x02
// otherwise.
SimInterface Interface(std::u16string path, uint16_t vid, uint16_t pid, uint16_t version,
                       bool mouse = true, bool keyboard = false) {
    SimInterface ifc;
    ifc.path = std::move(path);
    ifc.attributes = {vid, pid, version};
    ifc.caps = {0x01, static_cast<uint16_t>(keyboard ? 0x06 : 0x02)};
    ifc.product = u"Gaming Mouse";
    ifc.manufacturer = u"Maker";
    ifc.mouse = mouse;
    ifc.keyboard = keyboard;
    return ifc;
}

// A device whose interfaces are fixed at construction and whose feature calls always fail, so
// these tests cover only enumeration, strings and handles.
class FakeDevice : public SimDevice {
  public:
    explicit FakeDevice(std::vector<SimInterface> interfaces)
        : interfaces_(std::move(interfaces)) {}
    // Returns a copy, so the bus cannot change the list the device was built with.
    std::vector<SimInterface> Interfaces() override { return interfaces_; }
    bool SetFeature(std::size_t, const uint8_t*, std::size_t) override { return false; }
    bool GetFeature(std::size_t, uint8_t*, std::size_t) override { return false; }

  private:
    std::vector<SimInterface> interfaces_;
};

// Re-enumerates at every question: a handle opened on it loses the device before the attributes
// can be read.
class RestlessDevice : public FakeDevice {
  public:
    using FakeDevice::FakeDevice;
    // Pre-increment gives a new value at every call, starting at 1;
    // InterfacesThatCannotBeQueriedAreSkipped expects the device's interface to be left out.
    uint64_t Epoch() override { return ++epoch_; }

  private:
    std::atomic<uint64_t> epoch_{0};
};

// The bus installed before a table is made, as the program does.
class HidClientTest : public testing::Test {
  protected:
    // Installs a new SimBus before any table exists. A table takes the installed bus when it is
    // constructed: with this fixture LibrariesReady is 1, while the guard test sees 0 with no bus.
    void SetUp() override {
        bus_ = std::make_shared<SimBus>();
        platform::InstallHidBus(bus_);
    }
    // Clears the installed bus, so the next test starts with none installed.
    void TearDown() override { platform::InstallHidBus(nullptr); }

    std::unique_ptr<CHidClient> MakeTable() { return std::make_unique<CHidClient>(); }

    // All interfaces of one call belong to one device. A composite device is built this way, and
    // the order of the calls is the order the tables see.
    void Attach(std::vector<SimInterface> interfaces) {
        bus_->Attach(std::make_shared<FakeDevice>(std::move(interfaces)));
    }

    // Walks 0 to GetRecognizedDevices() - 1, so it holds exactly the recorded paths in table
    // order.
    static std::vector<std::u16string> Paths(const CHidClient& table) {
        std::vector<std::u16string> paths;
        for (int i = 0; i < table.GetRecognizedDevices(); ++i) paths.push_back(table.GetDevice(i));
        return paths;
    }

    // Kept so tests can attach devices and read OpenCount after the bus is installed.
    std::shared_ptr<SimBus> bus_;
};

// An empty table: the class starts as HID, both notify members are null, and even index 0 gives
// null.
TEST_F(HidClientTest, ConstructionTakesTheBusAndStartsEmpty) {
    auto table = MakeTable();
    EXPECT_EQ(table->LibrariesReady, 1);
    EXPECT_EQ(table->DeviceCount, 0);
    EXPECT_EQ(table->InterfaceClass, kHidInterfaceClass);
    EXPECT_EQ(table->NotifyHandle, nullptr);
    EXPECT_EQ(table->NotifyWindow, nullptr);
    EXPECT_EQ(table->GetDevice(0), nullptr);
}

// With nothing attached, CreateDeviceTable reports 0 and records no entry.
TEST_F(HidClientTest, NoInterfacePresentGivesNothing) {
    auto table = MakeTable();
    EXPECT_EQ(table->CreateDeviceTable(0, 0, false), 0);
    EXPECT_EQ(table->GetRecognizedDevices(), 0);
}

// ---- The overloads and their filters, on one shelf of devices ----

const std::u16string kMouseA = PathOf(u"vid_1a2b&pid_00c3", u"&mi_00", u"1&1-1&0000");
// Three collections of interface 1 on one device, each with its own instance, so their paths
// differ while their ids and version 0x3301 match.
const std::u16string kCol01 = PathOf(u"vid_1a2b&pid_00c3", u"&mi_01&col01", u"1&1-1&0000");
const std::u16string kCol02 = PathOf(u"vid_1a2b&pid_00c3", u"&mi_01&col02", u"1&1-1&0001");
const std::u16string kCol03 = PathOf(u"vid_1a2b&pid_00c3", u"&mi_01&col03", u"1&1-1&0002");
// No "&mi_NN" tail, and it is attached as a keyboard, not a mouse.
const std::u16string kKeyboard = PathOf(u"vid_0101&pid_0202", u"", u"2&1-2&0000");
// Version 0x3302, which lies outside kChipIds and outside the 0x3300 to 0x3301 range.
const std::u16string kOddVersion = PathOf(u"vid_1a2b&pid_00c3", u"", u"3&1-3&0000");
// Vendor 0 and product 5. This is not a mouse, so only a HID-class request finds it.
const std::u16string kVendorZero = PathOf(u"vid_0000&pid_0005", u"", u"4&1-4&0000");
// Listed by the bus but attached with openable false, so it never reaches a table.
const std::u16string kLocked = PathOf(u"vid_1a2b&pid_00c3", u"", u"5&1-5&0000");

// Writes the version as four lowercase hex digits into the instance, most significant first. For
// example, 0x21FF gives "6&1-6.21ff&0000", so each family member has its own path.
std::u16string FamilyPath(uint16_t version) {
    std::u16string hex;
    for (int shift = 12; shift >= 0; shift -= 4)
        hex += u"0123456789abcdef"[(version >> shift) & 0xF];
    return PathOf(u"vid_0d0d&pid_0001", u"", u"6&1-6." + hex + u"&0000");
}

// Chosen around the edges: 0x21FF and 0x2203 sit just outside the range 0x2200 to 0x2202, 0x22FF
// shares that range's high byte, 0x2300 and 0x23FF share the family byte 0x23, and 0x2400 is past
// it.
const std::vector<uint16_t> kFamilyVersions = {0x21FF, 0x2200, 0x2202, 0x2203,
                                               0x22FF, 0x2300, 0x23FF, 0x2400};

// The shelf holds 16 interfaces. The locked one is listed but cannot be opened.
class ShelfTest : public HidClientTest {
  protected:
    void SetUp() override {
        HidClientTest::SetUp();
        Attach({Interface(kMouseA, 0x1A2B, 0x00C3, 0x3300)});
        // A composite device with three collections that all pass an id filter.
        Attach({Interface(kCol01, 0x1A2B, 0x00C3, 0x3301),
                Interface(kCol02, 0x1A2B, 0x00C3, 0x3301),
                Interface(kCol03, 0x1A2B, 0x00C3, 0x3301)});
        Attach({Interface(kKeyboard, 0x0101, 0x0202, 0x3300, false, true)});
        Attach({Interface(kOddVersion, 0x1A2B, 0x00C3, 0x3300 + 2)});
        Attach({Interface(kVendorZero, 0x0000, 0x0005, 0x0100, false)});
        SimInterface locked = Interface(kLocked, 0x1A2B, 0x00C3, 0x3300);
        locked.openable = false;
        Attach({locked});
        for (uint16_t version : kFamilyVersions) {
            Attach({Interface(FamilyPath(version), 0x0D0D, 0x0001, version)});
        }
    }
};

// The family ids come first and the controller ids second, so kMainIds + 1 is a one-entry list
// holding only the controller.
const SUsbId kMainIds[] = {{0x0D0D, 0x0001}, {0x1A2B, 0x00C3}};
const SUsbId kFamilyIds[] = {{0x0D0D, 0x0001}};
// Leaves out 0x3302, so kOddVersion fails any filter built from these versions.
const uint16_t kChipIds[] = {0x3300, 0x3301};

struct OverloadCase {
    const char* name;
    std::function<int(CHidClient&)> call;
    SGuid expectedClass;
    std::vector<std::u16string> expectedPaths;
};

std::vector<std::u16string> AllFamily() {
    std::vector<std::u16string> paths;
    for (uint16_t v : kFamilyVersions) paths.push_back(FamilyPath(v));
    return paths;
}

TEST_F(ShelfTest, EachOverloadRecordsWhatItsFilterPasses) {
    // Lists every interface except kLocked, in the order they were attached.
    std::vector<std::u16string> everyOpenable = {kMouseA,   kCol01,      kCol02,     kCol03,
                                                 kKeyboard, kOddVersion, kVendorZero};
    for (const auto& p : AllFamily()) everyOpenable.push_back(p);
    // The keyboard and kVendorZero were attached with mouse false, so a mouse-class request never
    // lists them.
    std::vector<std::u16string> allMice = {kMouseA, kCol01, kCol02, kCol03, kOddVersion};
    for (const auto& p : AllFamily()) allMice.push_back(p);

    // Ids 0,0 means no id filter, but 0,5 or 0x1A2B,0 match 0 literally. The id-list forms use the
    // mouse class and skip "&mi_01&col03". A family value adds each version whose high byte equals
    // its own.
    const OverloadCase cases[] = {
        {"ids 0,0 HID: every openable interface",
         [](CHidClient& t) { return t.CreateDeviceTable(0, 0, false); }, kHidInterfaceClass,
         everyOpenable},
        {"ids 0,0 mouse: every openable mouse",
         [](CHidClient& t) { return t.CreateDeviceTable(0, 0, true); }, kMouseInterfaceClass,
         allMice},
        {"exact ids, HID, no skip",
         [](CHidClient& t) { return t.CreateDeviceTable(0x1A2B, 0x00C3, false); },
         kHidInterfaceClass,
         {kMouseA, kCol01, kCol02, kCol03, kOddVersion}},
        {"exact ids, mouse",
         [](CHidClient& t) { return t.CreateDeviceTable(0x1A2B, 0x00C3, true); },
         kMouseInterfaceClass,
         {kMouseA, kCol01, kCol02, kCol03, kOddVersion}},
        {"vendor 0 asks for vendor 0",
         [](CHidClient& t) { return t.CreateDeviceTable(0, 5, false); },
         kHidInterfaceClass,
         {kVendorZero}},
        {"vendor 0 is not a mouse",
         [](CHidClient& t) { return t.CreateDeviceTable(0, 5, true); },
         kMouseInterfaceClass,
         {}},
        {"product 0 asks for product 0",
         [](CHidClient& t) { return t.CreateDeviceTable(0x1A2B, 0, false); },
         kHidInterfaceClass,
         {}},
        {"id list skips &mi_01&col03",
         [](CHidClient& t) { return t.CreateDeviceTable(kMainIds + 1, 1); },
         kMouseInterfaceClass,
         {kMouseA, kCol01, kCol02, kOddVersion}},
        {"id list of length 0",
         [](CHidClient& t) { return t.CreateDeviceTable(kMainIds, 0); },
         kMouseInterfaceClass,
         {}},
        {"id list of negative length",
         [](CHidClient& t) { return t.CreateDeviceTable(kMainIds, -1); },
         kMouseInterfaceClass,
         {}},
        {"id list, null list",
         [](CHidClient& t) { return t.CreateDeviceTable(static_cast<const SUsbId*>(nullptr), 2); },
         kMouseInterfaceClass,
         {}},
        {"id list and version range",
         [](CHidClient& t) {
             // The uint16_t braces pick the range form. Only 0x3300 and 0x3301 pass, so
             // kOddVersion drops out, and col03 is still skipped.
             return t.CreateDeviceTable(kMainIds, 2, uint16_t{0x3300}, uint16_t{0x3301});
         },
         kMouseInterfaceClass,
         {kMouseA, kCol01, kCol02}},
        {"version range bounds are inclusive",
         [](CHidClient& t) {
             // Both bounds are kept and 0x2203 falls out. No family member has version 0x2201.
             return t.CreateDeviceTable(kFamilyIds, 1, uint16_t{0x2200}, uint16_t{0x2202});
         },
         kMouseInterfaceClass,
         {FamilyPath(0x2200), FamilyPath(0x2202)}},
        {"a range from literal 0 is a range, not a null version list",
         [](CHidClient& t) { return t.CreateDeviceTable(kFamilyIds, 1, 0, 0x2202); },
         kMouseInterfaceClass,
         {FamilyPath(0x21FF), FamilyPath(0x2200), FamilyPath(0x2202)}},
        {"family: range or same high byte",
         [](CHidClient& t) {
             // The family value 0x2300 adds 0x2300 and 0x23FF, but not 0x22FF or 0x2400, which
             // fail both the range and the high byte.
             return t.CreateDeviceTable(kFamilyIds, 1, uint16_t{0x2200}, uint16_t{0x2202},
                                        uint16_t{0x2300});
         },
         kMouseInterfaceClass,
         {FamilyPath(0x2200), FamilyPath(0x2202), FamilyPath(0x2300), FamilyPath(0x23FF)}},
        {"family needs the ids in the list",
         [](CHidClient& t) {
             // The controller's versions 0x3300 to 0x3302 fail both the range and the high byte
             // 0x23, and no family device is in the list.
             return t.CreateDeviceTable(kMainIds + 1, 1, uint16_t{0x2200}, uint16_t{0x2202},
                                        uint16_t{0x2300});
         },
         kMouseInterfaceClass,
         {}},
        {"id list and version list",
         [](CHidClient& t) { return t.CreateDeviceTable(kMainIds, 2, kChipIds, 2); },
         kMouseInterfaceClass,
         {kMouseA, kCol01, kCol02}},
        {"id list and empty version list",
         [](CHidClient& t) { return t.CreateDeviceTable(kMainIds, 2, kChipIds, 0); },
         kMouseInterfaceClass,
         {}},
        {"version list, HID: any ids, no skip, not 0x3302",
         [](CHidClient& t) { return t.CreateDeviceTable(kChipIds, 2, true); },
         kHidInterfaceClass,
         {kMouseA, kCol01, kCol02, kCol03, kKeyboard}},
        {"version list, keyboard class",
         [](CHidClient& t) { return t.CreateDeviceTable(kChipIds, 2, false); },
         kKeyboardInterfaceClass,
         {kKeyboard}},
        {"version list of length 0",
         [](CHidClient& t) { return t.CreateDeviceTable(kChipIds, 0, true); },
         kHidInterfaceClass,
         {}},
    };
    // Each case uses a new table that is first filled with every openable interface, so the case's
    // call must replace that table, not add to it.
    for (const OverloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = MakeTable();
        // A table left over from an earlier call must not show through.
        ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
        int result = c.call(*table);
        // The result is 1 when at least one entry was recorded and 0 when none was.
        EXPECT_EQ(result, c.expectedPaths.empty() ? 0 : 1);
        EXPECT_EQ(Paths(*table), c.expectedPaths);
        // The class reflects the last call: the id-list and range forms leave the mouse class, and
        // the version-list form with false leaves the keyboard class.
        EXPECT_EQ(table->InterfaceClass, c.expectedClass);
    }
}

TEST_F(ShelfTest, AnEntryHoldsTheInterfacesStringsAndIds) {
    auto table = MakeTable();
    // Only the keyboard is in the keyboard class with version 0x3300 or 0x3301, so it becomes
    // entry 0.
    ASSERT_EQ(table->CreateDeviceTable(kChipIds, 2, false), 1);
    ASSERT_EQ(table->GetRecognizedDevices(), 1);
    EXPECT_EQ(Text(table->GetDevice(0)), kKeyboard);
    EXPECT_EQ(Text(table->GetDeviceName(0)), u"Gaming Mouse");
    EXPECT_EQ(Text(table->GetVendorName(0)), u"Maker");
    // The id text is the fixed 18-unit format with four uppercase hex digits per id.
    EXPECT_EQ(Text(table->GetDeviceID(0)), u"VID=0101, PID=0202");
    EXPECT_EQ(table->GetDeviceVID(0), 0x0101);
    EXPECT_EQ(table->GetDevicePID(0), 0x0202);
    EXPECT_EQ(table->GetDeviceVer(0), 0x3300);
}

TEST_F(ShelfTest, TheCompositeDeviceGivesOneEntryPerCollection) {
    auto table = MakeTable();
    // Gives five entries: mouse A, the three collections and kOddVersion. Only the collections
    // carry 0x3301.
    ASSERT_EQ(table->CreateDeviceTable(0x1A2B, 0x00C3, true), 1);
    std::vector<int> composite;
    for (int i = 0; i < table->GetRecognizedDevices(); ++i) {
        if (table->GetDeviceVer(i) == 0x3301)
            composite.push_back(i);
    }
    ASSERT_EQ(composite.size(), 3u);
    for (int i : composite) {
        EXPECT_EQ(table->GetDeviceVID(i), 0x1A2B);
        EXPECT_EQ(table->GetDevicePID(i), 0x00C3);
    }
    // The three entries share ids and version, so only their paths tell them apart.
    EXPECT_NE(Text(table->GetDevice(composite[0])), Text(table->GetDevice(composite[1])));
    EXPECT_NE(Text(table->GetDevice(composite[1])), Text(table->GetDevice(composite[2])));
}

TEST_F(ShelfTest, TheSkipRuleDoesNotEvenOpenTheInterface) {
    auto table = MakeTable();
    int before = bus_->OpenCount();
    // Five mice are listed, the odd version and the locked one included. Only the skipped
    // collection is not opened, so each collection must be judged by its path before any open.
    table->CreateDeviceTable(kMainIds, 2);
    // Mice listed: mouse A, three collections, the odd version, the locked one and the family;
    // only "&mi_01&col03" is left unopened. Each recorded entry is opened once more for its
    // strings.
    int mice = 6 + static_cast<int>(kFamilyVersions.size());
    // Worked: 14 mice are listed and 13 are opened. 12 are recorded (mouse A, col01, col02, the
    // odd version and 8 family members), each opened once more for strings: 13 + 12 = 25.
    EXPECT_EQ(bus_->OpenCount() - before, mice - 1 + table->GetRecognizedDevices());
}

TEST_F(ShelfTest, AFailedEnumerationLeavesTheTableEmpty) {
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    ASSERT_GT(table->GetRecognizedDevices(), 0);
    // Makes the next ListInterfaces report failure; the table must then drop the entries it
    // already held.
    bus_->SetListingFails(true);
    EXPECT_EQ(table->CreateDeviceTable(0, 0, false), 0);
    EXPECT_EQ(table->GetRecognizedDevices(), 0);
    EXPECT_EQ(table->GetDevice(0), nullptr);
}

// ---- Limits and unreadable interfaces ----

TEST_F(HidClientTest, OnlyTheFirst127InterfacesAreExamined) {
    // One device with 130 interfaces. The first 127 have vendor 0x1111, and only the last three
    // have 0x2222.
    std::vector<SimInterface> many;
    for (int i = 0; i < 130; ++i) {
        uint16_t vid = i < 127 ? 0x1111 : 0x2222;
        // Numbers 1000 to 1129 give each interface a distinct four-digit tail and instance; for
        // example, i = 0 gives "&col1000".
        std::u16string n = platform::FromAscii(std::to_string(1000 + i));
        many.push_back(Interface(PathOf(u"vid_x&pid_y", u"&col" + n, n), vid, 0x0001, 0x3300));
    }
    Attach(many);
    auto table = MakeTable();

    int before = bus_->OpenCount();
    // The three 0x2222 interfaces lie past the first 127, so none is found, although all 127
    // examined ones are opened.
    EXPECT_EQ(table->CreateDeviceTable(0x2222, 0x0001, false), 0);
    EXPECT_EQ(table->GetRecognizedDevices(), 0);
    EXPECT_EQ(bus_->OpenCount() - before, 127);

    EXPECT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    // With no filter, the limit holds too: index 126 is the last of the 127 entries, and 127 gives
    // null.
    ASSERT_EQ(table->GetRecognizedDevices(), 127);
    EXPECT_EQ(Text(table->GetDevice(126)), many[126].path);
    EXPECT_EQ(table->GetDevice(127), nullptr);
}

TEST_F(HidClientTest, UnreadableStringsBecomeASingleSpace) {
    // Resetting the optional makes the device report the product string as unreadable; the table
    // records a single space.
    SimInterface noProduct = Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300);
    noProduct.product.reset();
    SimInterface noMaker = Interface(PathOf(u"vid_1&pid_2", u"", u"2"), 1, 2, 0x3300);
    noMaker.manufacturer.reset();
    Attach({noProduct, noMaker});
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    ASSERT_EQ(table->GetRecognizedDevices(), 2);
    EXPECT_EQ(Text(table->GetDeviceName(0)), u" ");
    EXPECT_EQ(Text(table->GetVendorName(0)), u"Maker");
    // The other interface keeps the default product "Gaming Mouse".
    EXPECT_EQ(Text(table->GetDeviceName(1)), noMaker.product.value());
    EXPECT_EQ(Text(table->GetVendorName(1)), u" ");
}

TEST_F(HidClientTest, DeviceStringsAreCutTo64Units) {
    SimInterface wordy = Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300);
    // 100 units are cut to the first 64, while a string of exactly 64 units is kept whole.
    wordy.product = std::u16string(100, u'p');
    wordy.manufacturer = std::u16string(64, u'm');
    Attach({wordy});
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    EXPECT_EQ(Text(table->GetDeviceName(0)), std::u16string(64, u'p'));
    EXPECT_EQ(Text(table->GetVendorName(0)), std::u16string(64, u'm'));
}

TEST_F(HidClientTest, InterfacesThatCannotBeQueriedAreSkipped) {
    SimInterface locked = Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300);
    locked.openable = false;
    Attach({locked});
    // The restless device is attached between the two others, so its skip must not end the
    // enumeration.
    bus_->Attach(std::make_shared<RestlessDevice>(
        std::vector<SimInterface>{Interface(PathOf(u"vid_1&pid_2", u"", u"2"), 1, 2, 0x3300)}));
    SimInterface fine = Interface(PathOf(u"vid_1&pid_3", u"", u"3"), 1, 3, 0x3300);
    Attach({fine});
    auto table = MakeTable();
    EXPECT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    EXPECT_EQ(Paths(*table), std::vector<std::u16string>{fine.path});
}

TEST_F(HidClientTest, APathThatDoesNotFitTheDetailRecordEndsTheEnumeration) {
    // The detail record holds 1024 bytes: a 4-byte size field and a path of at most 509 units.
    std::u16string longest = u"\\\\?\\hid#" + std::u16string(509 - 8, u'a');
    // 510 units; with its terminator it needs 4 + 511 × 2 = 1026 bytes, 2 more than the record
    // holds.
    std::u16string tooLong = longest + u"b";
    Attach({Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300)});
    // The 8-unit prefix plus 501 units makes 509; with the terminator that is 4 + 510 × 2 = 1024
    // bytes, exactly the record size.
    Attach({Interface(longest, 1, 1, 0x3300)});
    Attach({Interface(tooLong, 1, 1, 0x3300)});
    Attach({Interface(PathOf(u"vid_1&pid_9", u"", u"9"), 1, 9, 0x3300)});
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    // The entries before the overlong path stay; the one after it is never reached.
    ASSERT_EQ(table->GetRecognizedDevices(), 2);
    // Index 1 is the longest path, so a path that exactly fills the record is stored whole.
    EXPECT_EQ(Text(table->GetDevice(1)), longest);
}

// ---- Accessors, copies, texts ----

TEST_F(ShelfTest, AccessorsOutsideTheTableGiveNullAnd0xFFFF) {
    auto table = MakeTable();
    // The version-list HID request records 5 entries: mouse A, col01, col02, col03 and the
    // keyboard.
    ASSERT_EQ(table->CreateDeviceTable(kChipIds, 2, true), 1);
    int count = table->GetRecognizedDevices();
    ASSERT_EQ(count, 5);
    // 126 and 127 lie inside the 127-entry limit but past the count, so the bound checked must be
    // the recorded count.
    for (int index : {-1, count, count + 1, 126, 127, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table->GetDevice(index), nullptr);
        EXPECT_EQ(table->GetDeviceName(index), nullptr);
        EXPECT_EQ(table->GetVendorName(index), nullptr);
        EXPECT_EQ(table->GetDeviceID(index), nullptr);
        EXPECT_EQ(table->GetDeviceVID(index), 0xFFFF);
        EXPECT_EQ(table->GetDevicePID(index), 0xFFFF);
        EXPECT_EQ(table->GetDeviceVer(index), 0xFFFF);
    }
    // The last real index still gives a path, so the cases above fail because of the index, not an
    // empty table.
    EXPECT_NE(table->GetDevice(count - 1), nullptr);
}

TEST_F(ShelfTest, CopiesAreIndependentAndHoldTheirOwnReferences) {
    auto original = MakeTable();
    ASSERT_EQ(original->CreateDeviceTable(kChipIds, 2, false), 1);
    // Written before the copy, so the check at the copy shows that this array is copied along with
    // the table.
    original->SubKeyNames[3][0] = u'k';
    auto copy = std::make_unique<CHidClient>(*original);
    EXPECT_EQ(copy->LibrariesReady, 1);
    EXPECT_EQ(copy->InterfaceClass, kKeyboardInterfaceClass);
    EXPECT_EQ(copy->SubKeyNames[3][0], u'k');
    EXPECT_EQ(Paths(*copy), std::vector<std::u16string>{kKeyboard});

    // The original moves on; the copy keeps its table, and works after the original is gone.
    ASSERT_EQ(original->CreateDeviceTable(0x1A2B, 0x00C3, true), 1);
    EXPECT_EQ(Paths(*copy), std::vector<std::u16string>{kKeyboard});
    original.reset();
    // After the original is destroyed, the copy still enumerates through its own references and
    // finds kVendorZero.
    EXPECT_EQ(copy->CreateDeviceTable(0, 5, false), 1);
    EXPECT_EQ(Paths(*copy), std::vector<std::u16string>{kVendorZero});
}

TEST_F(ShelfTest, AssignmentCopiesTheTableAndKeepsTheTargetsOwnReferences) {
    auto source = MakeTable();
    auto target = MakeTable();
    ASSERT_EQ(source->CreateDeviceTable(0, 5, false), 1);
    ASSERT_EQ(target->CreateDeviceTable(kChipIds, 2, false), 1);
    *target = *source;
    EXPECT_EQ(Paths(*target), std::vector<std::u16string>{kVendorZero});
    EXPECT_EQ(target->InterfaceClass, kHidInterfaceClass);
    EXPECT_NE(target->HidLibrary, source->HidLibrary);

    // The source rebuilds; the target's copied table must not change with it.
    source->CreateDeviceTable(kChipIds, 2, false);
    EXPECT_EQ(Paths(*target), std::vector<std::u16string>{kVendorZero});

    CHidClient& same = *target;
    *target = same;
    EXPECT_EQ(Paths(*target), std::vector<std::u16string>{kVendorZero});
    EXPECT_EQ(target->LibrariesReady, 1);
    source.reset();
    // The target still enumerates after the source is gone, so it holds no reference that the
    // source released.
    EXPECT_EQ(target->CreateDeviceTable(kChipIds, 2, false), 1);
}

TEST_F(HidClientTest, Id2StringIsTheFixedIdentificationFormat) {
    struct Case {
        uint16_t vid, pid;
        std::u16string text;
    };
    // Each text is "VID=" + 4 digits + ", PID=" + 4 digits: 4 + 4 + 6 + 4 = 18 units. 0x0000 shows
    // the zero padding.
    const Case cases[] = {
        {0x1A2B, 0x00C3, u"VID=1A2B, PID=00C3"},
        {0x0000, 0x0000, u"VID=0000, PID=0000"},
        {0xFFFF, 0xABCD, u"VID=FFFF, PID=ABCD"},
        {0x046D, 0xC077, u"VID=046D, PID=C077"},
    };
    auto table = MakeTable();
    for (const Case& c : cases) {
        std::u16string text = table->Id2String(c.vid, c.pid);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 18u);
    }
}

TEST_F(HidClientTest, StringLookupsReuseOneBufferPerKind) {
    SimInterface first = Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300);
    first.product = u"First";
    SimInterface second = Interface(PathOf(u"vid_1&pid_2", u"", u"2"), 1, 2, 0x3300);
    second.product.reset();
    Attach({first, second});
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    CHidClient::DeviceHandle a = table->Open(0);
    CHidClient::DeviceHandle b = table->Open(1);
    ASSERT_NE(a, CHidClient::kInvalidHandle);
    ASSERT_NE(b, CHidClient::kInvalidHandle);
    const char16_t* one = table->Id2ProductString(a);
    EXPECT_EQ(Text(one), u"First");
    // The second product lookup returns the same pointer and overwrites "First", so a caller must
    // copy a string before the next lookup of the same kind.
    const char16_t* two = table->Id2ProductString(b);
    EXPECT_EQ(one, two);
    EXPECT_EQ(Text(two), u" ");
    // The manufacturer lookup is a separate kind; a's manufacturer is still "Maker".
    EXPECT_EQ(Text(table->Id2ManufactureString(a)), u"Maker");
    // The two id texts are compared as pointers: the same buffer serves every id lookup.
    EXPECT_EQ(table->Id2String(1, 2), table->Id2String(3, 4));
    // Close gives 1 for a handle that Open returned.
    EXPECT_EQ(table->Close(a), 1);
    EXPECT_EQ(table->Close(b), 1);
}

TEST_F(HidClientTest, OpenAndCloseGiveAndTakeHandles) {
    Attach({Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300)});
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    // The table has one entry, so index 1 is already outside it.
    for (int index : {-1, 1, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table->Open(index), CHidClient::kInvalidHandle);
    }
    EXPECT_EQ(table->Close(CHidClient::kInvalidHandle), 0);
    // Handle 0 was never given by Open, and closing it gives 0.
    EXPECT_EQ(table->Close(0), 0);
    // Without a handle there is no string: a single space, as for a string the device lacks.
    EXPECT_EQ(Text(table->Id2ProductString(CHidClient::kInvalidHandle)), u" ");
    EXPECT_EQ(Text(table->Id2ManufactureString(0)), u" ");
}

// ---- What a client program writes, compiled with the public header alone ----

const std::u16string kCallMouse = PathOf(u"vid_1a2b&pid_00c3", u"&mi_00&col01", u"1&1-1&0000");
// A second interface on the mouse's device, which is not a mouse and has no strings; as entry 1 it
// gives " | " in the strings test.
const std::u16string kCallVendor = PathOf(u"vid_1a2b&pid_00c3", u"&mi_00&col02", u"1&1-1&0001");
// Version 0 is the only interface that the range 0 to 0 can pass.
const std::u16string kCallVersionZero = PathOf(u"vid_1a2b&pid_00c3", u"", u"2&1-2&0000");
// Version 0x3301 and the keyboard class; a list of 0x3300 and 0x3301 passes it.
const std::u16string kCallKeyboard = PathOf(u"vid_0101&pid_0202", u"", u"3&1-3&0000");

class ClientCallTest : public HidClientTest {
  protected:
    void SetUp() override {
        HidClientTest::SetUp();
        // The vendor interface is attached with mouse false, so only HID-class and version
        // requests list it.
        SimInterface vendor =
            Interface(kCallVendor, client_calls::kVendor, client_calls::kProduct, 0x3300, false);
        vendor.product.reset();
        vendor.manufacturer.reset();
        Attach(
            {Interface(kCallMouse, client_calls::kVendor, client_calls::kProduct, 0x3300), vendor});
        Attach({Interface(kCallVersionZero, client_calls::kVendor, client_calls::kProduct, 0)});
        Attach({Interface(kCallKeyboard, 0x0101, 0x0202, 0x3301, false, true)});
    }
};

// Each call binds to the overload its arguments mean: literal zeros are ids and versions, never
// a null version list; mixed integer types are ids.
TEST_F(ClientCallTest, EveryCallOfAClientBindsToTheOverloadItMeans) {
    // Keyed by the names in client_calls.cpp. Every call must record at least one entry, since
    // each run is expected to give 1.
    const std::map<std::string, std::vector<std::u16string>> expected = {
        {"every HID interface, literal zeros",
         {kCallMouse, kCallVendor, kCallVersionZero, kCallKeyboard}},
        {"every mouse, literal zeros", {kCallMouse, kCallVersionZero}},
        {"uint16_t vendor, literal product", {kCallMouse, kCallVersionZero}},
        {"literal vendor, uint16_t product", {kCallMouse, kCallVersionZero}},
        {"two uint16_t", {kCallMouse, kCallVersionZero}},
        {"int variables", {kCallMouse, kCallVersionZero}},
        {"unsigned and long", {kCallMouse, kCallVersionZero}},
        {"id list", {kCallMouse, kCallVersionZero}},
        {"id list, literal range", {kCallMouse}},
        {"id list, literal zeros as range", {kCallVersionZero}},
        {"id list, uint16_t range", {kCallMouse}},
        {"id list, range and family", {kCallMouse}},
        {"id list, version list", {kCallMouse}},
        {"id list, version vector", {kCallMouse}},
        {"version list, HID class", {kCallMouse, kCallVendor, kCallKeyboard}},
        {"version list, keyboards", {kCallKeyboard}},
    };
    std::size_t count = 0;
    const client_calls::Call* calls = client_calls::TableCalls(count);
    // A call added on one side without an entry on the other fails here before any call runs.
    ASSERT_EQ(count, expected.size());
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(calls[i].name);
        auto want = expected.find(calls[i].name);
        ASSERT_NE(want, expected.end());
        auto table = MakeTable();
        EXPECT_EQ(calls[i].run(*table), 1);
        EXPECT_EQ(Paths(*table), want->second);
    }
}

TEST_F(ClientCallTest, AClientReadsTheStringsOfAnEntryThroughItsHandle) {
    auto table = MakeTable();
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    EXPECT_EQ(client_calls::StringsOfEntry(*table, 0), u"Gaming Mouse|Maker");
    EXPECT_EQ(client_calls::StringsOfEntry(*table, 1), u" | ");
    // Four entries are recorded, so index 4 is past the end and Open gives no handle.
    EXPECT_EQ(client_calls::StringsOfEntry(*table, 4), u"no handle");
}

// ---- A listing kept while the bus says nothing changed ----

// A SimBus that tells a listing generation the test sets (nothing: it cannot tell).
class GenerationBus : public platform::HidBus {
  public:
    // The real SimBus behind the interface, so its ListCount and OpenCount count what the table
    // does.
    std::shared_ptr<SimBus> inner = std::make_shared<SimBus>();
    // nullopt means the bus cannot tell a generation. The table must then list again at every
    // build.
    std::optional<uint64_t> generation;

    std::optional<std::vector<std::u16string>> ListInterfaces(
        platform::InterfaceClass cls) override {
        return inner->ListInterfaces(cls);
    }
    std::unique_ptr<platform::HidDevice> Open(const std::u16string& path,
                                              platform::OpenMode mode) override {
        return inner->Open(path, mode);
    }
    // Returns whatever the test last set, with no link to what is attached.
    std::optional<uint64_t> ListingGeneration() override { return generation; }
};

class KeptListingTest : public testing::Test {
  protected:
    void SetUp() override {
        bus_ = std::make_shared<GenerationBus>();
        platform::InstallHidBus(bus_);
        // Two mice and a keyboard of other makers, and one supported controller.
        Attach({Interface(PathOf(u"vid_0001&pid_0001", u"", u"1&1"), 0x0001, 0x0001, 0x0100)});
        Attach({Interface(PathOf(u"vid_0003&pid_0003", u"", u"1&5"), 0x0003, 0x0003, 0x0100,
                          /*mouse=*/false, /*keyboard=*/true)});
        Attach({Interface(PathOf(u"vid_0002&pid_0002", u"", u"1&2"), 0x0002, 0x0002, 0x0100)});
        Attach(
            {Interface(PathOf(u"vid_1a2b&pid_00c3", u"&mi_00", u"1&3"), 0x1A2B, 0x00C3, 0x3301)});
    }
    void TearDown() override { platform::InstallHidBus(nullptr); }

    // Returns the id so a test can Detach this device again.
    SimBus::DeviceId Attach(std::vector<SimInterface> interfaces) {
        return bus_->inner->Attach(std::make_shared<FakeDevice>(std::move(interfaces)));
    }
    // A version list holding only 0x3301, with true, which selects the HID class.
    int Build(CHidClient& table) { return table.CreateDeviceTable(kChips.data(), 1, true); }
    int Lists() const { return bus_->inner->ListCount(); }
    int Opens() const { return bus_->inner->OpenCount(); }

    // Static so Build's pointer stays valid for every call.
    static constexpr std::array<uint16_t, 1> kChips{0x3301};
    std::shared_ptr<GenerationBus> bus_;
};

TEST_F(KeptListingTest, AnUnchangedGenerationListsNothingAndOpensOnlyTheRecordedEntry) {
    bus_->generation = 7;
    CHidClient table;
    ASSERT_EQ(Build(table), 1);
    const std::vector<std::u16string> first = {table.GetDevice(0)};
    // Counts taken after the first build, which did list once.
    const int lists = Lists();
    const int opens = Opens();
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_EQ(Build(table), 1);
        ASSERT_EQ(table.GetRecognizedDevices(), 1);
        EXPECT_EQ(Text(table.GetDevice(0)), first[0]);
        EXPECT_EQ(Text(table.GetDeviceName(0)), u"Gaming Mouse");
    }
    EXPECT_EQ(Lists(), lists);
    // Three builds add no listing and one open each: the recorded controller is reopened for its
    // strings.
    EXPECT_EQ(Opens() - opens, 3);  // the controller's strings, once a build
}

TEST_F(KeptListingTest, WhatTheBusCannotTellOrAChangedGenerationIsListedAgain) {
    struct Case {
        const char* name;
        std::optional<uint64_t> before;
        std::optional<uint64_t> after;
        bool listedAgain;
    };
    // Only an unchanged generation on both sides may keep the listing. A missing value, before or
    // after, forces a new listing.
    const Case cases[] = {
        {"same generation", 3, 3, false},
        {"new generation", 3, 4, true},
        {"bus cannot tell", std::nullopt, std::nullopt, true},
        {"bus stops telling", 3, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHidClient table;
        // Each case starts a new table.
        bus_->generation = c.before;
        ASSERT_EQ(Build(table), 1);
        // A second controller arrives; only a new listing can see it.
        const auto second = Attach(
            {Interface(PathOf(u"vid_1a2b&pid_00c3", u"&mi_00", u"1&4"), 0x1A2B, 0x00C3, 0x3301)});
        bus_->generation = c.after;
        const int lists = Lists();
        ASSERT_EQ(Build(table), 1);
        EXPECT_EQ(Lists() - lists, c.listedAgain ? 1 : 0);
        EXPECT_EQ(table.GetRecognizedDevices(), c.listedAgain ? 2 : 1);
        // Detaching the second controller returns the bus to one controller for the next case.
        bus_->inner->Detach(second);
    }
}

TEST_F(KeptListingTest, EachKindOfEnumerationGetsItsOwnListing) {
    bus_->generation = 1;
    CHidClient table;
    // The HID-class listing by chip id, then the mouse-class listing by ids, on one generation.
    ASSERT_EQ(Build(table), 1);
    // The keyboard is in the HID class only: the mouse-class listing by vendor and product id
    // (which skips no collection, as the HID-class listing) does not find it.
    const auto keyboard = static_cast<uint16_t>(0x0003);
    // The id form with vendor = product = 0x0003 finds no mouse, since the keyboard is not a
    // mouse.
    EXPECT_EQ(table.CreateDeviceTable(keyboard, keyboard, /*mouse=*/true), 0);
    EXPECT_EQ(table.CreateDeviceTable(keyboard, keyboard, /*mouse=*/false), 1);
    const SUsbId others[] = {{0x0001, 0x0001}, {0x0002, 0x0002}, {0x0003, 0x0003}};
    // A mouse-class id list leaves out the keyboard. The two mice come in attach order, so entry 0
    // is vendor 0x0001.
    ASSERT_EQ(table.CreateDeviceTable(others, 3), 1);
    EXPECT_EQ(table.GetRecognizedDevices(), 2);
    EXPECT_EQ(table.GetDeviceVID(0), 0x0001);
    // The chip listing must come back, not the id list's mice, although the generation never
    // changed.
    ASSERT_EQ(Build(table), 1);
    EXPECT_EQ(table.GetRecognizedDevices(), 1);
    EXPECT_EQ(table.GetDeviceVer(0), 0x3301);
}

TEST_F(KeptListingTest, AnEntryThatCanNoLongerBeOpenedIsNotRecorded) {
    bus_->generation = 5;
    CHidClient table;
    ASSERT_EQ(Build(table), 1);
    // The bus keeps its generation (it has not looked yet), but the controller is gone.
    bus_->inner->DetachAll();
    // The reopen fails, so the kept entry is dropped and the result is 0.
    EXPECT_EQ(Build(table), 0);
    EXPECT_EQ(table.GetRecognizedDevices(), 0);
}

// ---- No exception leaves the library ----

// A bus whose every step can be told to run out of memory.
class ThrowingBus : public platform::HidBus {
  public:
    // None throws nowhere; each other step throws std::bad_alloc while it is the selected one.
    enum class Step { None, List, Open, Attributes, Product, Manufacturer };
    // Atomic, and read at each step through ThrowAt.
    std::atomic<Step> failing{Step::None};

    std::optional<std::vector<std::u16string>> ListInterfaces(platform::InterfaceClass) override {
        ThrowAt(Step::List);
        // Always one path, so a table built without a failure has exactly entry 0.
        return std::vector<std::u16string>{kPath};
    }
    std::unique_ptr<platform::HidDevice> Open(const std::u16string&, platform::OpenMode) override {
        ThrowAt(Step::Open);
        return std::make_unique<Device>(*this);
    }

    static inline const std::u16string kPath = PathOf(u"vid_1a2b&pid_00c3", u"", u"1&1-1&0000");

  private:
    void ThrowAt(Step step) const {
        if (failing.load() == step)
            throw std::bad_alloc();
    }

    // Holds the bus by reference, so each call consults the step selected at that moment; it must
    // not outlive the bus.
    class Device : public platform::HidDevice {
      public:
        explicit Device(ThrowingBus& bus) : bus_(bus) {}
        bool GetAttributes(HidAttributes& out) override {
            bus_.ThrowAt(Step::Attributes);
            // Vendor 0x1A2B, product 0x00C3 and version 0x3300, which pass the 0,0 filter used
            // below.
            out = {0x1A2B, 0x00C3, 0x3300};
            return true;
        }
        bool GetProductString(char16_t* buffer, std::size_t bytes) override {
            bus_.ThrowAt(Step::Product);
            return Copy(u"Gaming Mouse", buffer, bytes);
        }
        bool GetManufacturerString(char16_t* buffer, std::size_t bytes) override {
            bus_.ThrowAt(Step::Manufacturer);
            return Copy(u"Maker", buffer, bytes);
        }
        bool GetCaps(platform::HidCaps&) override { return false; }
        bool SetFeature(const uint8_t*, std::size_t) override { return false; }
        bool GetFeature(uint8_t*, std::size_t) override { return false; }
        bool ReadInput(uint8_t*, std::size_t, std::size_t&) override { return false; }

      private:
        // bytes is the buffer size in bytes. One unit is kept for the terminator; for example, 10
        // bytes holds 4 units plus 0.
        static bool Copy(std::u16string_view text, char16_t* buffer, std::size_t bytes) {
            std::size_t units = std::min(text.size(), bytes / sizeof(char16_t) - 1);
            std::copy_n(text.begin(), units, buffer);
            buffer[units] = 0;
            return true;
        }
        ThrowingBus& bus_;
    };
};

TEST(HidClientExceptions, NoExceptionLeavesTheTable) {
    using Step = ThrowingBus::Step;
    auto bus = std::make_shared<ThrowingBus>();
    // Not a fixture, so the test installs its own bus and clears it at the end.
    platform::InstallHidBus(bus);
    struct Case {
        const char* name;
        Step step;
        int result;
        std::u16string product;
        std::u16string manufacturer;
    };
    // A throw while listing, opening or reading attributes loses the only interface, giving 0. A
    // throw in a string read records the entry with that string as a single space.
    const Case cases[] = {
        {"listing", Step::List, 0, u"", u""},
        {"opening", Step::Open, 0, u"", u""},
        {"attributes", Step::Attributes, 0, u"", u""},
        {"product string: recorded as unreadable", Step::Product, 1, u" ", u"Maker"},
        {"manufacturer string: recorded as unreadable", Step::Manufacturer, 1, u"Gaming Mouse",
         u" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<CHidClient>();
        bus->failing = c.step;
        // Starts at -1, so a throw that skipped the assignment would show as a wrong result.
        int result = -1;
        EXPECT_NO_THROW(result = table->CreateDeviceTable(0, 0, false));
        EXPECT_EQ(result, c.result);
        if (c.result == 1) {
            EXPECT_EQ(Text(table->GetDeviceName(0)), c.product);
            EXPECT_EQ(Text(table->GetVendorName(0)), c.manufacturer);
        }
    }

    auto table = std::make_unique<CHidClient>();
    bus->failing = Step::None;
    ASSERT_EQ(table->CreateDeviceTable(0, 0, false), 1);
    // Open must catch the throw and give kInvalidHandle.
    bus->failing = Step::Open;
    CHidClient::DeviceHandle handle = 0;
    EXPECT_NO_THROW(handle = table->Open(0));
    EXPECT_EQ(handle, CHidClient::kInvalidHandle);
    bus->failing = Step::None;
    handle = table->Open(0);
    ASSERT_NE(handle, CHidClient::kInvalidHandle);
    bus->failing = Step::Product;
    // The string lookups on a valid handle must also catch the throw and give a single space.
    EXPECT_NO_THROW(EXPECT_EQ(Text(table->Id2ProductString(handle)), u" "));
    bus->failing = Step::Manufacturer;
    EXPECT_NO_THROW(EXPECT_EQ(Text(table->Id2ManufactureString(handle)), u" "));
    EXPECT_EQ(table->Close(handle), 1);
    // Clears the installed bus before the next test.
    platform::InstallHidBus(nullptr);
}

// The lookup buffers are per thread: two tables filled on two threads never see each other's
// strings (ThreadSanitizer reports any shared buffer).
TEST_F(HidClientTest, TablesOnTwoThreadsKeepTheirOwnStrings) {
    SimInterface left = Interface(PathOf(u"vid_1&pid_1", u"", u"1"), 1, 1, 0x3300);
    left.product = u"Left";
    SimInterface right = Interface(PathOf(u"vid_2&pid_2", u"", u"2"), 2, 2, 0x3300);
    right.product = u"Right";
    Attach({left, right});
    // Each thread fills its own table 200 times with vendor = product = id, which picks exactly
    // one interface. Once ok turns false, the && stops further calls.
    auto fill = [](uint16_t id, std::u16string product, bool& ok) {
        auto table = std::make_unique<CHidClient>();
        ok = true;
        for (int round = 0; round < 200; ++round) {
            ok = ok && table->CreateDeviceTable(id, id, false) == 1 &&
                 Text(table->GetDeviceName(0)) == product &&
                 Text(table->GetDeviceID(0)) ==
                     (id == 1 ? u"VID=0001, PID=0001" : u"VID=0002, PID=0002");
        }
    };
    bool leftOk = false;
    bool rightOk = false;
    // std::ref lets the thread write the caller's bool; both threads are joined before the flags
    // are read.
    std::thread a(fill, uint16_t{1}, u"Left", std::ref(leftOk));
    std::thread b(fill, uint16_t{2}, u"Right", std::ref(rightOk));
    a.join();
    b.join();
    EXPECT_TRUE(leftOk);
    EXPECT_TRUE(rightOk);
}

}  // namespace
