// The memory editor ("讀取下一個", "寫入", "寫入下一個") and "寫入USB" through the engineering
// window against the virtual controller.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "eeprom_fixture.h"

namespace e2e {
namespace {

// How the boxes show a byte: "0x" and lower-case digits without leading zeros.
std::u16string HexText(unsigned value) {
    // Formats as "0x" with lower-case digits and no leading zeros: 0xA5 gives "0xa5", 0 gives
    // "0x0", 0x8040 gives "0x8040".
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    // Each ASCII char widens to one char16_t; the text holds only ASCII.
    return std::u16string(text, text + std::strlen(text));
}

// ---- Memory editor ----------------------------------------------------------------------------

struct EditorCase {
    // Also serves as the name of the test instance.
    const char* name;
    std::u16string address;  // typed into the address box
    std::u16string data;     // typed into the data box
    // The button id clicked after both boxes are typed.
    int button;
    // Address box text expected after the click: stepped on by the next-buttons, unchanged after a
    // refusal or a plain write.
    std::u16string addressAfter;
    // Expected message boxes in order; empty means none.
    std::vector<std::u16string> messages;
    // Indexed through & 0x7FFF, so 0x8001 reads byte 1 of the snapshot.
    int readAddress;   // the byte that the data box shows afterwards; -1: the box keeps `data`
    // Compared with the list of written addresses and with the EEPROM byte at writeAddress &
    // 0x7FFF.
    int writeAddress;  // the write that reaches the controller; -1: none
    uint8_t written;
    // When set, it runs after typing and before the click, and its case skips the write checks.
    std::function<void(VirtualController&)> fault;
};

class MemoryEditorCases : public EepromWindowTest,
                          public ::testing::WithParamInterface<EditorCase> {};

// Types the address and data, optionally breaks the controller, clicks the button, then checks the
// address box, the messages, the data box, the writes and the run-state line.
TEST_P(MemoryEditorCases, StepReadAndWriteSingleBytes) {
    const EditorCase& c = GetParam();
    VirtualController& controller = AddController();
    // Snapshot taken before the session, so the expected read value is the byte the controller
    // held at the start.
    const Bytes before = controller.Eeprom();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kMemoryAddressEdit, c.address));
        ASSERT_TRUE(window.TypeText(ids::kMemoryDataEdit, c.data));
        // Applied after typing, so only the click meets the fault.
        if (c.fault)
            c.fault(controller);
        ASSERT_TRUE(window.Click(c.button));
    });
    EXPECT_EQ(Control(ids::kMemoryAddressEdit).text, c.addressAfter);
    EXPECT_EQ(Messages(), c.messages);
    // For ReadNextStepsOn, 0x1F steps to 0x20 and the box must show the snapshot byte at 0x20;
    // cases with -1 expect the typed data untouched.
    const std::u16string shown =
        c.readAddress < 0 ? c.data
                          : HexText(before[static_cast<std::size_t>(c.readAddress & 0x7FFF)]);
    EXPECT_EQ(Control(ids::kMemoryDataEdit).text, shown);
    const auto writes = WrittenAddresses(controller);
    if (c.fault) {
        // The controller refused what it was sent; what it kept of it is not the point.
    } else if (c.writeAddress < 0) {
        EXPECT_TRUE(writes.empty());
    } else {
        // Exactly one write, at the address with its mark kept: WriteKeepsTheMark expects 0x8040
        // in the list and the byte at 0x40 in the EEPROM.
        EXPECT_EQ(writes, std::vector<int>{c.writeAddress});
        EXPECT_EQ(controller.Eeprom()[static_cast<std::size_t>(c.writeAddress & 0x7FFF)],
                  c.written);
    }
    // A write that went through says what it wrote where; nothing else fills the line.
    const bool wrote = !c.fault && c.writeAddress >= 0;
    // For WriteTakesTheByte the line must end in "0x40: 0xa5"; refused presses, faulty presses and
    // reads leave it empty.
    EXPECT_EQ(Control(ids::kRunStateText).text,
              wrote ? u"已寫入位址 " + HexText(static_cast<uint32_t>(c.writeAddress)) + u": " +
                          HexText(c.written)
                    : u"");
}

// Makes the controller answer status with 0xB2 for good; every case that uses it expects the click
// to end in an error message.
void Refuse(VirtualController& controller) {
    controller.AnswerStatus(0xB2, VirtualController::kForever);
}

// Fields are positional in EditorCase order: name, address, data, button, address after, messages,
// read address, write address, written byte and fault. ReadNext reads the byte after the typed
// address, so an empty box reads 0, and from 0x1fff the step would pass the last byte, so it is
// refused without moving. The 0x8000 mark survives the step to 0x8001, and bad data still lets
// WriteNext step on while writing nothing.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryEditorCases,
                         ::testing::Values(EditorCase{"ReadNextFromAnEmptyBoxReadsZero",
                                                      u"",
                                                      u"",
                                                      ids::kMemoryReadNextButton,
                                                      u"0x0",
                                                      {},
                                                      0,
                                                      -1,
                                                      0,
                                                      {}},
                                           EditorCase{"ReadNextStepsOn",
                                                      u"0x1F",
                                                      u"",
                                                      ids::kMemoryReadNextButton,
                                                      u"0x20",
                                                      {},
                                                      0x20,
                                                      -1,
                                                      0,
                                                      {}},
                                           EditorCase{"ReadNextPastTheLastByteIsRefused",
                                                      u"0x1fff",
                                                      u"",
                                                      ids::kMemoryReadNextButton,
                                                      u"0x1fff",
                                                      {u"位址錯誤: 0x1fff"},
                                                      -1,
                                                      -1,
                                                      0,
                                                      {}},
                                           EditorCase{"ReadNextKeepsTheMark",
                                                      u"0x8000",
                                                      u"",
                                                      ids::kMemoryReadNextButton,
                                                      u"0x8001",
                                                      {},
                                                      0x8001,
                                                      -1,
                                                      0,
                                                      {}},
                                           EditorCase{"ABadAddressIsRefused",
                                                      u"0x1g",
                                                      u"",
                                                      ids::kMemoryReadNextButton,
                                                      u"0x1g",
                                                      {u"位址錯誤: 0x1g"},
                                                      -1,
                                                      -1,
                                                      0,
                                                      {}},
                                           EditorCase{"AFailedReadNamesTheAddress",
                                                      u"0x40",
                                                      u"",
                                                      ids::kMemoryReadNextButton,
                                                      u"0x41",
                                                      {u"此位址資料讀取錯誤: 41"},
                                                      -1,
                                                      -1,
                                                      0,
                                                      Refuse},
                                           EditorCase{"WriteTakesTheByte",
                                                      u"0x40",
                                                      u"0xa5",
                                                      ids::kMemoryWriteButton,
                                                      u"0x40",
                                                      {},
                                                      -1,
                                                      0x40,
                                                      0xA5,
                                                      {}},
                                           EditorCase{"WriteKeepsTheMark",
                                                      u"0x8040",
                                                      u"0x11",
                                                      ids::kMemoryWriteButton,
                                                      u"0x8040",
                                                      {},
                                                      -1,
                                                      0x8040,
                                                      0x11,
                                                      {}},
                                           EditorCase{"ANegativeAddressIsRefused",
                                                      u"-1",
                                                      u"0x11",
                                                      ids::kMemoryWriteButton,
                                                      u"-1",
                                                      {u"位址錯誤: -1"},
                                                      -1,
                                                      -1,
                                                      0,
                                                      {}},
                                           EditorCase{"AFailedWriteNamesTheData",
                                                      u"0x40",
                                                      u"0x12",
                                                      ids::kMemoryWriteButton,
                                                      u"0x40",
                                                      {u"寫入此位址資料錯誤: 0x12"},
                                                      -1,
                                                      -1,
                                                      0,
                                                      Refuse},
                                           EditorCase{"WriteNextStepsOn",
                                                      u"0x40",
                                                      u"0x33",
                                                      ids::kMemoryWriteNextButton,
                                                      u"0x41",
                                                      {},
                                                      -1,
                                                      0x41,
                                                      0x33,
                                                      {}},
                                           EditorCase{"WriteNextWithBadDataStillStepsOn",
                                                      u"0x40",
                                                      u"zz",
                                                      ids::kMemoryWriteNextButton,
                                                      u"0x41",
                                                      {u"資料錯誤: zz"},
                                                      -1,
                                                      -1,
                                                      0,
                                                      {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A press that the editor refuses with `message`: both boxes keep their texts and nothing is read
// or written.
EditorCase Refusal(const char* name, std::u16string address, std::u16string data, int button,
                   std::u16string message) {
    // The address doubles as the expected address after the click, readAddress -1 keeps the typed
    // data in the data box, and writeAddress -1 demands that nothing is written.
    return EditorCase{name, address, std::move(data), button, address, {std::move(message)}, -1, -1,
                      0,    {}};
}

// Short names keep each refusal row of the table below on one line.
constexpr int kWrite = ids::kMemoryWriteButton;
constexpr int kReadNext = ids::kMemoryReadNextButton;
constexpr int kWriteNext = ids::kMemoryWriteNextButton;
// 20 characters: one more than the box reads, and its first 19 are another number (4).
const std::u16string kLongAddress = u"0x000000000000000040";

// A number that the address or data box cannot hold is refused, never wrapped or cut to the
// last number of the box.
INSTANTIATE_TEST_SUITE_P(
    NumbersThatDoNotFit, MemoryEditorCases,
    ::testing::Values(
        Refusal("AnAddressBeyond32Bits", u"0x100000010", u"0x11", kWrite, u"位址錯誤: 0x100000010"),
        Refusal("ADecimalAddressBeyond32Bits", u"4294967360", u"0x11", kWrite,
                u"位址錯誤: 4294967360"),
        Refusal("ReadNextBeyond32Bits", u"0x10000000f", u"", kReadNext, u"位址錯誤: 0x10000000f"),
        Refusal("WriteNextBeyond32Bits", u"4294967359", u"0x11", kWriteNext,
                u"位址錯誤: 4294967359"),
        Refusal("TwoAddresses", u"0x1fff 0x30", u"0x11", kWrite, u"位址錯誤: 0x1fff 0x30"),
        Refusal("TwoAddressesOnReadNext", u"0x1fff,0x30", u"", kReadNext, u"位址錯誤: 0x1fff,0x30"),
        Refusal("AnAddressEndingInASpace", u"0x30 ", u"0x11", kWrite, u"位址錯誤: 0x30 "),
        Refusal("ReadNextFromANegativeAddress", u"-1", u"", kReadNext, u"位址錯誤: -1"),
        EditorCase{"AnAddressLongerThanTheBox",
                   kLongAddress,
                   u"0x11",
                   kWrite,
                   kLongAddress,
                   {u"位址錯誤: " + kLongAddress.substr(0, 19)},
                   -1,
                   -1,
                   0,
                   {}},
        Refusal("DataAbove255", u"0x40", u"300", kWrite, u"資料錯誤: 300"),
        Refusal("DataWithBitsAboveTheByte", u"0x40", u"0x1a5", kWrite, u"資料錯誤: 0x1a5"),
        Refusal("DataBeyond32Bits", u"0x40", u"0x100000011", kWrite, u"資料錯誤: 0x100000011"),
        Refusal("NegativeData", u"0x40", u"-1", kWrite, u"資料錯誤: -1"),
        Refusal("TwoDataBytes", u"0x40", u"0x12 0x34", kWrite, u"資料錯誤: 0x12 0x34")),
    [](const auto& info) { return std::string(info.param.name); });

// Plain fixture for editor tests that take no parameters.
class MemoryEditorTest : public EepromWindowTest {};

// A byte the editor wrote is no longer trusted by the cache: the next burn writes it again.
TEST_F(MemoryEditorTest, AnEditorWriteMakesTheNextBurnWriteTheByteAgain) {
    // The same .Dat answer is queued twice, once for each burn.
    VirtualController& controller = AddController();
    // Two bytes: 0x11 at 0x40 and 0x22 at 0x41.
    const auto dat = WriteDat("one.Dat", {{0x40, 0x11}, {0x41, 0x22}});
    backend_.QueueFileAnswer(dat);
    backend_.QueueFileAnswer(dat);
    Session([&](HeadlessWindow& window) {
        ClickAndFinish(window, ids::kBurnButton);
        ASSERT_TRUE(window.TypeText(ids::kMemoryAddressEdit, u"0x40"));
        ASSERT_TRUE(window.TypeText(ids::kMemoryDataEdit, u"0x99"));
        ASSERT_TRUE(window.Click(ids::kMemoryWriteButton));
        // The second burn comes after the editor changed 0x40 to 0x99.
        ClickAndFinish(window, ids::kBurnButton);
    });
    // The first burn writes 0x40 and 0x41, the editor writes 0x40, and the second burn writes only
    // 0x40 again, since 0x41 was not touched in between.
    EXPECT_EQ(WrittenAddresses(controller), (std::vector<int>{0x40, 0x41, 0x40, 0x40}));
    // The second burn puts the file's 0x11 back over the editor's 0x99.
    EXPECT_EQ(controller.Eeprom()[0x40], 0x11);
}

// ---- USB identity -----------------------------------------------------------------------------

struct IdentityCase {
    const char* name;
    // Chip id of the virtual controller.
    uint16_t controllerChip;
    std::optional<uint16_t> chipModel;  // the protocol object's model, when it differs
    std::u16string manufacturer;
    std::u16string product;
    // Expected area bytes by address; empty: refused with the message below.
    std::vector<std::pair<int, uint8_t>> bytes;
    // Checked only when bytes is empty.
    std::u16string refusal{};
};

// The refusal of a name box: the field, and what it takes.
std::u16string NameRefused(std::u16string_view field) {
    // Both name boxes are held to 47 characters, each within 0x01 to 0xfe; the field name sits
    // between the fixed head and tail of the message.
    return u"USB資訊輸入錯誤! " + std::u16string(field) +
           u": 最多 47 個字元, 每個字元須在 0x01 至 0xfe 之間";
}

// Builds the expected writes in the order they must happen: the four id bytes at 26 to 29, the
// maker's length at 30 and its bytes from 31, then the product's length plus one at 78, its length
// at 79 and its bytes from 80. For "AB" and "XYZ": 30 holds 2, 31 and 32 hold A and B, 78 holds 4,
// 79 holds 3, and 80 to 82 hold X, Y and Z.
std::vector<std::pair<int, uint8_t>> AreaOf(std::vector<uint8_t> ids, const std::u16string& maker,
                                            const std::u16string& product) {
    std::vector<std::pair<int, uint8_t>> bytes;
    int address = 26;
    for (uint8_t b : ids) bytes.push_back({address++, b});
    bytes.push_back({30, static_cast<uint8_t>(maker.size())});
    address = 31;
    // A 47-character maker fills 31 to 77 and ends just before 78; each character is cut to its
    // low byte.
    for (char16_t c : maker) bytes.push_back({address++, static_cast<uint8_t>(c)});
    if (!product.empty()) {
        bytes.push_back({78, static_cast<uint8_t>(product.size() + 1)});
        bytes.push_back({79, static_cast<uint8_t>(product.size())});
        address = 80;
        for (char16_t c : product) bytes.push_back({address++, static_cast<uint8_t>(c)});
    } else {
        // An empty product writes only 0 at 78, and nothing goes to 79 or beyond.
        bytes.push_back({78, 0});
    }
    return bytes;
}

// The typed ids 0x1234 and 0x5678, low byte first, with the product id ahead of the vendor id.
const std::vector<uint8_t> kProductFirst = {0x78, 0x56, 0x34, 0x12};
// The same ids with the vendor id first.
const std::vector<uint8_t> kVendorFirst = {0x34, 0x12, 0x78, 0x56};
// 47 characters is the most a name box takes; 48 is one over.
const std::u16string k47(47, u'M');
const std::u16string k48(48, u'M');

class UsbIdentity : public EepromWindowTest, public ::testing::WithParamInterface<IdentityCase> {};

// Sets the controller's chip, optionally a different model on the protocol object, types the ids
// and names, presses "寫入USB" and lets it finish, then reads 26 to 29 back through the editor.
TEST_P(UsbIdentity, WritesTheAreaInTheChipsByteOrderAndReadsItBack) {
    const IdentityCase& c = GetParam();
    emulator::Config config = DefaultConfig();
    config.chipId = c.controllerChip;
    VirtualController& controller = AddController(config);
    const Bytes before = controller.Eeprom();
    std::vector<std::u16string> readBack;
    Session([&](HeadlessWindow& window) {
        // Lets a 0x3301 controller be driven as another model, so the byte order follows the model
        // rather than the controller.
        if (c.chipModel)
            dialog_->Tovik().SetChipModel(*c.chipModel);
        ASSERT_TRUE(window.TypeText(ids::kVendorIdEdit, u"0x1234"));
        ASSERT_TRUE(window.TypeText(ids::kProductIdEdit, u"0x5678"));
        ASSERT_TRUE(window.TypeText(ids::kManufacturerEdit, c.manufacturer));
        ASSERT_TRUE(window.TypeText(ids::kProductEdit, c.product));
        // Only chip 0x3301 keeps an EEPROM signature; for the others "寫入USB" asks whether to
        // write anyway (No by default) after its own question: the user answers both with Yes.
        if (!c.bytes.empty() && c.chipModel.value_or(c.controllerChip) != 0x3301) {
            // One Yes for each of the two questions, queued before the click that asks them.
            backend_.QueueBoxAnswer(platform::BoxResult::Yes);
            backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        }
        ASSERT_TRUE(window.Click(ids::kWriteUsbButton));
        if (!c.bytes.empty()) {
            // The writing proceeds on a 30 ms timer step, checked right after the click.
            EXPECT_EQ(window.TimerPeriod(timer_ids::kUsbInfoStep), Millis(30));
        }
        FinishRuns(window);
        // Read back through the memory editor: the ids at 26 to 29.
        ASSERT_TRUE(window.TypeText(ids::kMemoryAddressEdit, u"25"));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(window.Click(ids::kMemoryReadNextButton));
            readBack.push_back(Control(ids::kMemoryDataEdit).text);
        }
    });
    const Bytes after = controller.Eeprom();
    // A refused case shows one message, writes no EEPROM byte and leaves the area unchanged.
    if (c.bytes.empty()) {
        EXPECT_EQ(Messages(), std::vector<std::u16string>{c.refusal});
        EXPECT_EQ(EepromWrites(controller), 0u);
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"USB 資訊寫入 OK!"});
    // The expected EEPROM is the snapshot with each listed byte replaced.
    Bytes expected = before;
    std::vector<int> addresses;
    for (const auto& [address, value] : c.bytes) {
        expected[static_cast<std::size_t>(address)] = value;
        addresses.push_back(address);
    }
    EXPECT_EQ(after, expected);
    // The write order must match the order AreaOf lists the bytes in.
    EXPECT_EQ(WrittenAddresses(controller), addresses) << Describe(controller.Log().All());
    // The first four entries of bytes are the ids at 26 to 29, in the chip's order.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(readBack[i], HexText(c.bytes[i].second)) << i;
    }
    // The bar ends at its end, though the filler after the last byte was skipped.
    EXPECT_EQ(Control(ids::kProgress).progress.upper, 102);
    // Position equal to the upper end of 102 means the bar was filled, not stopped short.
    EXPECT_EQ(Control(ids::kProgress).progress.position, 102);
}

// Chip2300 runs on a 0x3301 controller with a 0x2300 model and gets the product-first order, while
// 0x3300 and 0x3301 get vendor first. The refusal rows cover a 48-character name, a character
// beyond one byte, U+00FF and a zero character, each naming the box that failed.
INSTANTIATE_TEST_SUITE_P(
    Chips, UsbIdentity,
    ::testing::Values(
        IdentityCase{"Chip2300", 0x3301, 0x2300, u"AB", u"XYZ",
                     AreaOf(kProductFirst, u"AB", u"XYZ")},
        IdentityCase{"Chip3300", 0x3300, std::nullopt, u"AB", u"XYZ",
                     AreaOf(kVendorFirst, u"AB", u"XYZ")},
        IdentityCase{"Chip3301EmptyStrings", 0x3301, std::nullopt, u"", u"",
                     AreaOf(kVendorFirst, u"", u"")},
        IdentityCase{"Chip2300With47Characters", 0x3301, 0x2300, k47, k47,
                     AreaOf(kProductFirst, k47, k47)},
        IdentityCase{"Chip3300With47Characters", 0x3300, std::nullopt, k47, k47,
                     AreaOf(kVendorFirst, k47, k47)},
        IdentityCase{"ManufacturerOf48Characters",
                     0x3301,
                     std::nullopt,
                     k48,
                     u"XYZ",
                     {},
                     NameRefused(u"Manufacturer")},
        IdentityCase{"ProductOf48Characters",
                     0x3300,
                     std::nullopt,
                     u"AB",
                     k48,
                     {},
                     NameRefused(u"Device Name")},
        IdentityCase{"ACharacterBeyondOneByte",
                     0x3301,
                     std::nullopt,
                     u"Ostrel\u2122",
                     u"XYZ",
                     {},
                     NameRefused(u"Manufacturer")},
        // 255 marks an entry with nothing to write: the old byte would stay in its place.
        IdentityCase{"AManufacturerWithU00FF",
                     0x3301,
                     std::nullopt,
                     u"Ostrel\u00FF",
                     u"XYZ",
                     {},
                     NameRefused(u"Manufacturer")},
        IdentityCase{"AProductWithU00FF",
                     0x3300,
                     std::nullopt,
                     u"AB",
                     u"\u00FFXYZ",
                     {},
                     NameRefused(u"Device Name")},
        IdentityCase{"AZeroCharacter",
                     0x3301,
                     std::nullopt,
                     std::u16string(u"A\0B", 3),
                     u"XYZ",
                     {},
                     NameRefused(u"Manufacturer")}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain fixture for the identity tests that take no parameters.
class UsbIdentityTest : public EepromWindowTest {};

// An id pair typed before "寫入USB", with the single message expected.
struct IdBoxCase {
    const char* name;
    std::u16string vendorId;
    std::u16string productId;
    std::u16string message;
};

class UsbIdBoxes : public EepromWindowTest, public ::testing::WithParamInterface<IdBoxCase> {};

// Only the id boxes are typed; an id that does not parse must stop the write before any EEPROM
// byte is sent.
TEST_P(UsbIdBoxes, AnIdThatIsNoNumberIsNamedWithWhatItTakes) {
    const IdBoxCase& c = GetParam();
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kVendorIdEdit, c.vendorId));
        ASSERT_TRUE(window.TypeText(ids::kProductIdEdit, c.productId));
        ClickAndFinish(window, ids::kWriteUsbButton);
    });
    EXPECT_EQ(Messages(), std::vector<std::u16string>{c.message});
    EXPECT_EQ(EepromWrites(controller), 0u);
}

// Vendor and product errors carry different field names; with both wrong, only VID is named.
INSTANTIATE_TEST_SUITE_P(
    Ids, UsbIdBoxes,
    ::testing::Values(IdBoxCase{"Vendor", u"0x12G4", u"0x5678",
                                u"USB資訊輸入錯誤! VID: 須為數字 (十進位, 或 0x 開頭的十六進位)"},
                      IdBoxCase{"Product", u"0x1234", u"56y8",
                                u"USB資訊輸入錯誤! PID: 須為數字 (十進位, 或 0x 開頭的十六進位)"},
                      // The first box of the window that is wrong is the one named.
                      IdBoxCase{"Both", u"z", u"z",
                                u"USB資訊輸入錯誤! VID: 須為數字 (十進位, 或 0x 開頭的十六進位)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the manufacturer is typed; the other boxes keep the window's defaults.
TEST_F(UsbIdentityTest, TheSameIdentityTwiceSendsNothingTheSecondTime) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.TypeText(ids::kManufacturerEdit, u"AB"));
        ClickAndFinish(window, ids::kWriteUsbButton);
        // The number of writes after the first press, the baseline for the second.
        const std::size_t writes = EepromWrites(controller);
        EXPECT_GT(writes, 0u);
        ClickAndFinish(window, ids::kWriteUsbButton);
        // The identical second press adds no EEPROM write, yet it still reports OK, as the
        // messages below show.
        EXPECT_EQ(EepromWrites(controller), writes);
    });
    // Two identical OK messages, one for each press.
    EXPECT_EQ(Messages(), std::vector<std::u16string>(2, u"USB 資訊寫入 OK!"));
}

// Unplugs the controller after three EEPROM writes, then tries a second identity against the
// missing controller.
TEST_F(UsbIdentityTest, AControllerPulledOutStopsTheWriting) {
    VirtualController& controller = AddController();
    Session([&](HeadlessWindow& window) {
        ASSERT_TRUE(window.Click(ids::kWriteUsbButton));
        // Waits until at least three writes have reached the controller, bounded by kRunLimit.
        ASSERT_TRUE(window.RunUntil([&] { return EepromWrites(controller) >= 3; }, kRunLimit));
        controller.Unplug();
        FinishRuns(window);
        // Another identity: its first byte must reach the controller, which is gone. Its
        // signature cannot be read: the user answers "write anyway" with Yes.
        ASSERT_TRUE(window.TypeText(ids::kVendorIdEdit, u"0x1111"));
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        backend_.QueueBoxAnswer(platform::BoxResult::Yes);
        ASSERT_TRUE(window.Click(ids::kWriteUsbButton));
    });
    // The first message comes from the interrupted write, the second from the new write failing at
    // its start.
    EXPECT_EQ(Messages(),
              (std::vector<std::u16string>{u"USB VID/PID 寫入錯誤!", u"起始燒錄錯誤!"}));
}

}  // namespace
}  // namespace e2e
