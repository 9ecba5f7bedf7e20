/*
 * Runs a set of checks that drive the configuration window headlessly through a Session: they
 * click its controls, collect the message boxes it shows, and compare both the window's text and
 * the bridge's record of the controller (Now, PowerUp) against values computed here. Each check
 * returns a Verdict through Pass or Fail, with a detail string. AllChecks names the window checks.
 * LongReports instead opens the platform's HID bus directly, sends feature reports of growing
 * length, and then confirms that the controller still answers a version query. Some checks depend
 * on the order of their own steps: FeatureReports selects write slots through console commands
 * before sending reports, and EepromBurn burns before it verifies.
 */
#include "tools/kernel-checks/checks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>

#include "app_support/control_ids.h"
#include "app_support/parse_number.h"
#include "eeprom_tools/eeprom_runs.h"
#include "platform/hid_bus.h"
#include "platform/text.h"

namespace kernel_checks {
namespace {

namespace ids = control_ids;
namespace fs = std::filesystem;

// What the bridge's controller is as it comes from the factory: chip 0x3301, firmware 21,
// sensor SRAM version 7, ids 1A2B:0331.
constexpr uint16_t kVendorId = 0x1A2B;
// Together with kVendorId, these are the only ids InterfaceWith accepts when it picks an
// interface.
constexpr uint16_t kProductId = 0x0331;
// 0x15 is 21. It is built into the text ConsoleVersion expects, and it is the answer byte that
// both FeatureReports ("0x15") and LongReports (answer[4]) expect to the version query.
constexpr int kFirmwareVersion = 0x15;
// Every EEPROM check fails unless the bridge's state has exactly this many bytes, which also keeps
// every record address in range.
constexpr std::size_t kEepromBytes = 8192;

constexpr Millis kClickLimit{30000};
// Upper bound of 180 s on waiting, in RunWithFile, for a burn or verify to show one of its ending
// boxes.
constexpr Millis kRunLimit{180000};
// Size of a macro slot's image, and also the body length written into each .Mac header.
constexpr std::size_t kMacroImageBytes = 2048;
// Five fixed header bytes, then zeros up to byte 9, where the image begins.
constexpr std::size_t kMacFileHeader = 9;

// The program's own texts.
const std::u16string kBurnDone = u"燒錄完成!!";
// BurnUnplugged counts this retry box and requires exactly 10 of them before the final failure
// box.
const std::u16string kBurnRetry = u"燒錄錯誤! 再試一次";
const std::u16string kBurnFailed = u"燒錄錯誤!";
const std::u16string kVerifyDone = u"驗證完成!!";
// Only the start of the verify's mismatch report. It is passed as a second ending so that the wait
// in RunWithFile also stops when the verify finds differences.
const std::u16string kMismatchHeading = u"-------------------[ Error Count=";
// FeatureOut requires the last box shown to be exactly this text.
const std::u16string kReportSent = u"命令執行 OK!";
// MacroStalled looks for a box starting with this text, compared exactly as the window shows it.
const std::u16string kMacroWriteFailed = u"Macro write into mouse filed";

// Lowercase hexadecimal with no padding: 44 gives "0x2c" and 0xB7 gives "0xb7". It is used both
// for text typed into boxes and in verdict details.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// A box's number ("0x" and hexadecimal digits, or decimal), read as the window reads its boxes.
std::optional<int> BoxNumber(std::u16string_view text) {
    // Unparsable or empty text yields nullopt, which never compares equal to a register value in
    // SensorRegister, so a blank box counts as a failed read.
    const ParsedNumber number = ParseNumberText(text);
    if (!number.ok)
        return std::nullopt;
    return static_cast<int>(number.value);
}

// Clicks the button, then lets the window run until it is idle again (no box expected).
bool ClickAndSettle(Session& session, int id) {
    // A failed click returns false without running the window. Otherwise the window gets 50 ms for
    // the click's effects and boxes to land before the caller reads them.
    if (!session.Window().Click(id))
        return false;
    session.RunFor(Millis(50));
    return true;
}

// Chooses the console command of that text and sends it with "滑鼠命令".
Verdict SendConsoleCommand(Session& session, std::u16string_view command) {
    // The row is looked up by its text, so a command missing from the list fails before anything
    // is clicked.
    const auto row = session.RowOf(ids::kCommandList, command);
    if (!row)
        return Fail("the command list has no \"" + Utf8(command) + "\"");
    HeadlessWindow& window = session.Window();
    if (!window.ChooseComboItem(ids::kCommandList, *row))
        return Fail("cannot choose \"" + Utf8(command) + "\"");
    if (!ClickAndSettle(session, ids::kMouseCommandButton))
        return Fail("\"滑鼠命令\" cannot be pressed");
    // The passing detail is the box text itself, which ConsoleVersion compares whole against the
    // expected answer.
    const auto boxes = session.TakeBoxes();
    if (AnyErrorBox(boxes))
        return Fail("\"" + Utf8(command) + "\": " + BoxTexts(boxes));
    return Pass(BoxTexts(boxes));
}

// ---- The console's version queries -------------------------------------------------------------

Verdict ConsoleVersion(Session& session) {
    // Each query pairs a console command with the exact text its answer box must show. The
    // firmware line is built from kFirmwareVersion, so the two cannot disagree.
    struct Query {
        std::u16string command;
        std::u16string expected;
    };
    const Query queries[] = {
        {u"取得軔體版本", u"軔體版本: v1." + platform::DecimalText(kFirmwareVersion)},
        {u"取得SRAM Code 版本", u"感測器SRAM版本: 7"},
    };
    std::string detail;
    // Queries run in order and the first failing verdict is returned unchanged; passing answers
    // are joined with "; ".
    for (const Query& query : queries) {
        const Verdict sent = SendConsoleCommand(session, query.command);
        if (!sent.passed)
            return sent;
        if (sent.detail != Utf8(query.expected))
            return Fail("\"" + Utf8(query.command) + "\" showed \"" + sent.detail +
                        "\", expected \"" + Utf8(query.expected) + "\"");
        detail += (detail.empty() ? "" : "; ") + sent.detail;
    }
    return Pass(detail);
}

// ---- Sensor registers ---------------------------------------------------------------------------

Verdict SensorRegister(Session& session) {
    // Register 0x2C is 44. The size check below guards indexing the bridge's sensor array at it.
    constexpr int kRegister = 0x2C;
    const Bridge* bridge = session.Gadget();
    const auto before = bridge->Now();
    if (!before || before->sensors.size() <= kRegister)
        return Fail("no state of the controller's sensor registers");
    HeadlessWindow& window = session.Window();
    // Clears the data box first, so a stale value from an earlier read or write cannot pass as the
    // answer. Then it types the address in hexadecimal, presses the read button and parses
    // whatever lands in the data box.
    const auto read = [&]() -> std::optional<int> {
        window.TypeText(ids::kSensorDataEdit, u"");
        if (!window.TypeText(ids::kSensorAddressEdit, platform::FromUtf8(Hex(kRegister))) ||
            !ClickAndSettle(session, ids::kSensorReadButton))
            return std::nullopt;
        return BoxNumber(session.Text(ids::kSensorDataEdit));
    };
    const auto first = read();
    // The first read must show what the bridge reports the controller holding before any write.
    const int held = before->sensors[kRegister];
    if (first != held)
        return Fail("\"讀取\" of register " + Hex(kRegister) + " showed \"" +
                    Utf8(session.Text(ids::kSensorDataEdit)) + "\", the controller holds " +
                    Hex(static_cast<unsigned>(held)) + "; " + BoxTexts(session.TakeBoxes()));
    // XOR with 0xA5 always changes the value and keeps it within one byte, so the write is
    // observable. For example, a held 0x12 becomes 0xB7.
    const int written = held ^ 0xA5;
    if (!window.TypeText(ids::kSensorDataEdit, platform::FromUtf8(Hex(written))) ||
        !ClickAndSettle(session, ids::kSensorWriteButton))
        return Fail("\"寫入\" cannot be pressed");
    const auto after = bridge->Now();
    if (!after || after->sensors.size() != before->sensors.size())
        return Fail("no state of the controller after the write");
    // Only register 0x2C may differ after the write. A write that also touched a neighbouring
    // register fails here.
    Bytes expected = before->sensors;
    expected[kRegister] = static_cast<uint8_t>(written);
    if (after->sensors != expected)
        return Fail("after \"寫入\" " + Hex(static_cast<unsigned>(written)) + " the controller's " +
                    "registers are not the ones before with register " + Hex(kRegister) +
                    " changed (it holds " + Hex(after->sensors[kRegister]) + ")");
    // On the passing path boxes are taken only here, so an error box from any step of the check is
    // caught.
    const auto again = read();
    const auto boxes = session.TakeBoxes();
    if (again != written || AnyErrorBox(boxes))
        return Fail("\"讀取\" after the write showed \"" +
                    Utf8(session.Text(ids::kSensorDataEdit)) + "\"; " + BoxTexts(boxes));
    return Pass("register " + Hex(kRegister) + " read " + Hex(static_cast<unsigned>(held)) +
                " (as the controller holds it), written " + Hex(static_cast<unsigned>(written)) +
                ": the controller's 256 registers equal those before but this one, read back " +
                Hex(static_cast<unsigned>(*again)));
}

// ---- FeatureIn and FeatureOut -------------------------------------------------------------------

struct LongReport {
    // Report id: the first byte sent, and the second byte of the file FeatureIn reads back.
    uint8_t id;
    std::size_t length;  // report id byte included, both directions, chip 0x3301
    std::size_t header;  // bytes before the report text's values
};
// The long reports of the lists of chip 0x3301, with the lengths the controller has.
constexpr LongReport kLongReports[] = {
    {0x04, 2053, 4}, {0x05, 132, 4}, {0x06, 70, 4}, {0x07, 19, 2}, {0x0A, 2053, 4},
};
// Exact contents and order that both the FeatureIn and FeatureOut id lists must offer. IdText
// produces the same uppercase form for row lookups.
const std::vector<std::u16string> kListedIds = {u"0x00", u"0x04", u"0x05",
                                                u"0x06", u"0x07", u"0x0A"};
// "設定寫入劇本" and "設定寫入組態" select slot 0 for writing (their slot byte is fixed).
constexpr uint8_t kScriptSlot = 0x00;
// Reports other than 0x04 and 0x0A expect this slot in byte 2. Report 0x07 has a 2-byte header and
// carries no slot at all.
constexpr uint8_t kConfigSlot = 0x00;
// Typed into frame byte box 1 before FeatureOut of report 0x0A, and expected in byte 2 of its
// echo.
constexpr uint8_t kSectorSlot = 0x11;

// Fixed pattern truncated to a byte; report 0x05 starts 0x42, 0x49, 0x50. Neighbouring values
// differ, so a shifted or dropped byte shows up as a mismatch.
uint8_t ValueAt(const LongReport& report, std::size_t k) {
    return static_cast<uint8_t>(k * 7 + report.id * 13 + 1);
}

// The values of the report text: every data byte but the last one of the report.
std::u16string ReportText(const LongReport& report) {
    // Report 0x05 (length 132, header 4) gives 127 values. A line break follows every 16th value
    // and ", " separates the others.
    std::string text;
    const std::size_t count = report.length - report.header - 1;
    for (std::size_t k = 0; k < count; ++k) {
        char value[8];
        std::snprintf(value, sizeof value, "0x%02x", ValueAt(report, k));
        text += value;
        text += (k + 1) % 16 == 0 ? "\n" : ", ";
    }
    return platform::FromUtf8(text);
}

// The report as it must reach the controller: id, slot, checksum over bytes 4 to length - 2,
// the values, 0 at the end. Byte 1 is left out of the comparison.
Bytes ExpectedReport(const LongReport& report, uint8_t slot) {
    // Starts all zero, so byte 1 and the final byte stay 0.
    Bytes bytes(report.length, 0);
    bytes[0] = report.id;
    // Value k goes to byte header + k, the same values ReportText types, filling up to byte length
    // - 2.
    for (std::size_t k = 0; k + report.header + 1 < report.length; ++k)
        bytes[report.header + k] = ValueAt(report, k);
    // Only 4-byte headers carry a slot and a checksum. Report 0x07, with its 2-byte header, has
    // values from byte 2 on.
    if (report.header == 4) {
        unsigned sum = 0;
        for (std::size_t i = 4; i + 1 < report.length; ++i) sum += bytes[i];
        bytes[2] = slot;
        // Makes bytes 3 through length - 2 sum to 0 mod 256. A value sum of 0x1C3 gives 0x100 -
        // 0xC3 = 0x3D; a sum whose low byte is 0 gives 0x100, which the cast turns into 0.
        bytes[3] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    }
    return bytes;
}

// The slot expected in byte 2. It matches what FeatureReports selects through the console commands
// and what FeatureOut types for report 0x0A.
uint8_t SlotOf(const LongReport& report) {
    switch (report.id) {
        case 0x04:
            return kScriptSlot;
        case 0x0A:
            return kSectorSlot;
        default:
            return kConfigSlot;
    }
}

// Uppercase with two digits, e.g. "0x0A", the form the id lists hold; Hex would give "0xa".
std::u16string IdText(uint8_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", id);
    return platform::FromUtf8(text);
}

// Chooses the id, types the slot for 0x0A, types the value text and presses the button. It passes
// only if the last box is the sent confirmation and no box is an error.
Verdict FeatureOut(Session& session, const LongReport& report) {
    HeadlessWindow& window = session.Window();
    const auto row = session.RowOf(ids::kFeatureOutIdList, IdText(report.id));
    if (!row || !window.ChooseComboItem(ids::kFeatureOutIdList, *row))
        return Fail("FeatureOut list has no " + Utf8(IdText(report.id)));
    if (report.id == 0x0A &&
        !window.TypeText(ids::kFrameByte1, platform::FromUtf8(Hex(kSectorSlot))))
        return Fail("the slot box 1045 takes no text for report 0x0A");
    if (!window.TypeText(ids::kReportText, ReportText(report)) ||
        !ClickAndSettle(session, ids::kFeatureOutButton))
        return Fail("\"FeatureOut\" of " + Utf8(IdText(report.id)) + " cannot be pressed");
    const auto boxes = session.TakeBoxes();
    if (boxes.empty() || boxes.back().request.text != kReportSent || AnyErrorBox(boxes))
        return Fail("FeatureOut " + Utf8(IdText(report.id)) + ": " + BoxTexts(boxes));
    return Pass({});
}

Verdict FeatureIn(Session& session, const LongReport& report) {
    HeadlessWindow& window = session.Window();
    const fs::path file = session.Work() / "Report.bin";
    std::error_code ignored;
    // Removes any earlier Report.bin first, so the previous report's file cannot pass for this
    // one; a missing file is not an error.
    fs::remove(file, ignored);
    const auto row = session.RowOf(ids::kFeatureInIdList, IdText(report.id));
    if (!row || !window.ChooseComboItem(ids::kFeatureInIdList, *row) ||
        !ClickAndSettle(session, ids::kFeatureInButton))
        return Fail("\"FeatureIn\" of " + Utf8(IdText(report.id)) + " cannot be used");
    const auto boxes = session.TakeBoxes();
    const Bytes got = ReadBytes(file);
    // The expected file is the sent report without its trailing 0, with byte 0 set to 0xB0 and
    // byte 1 to the id. For 0x05 that is 131 bytes starting B0 05 00, then the checksum.
    const Bytes sent = ExpectedReport(report, SlotOf(report));
    Bytes expected(sent.begin(), sent.end() - 1);
    expected[0] = 0xB0;
    expected[1] = report.id;
    if (AnyErrorBox(boxes) || got != expected) {
        // Finds the first differing byte for the message. If one file is a prefix of the other,
        // this is the shorter length.
        std::size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
        return Fail("FeatureIn " + Utf8(IdText(report.id)) + ": Report.bin of " +
                    std::to_string(got.size()) + " bytes, expected " +
                    std::to_string(expected.size()) + ", first difference at byte " +
                    std::to_string(at) + "; box 1043 \"" +
                    Utf8(session.Text(ids::kFeatureAnswerEdit)) + "\"; " + BoxTexts(boxes));
    }
    return Pass({});
}

Verdict FeatureReports(Session& session) {
    // Both lists must equal kListedIds exactly before any report goes out.
    for (int list : {ids::kFeatureInIdList, ids::kFeatureOutIdList}) {
        const auto* control = session.Window().Control(list);
        if (control == nullptr || control->items != kListedIds)
            return Fail("list " + std::to_string(list) + " does not offer 0x00 0x04 0x05 0x06 " +
                        "0x07 0x0A for chip 0x3301");
    }
    // The slots that reports 0x04, 0x05 and 0x06 write, chosen through the command console.
    for (const char16_t* command : {u"設定寫入劇本", u"設定寫入組態"}) {
        // Either command failing stops the check with that command's verdict.
        const Verdict chosen = SendConsoleCommand(session, command);
        if (!chosen.passed)
            return chosen;
    }
    std::string detail;
    // Each report is sent and read back before the next, so every Report.bin belongs to the report
    // just sent. The detail gathers pairs such as "0x5:132".
    for (const LongReport& report : kLongReports) {
        Verdict out = FeatureOut(session, report);
        if (!out.passed)
            return out;
        Verdict in = FeatureIn(session, report);
        if (!in.passed)
            return in;
        detail +=
            (detail.empty() ? "" : ", ") + Hex(report.id) + ":" + std::to_string(report.length);
    }
    // Report 0x00: the frame boxes go out as a command report, FeatureIn fetches its answer.
    HeadlessWindow& window = session.Window();
    const auto out = session.RowOf(ids::kFeatureOutIdList, u"0x00");
    const auto in = session.RowOf(ids::kFeatureInIdList, u"0x00");
    // The six frame byte boxes make up the version query sent as report 0x00: C4 08 then zeros,
    // the same bytes LongReports sends on the command interface.
    const std::pair<int, std::u16string_view> frame[] = {
        {ids::kFrameByte1, u"0xC4"}, {ids::kFrameByte2, u"0x08"}, {ids::kFrameByte3, u"0x00"},
        {ids::kFrameByte4, u"0x00"}, {ids::kFrameByte5, u"0x00"}, {ids::kFrameByte6, u"0x00"}};
    if (!out || !in || !window.ChooseComboItem(ids::kFeatureOutIdList, *out))
        return Fail("the lists offer no 0x00");
    for (const auto& [box, text] : frame) {
        if (!window.TypeText(box, text))
            return Fail("frame byte box " + std::to_string(box) + " takes no text");
    }
    // Out first, then in: FeatureIn fetches the answer to the query just sent and shows it in box
    // 1043.
    ClickAndSettle(session, ids::kFeatureOutButton);
    window.ChooseComboItem(ids::kFeatureInIdList, *in);
    ClickAndSettle(session, ids::kFeatureInButton);
    const auto boxes = session.TakeBoxes();
    const std::u16string answer = session.Text(ids::kFeatureAnswerEdit);
    // The window's unpadded lowercase layout; the fourth value, 0x15, is kFirmwareVersion.
    const std::u16string expected = u"0xb0, 0x8, 0x0, 0x15, 0x0, 0x0, 0x0, 0x0";
    if (answer != expected || AnyErrorBox(boxes))
        return Fail("report 0x00 (firmware version query): box 1043 \"" + Utf8(answer) +
                    "\", expected \"" + Utf8(expected) + "\"; " + BoxTexts(boxes));
    return Pass("FeatureOut then FeatureIn of " + detail +
                " bytes: Report.bin equal to the report sent (slot, checksum, values); report "
                "0x00: " +
                Utf8(answer));
}

// ---- Macros -------------------------------------------------------------------------------------

Bytes MacroImage(const std::string& name) {
    // Every body byte starts as i*11+3 truncated to a byte, so each position has a known value.
    // Only the header fields and the name from byte 6 onward are overwritten.
    Bytes image(kMacroImageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 11 + 3);
    image[0] = 2;    // method 2-Stage(R)
    image[1] = 3;    // repeat loop
    image[2] = 10;   // time units
    // Length 120 is stored as 120 + 0*256 in bytes 3 and 4. The window's description must show it
    // as "Macro Length: 120".
    image[3] = 120;  // macro length, little-endian
    image[4] = 0;
    // Name length first, then the name's characters: "kernel" gives 6, which the description shows
    // as "(6)".
    image[5] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), image.begin() + 6);
    return image;
}

// A .Mac file as the program writes one: "F", 0x28, version 1, body length 2048, four zeros.
Bytes MacFile(const Bytes& image) {
    // Bytes 3 and 4 hold 0x0800, which is 2048 little-endian. Bytes 5 to 8 stay 0 from the initial
    // fill.
    constexpr uint8_t kHeader[] = {0x46, 0x28, 0x01, 0x00, 0x08};
    Bytes file(kMacFileHeader + image.size(), 0);
    std::copy(std::begin(kHeader), std::end(kHeader), file.begin());
    std::copy(image.begin(), image.end(), file.begin() + kMacFileHeader);
    return file;
}

// Sends the .Mac file into the slot and reads the slot back into another file.
std::vector<platform::ui::headless::RecordedBox> MacroRoundTrip(Session& session, int slot,
                                                                const fs::path& in,
                                                                const fs::path& out) {
    HeadlessWindow& window = session.Window();
    // The slot is typed in decimal. Each file is queued just before the click that uses it: the
    // input for the write, the output for the read back.
    window.TypeText(ids::kMacroSlotEdit, platform::FromUtf8(std::to_string(slot)));
    session.QueueFile(in);
    ClickAndSettle(session, ids::kMacroToDeviceButton);
    session.QueueFile(out);
    ClickAndSettle(session, ids::kMacroFromDeviceButton);
    return session.TakeBoxes();
}

// Writes a .Mac file and round-trips it through slot 42. It then requires the file read back to
// equal the one written, the bridge's slot to hold the 2048-byte body without its header, and a
// box describing the name and length.
Verdict Macro(Session& session) {
    constexpr int kSlot = 42;
    const Bytes image = MacroImage("kernel");
    const fs::path in = session.Work() / "in.Mac";
    const fs::path out = session.Work() / "out.Mac";
    if (!WriteBytes(in, MacFile(image)))
        return Fail("cannot write " + in.string());
    const auto boxes = MacroRoundTrip(session, kSlot, in, out);
    // The original is read back from disk, so both sides of the comparison come through ReadBytes.
    const Bytes original = ReadBytes(in);
    const Bytes back = ReadBytes(out);
    if (AnyErrorBox(boxes) || back != original)
        return Fail("slot " + std::to_string(kSlot) + ": " + out.filename().string() + " of " +
                    std::to_string(back.size()) + " bytes is not the original; " + BoxTexts(boxes));
    const auto state = session.Gadget()->Now();
    const auto held = state ? state->Macro(kSlot) : std::nullopt;
    if (!held || *held != image)
        return Fail("the controller's slot " + std::to_string(kSlot) +
                    " does not hold the macro image");
    const std::u16string described = u"Macro Name: (6), kernel\nMacro Length: 120\n";
    if (!AnyBoxStarting(boxes, described))
        return Fail("no description of the macro: " + BoxTexts(boxes));
    return Pass("slot " + std::to_string(kSlot) + ": the .Mac read back (" +
                std::to_string(back.size()) + " bytes) equals the original; the controller's " +
                "slot holds its 2048-byte image");
}

// ---- EEPROM burn and verify ---------------------------------------------------------------------

struct Record {
    // Byte address in the EEPROM, stored little-endian in the .Dat file.
    uint16_t address;
    uint8_t value;
};

// `count` records spread over the EEPROM above the identity area, each a value the controller
// does not hold yet.
std::vector<Record> BurnRecords(const Bytes& powerUp, std::size_t count) {
    std::vector<Record> records;
    for (std::size_t k = 0; k < count; ++k) {
        // Addresses step by 61 from 0x400 (0x400, 0x43D, …), up to 0xF33 for 48 records and 0x1303
        // for 64. All are distinct and below 8192.
        const auto address = static_cast<uint16_t>(0x400 + k * 61);
        auto value = static_cast<uint8_t>(k * 29 + 0x5A);
        // A value equal to the power-up byte has its top bit flipped, so every record changes its
        // byte. BurnUnplugged relies on this to tell written records from unwritten ones.
        if (address < powerUp.size() && powerUp[address] == value)
            value ^= 0x80;
        records.push_back({address, value});
    }
    return records;
}

Bytes DatFile(const std::vector<Record>& records) {
    // A two-byte little-endian record count, then three bytes per record: address low, address
    // high, value. 48 records make 146 bytes starting 0x30 0x00.
    Bytes bytes = {static_cast<uint8_t>(records.size() & 0xFF),
                   static_cast<uint8_t>(records.size() >> 8)};
    for (const Record& r : records) {
        bytes.push_back(static_cast<uint8_t>(r.address & 0xFF));
        bytes.push_back(static_cast<uint8_t>(r.address >> 8));
        bytes.push_back(r.value);
    }
    return bytes;
}

// Clicks "燒錄" or "驗證" with the file and waits for one of the ending boxes.
std::vector<platform::ui::headless::RecordedBox> RunWithFile(
    Session& session, int button, const fs::path& file,
    const std::vector<std::u16string>& endings) {
    // If the click fails, the wait is skipped, but the 100 ms run and the box collection still
    // happen, so the caller sees whatever boxes appeared.
    session.QueueFile(file);
    if (session.Window().Click(button))
        session.RunUntilBox(endings, kRunLimit);
    session.RunFor(Millis(100));
    return session.TakeBoxes();
}

// The report the verify must show for these differences, in the window's own layout: which
// addresses and values it holds is this check's, how a report is laid out the window's.
std::u16string MismatchReport(const std::vector<Record>& file, const Bytes& eeprom,
                              std::initializer_list<std::size_t> differing) {
    // Each mismatch pairs the file's value with the byte at that address in the given image. The
    // layout comes from EepromRuns, the same routine the window's report uses.
    std::vector<eeprom::Mismatch> mismatches;
    for (std::size_t index : differing) {
        const Record& record = file[index];
        mismatches.push_back(
            {.address = record.address, .expected = record.value, .read = eeprom[record.address]});
    }
    return eeprom::EepromRuns::MismatchReport(mismatches);
}

// Burns 48 records, verifies them, and requires the bridge's EEPROM to equal its earlier state
// with the records applied. It then verifies a file with two changed values, expecting the
// mismatch report and an untouched EEPROM.
Verdict EepromBurn(Session& session) {
    constexpr std::size_t kRecords = 48;
    // Now() is taken before this check's burn, so anything written earlier in the session stays
    // part of the baseline.
    const auto powerUp = session.Gadget()->Now();
    if (!powerUp || powerUp->eeprom.size() != kEepromBytes)
        return Fail("no state of the controller's EEPROM");
    const std::vector<Record> records = BurnRecords(powerUp->eeprom, kRecords);
    const fs::path dat = session.Work() / "burn.Dat";
    WriteBytes(dat, DatFile(records));

    auto boxes = RunWithFile(session, ids::kBurnButton, dat, {kBurnDone, kBurnFailed});
    // The burn must show its done box and no error box. A failure box ends the wait early, and
    // then this fails.
    if (!AnyBoxStarting(boxes, kBurnDone) || AnyErrorBox(boxes))
        return Fail("burn: " + BoxTexts(boxes));
    boxes = RunWithFile(session, ids::kVerifyButton, dat, {kVerifyDone, kMismatchHeading});
    if (!AnyBoxStarting(boxes, kVerifyDone) || AnyErrorBox(boxes))
        return Fail("verify: " + BoxTexts(boxes));

    const auto after = session.Gadget()->Now();
    if (!after || after->eeprom.size() != kEepromBytes)
        return Fail("no state of the controller's EEPROM after the burn");
    Bytes expected = powerUp->eeprom;
    for (const Record& r : records) expected[r.address] = r.value;
    if (after->eeprom != expected) {
        // Both images have 8192 bytes and are known to differ, so the scan stops at the first
        // differing byte.
        std::size_t at = 0;
        while (after->eeprom[at] == expected[at]) ++at;
        return Fail("the controller's EEPROM differs from the image at " + Hex(at) + ": " +
                    Hex(after->eeprom[at]) + ", expected " + Hex(expected[at]));
    }

    // A file that differs in two records: the verify lists exactly their addresses.
    std::vector<Record> changed = records;
    // Record 5 (address 0x531) gets a low-bit change and record 30 (address 0xB26) a top-bit
    // change, so both differ from what the burn stored.
    changed[5].value ^= 0x01;
    changed[30].value ^= 0x80;
    const fs::path other = session.Work() / "changed.Dat";
    WriteBytes(other, DatFile(changed));
    boxes = RunWithFile(session, ids::kVerifyButton, other, {kVerifyDone, kMismatchHeading});
    // The whole text of the last box must equal the report, with the read bytes taken from the
    // image the burn produced.
    const std::u16string report = MismatchReport(changed, expected, {5, 30});
    if (boxes.empty() || boxes.back().request.text != report)
        return Fail("verify of a file with two other values: " + BoxTexts(boxes) + ", expected " +
                    Utf8(report));
    // The verify must be read-only: afterwards the EEPROM must still equal the burned image.
    const auto last = session.Gadget()->Now();
    if (!last || last->eeprom != expected)
        return Fail("the verify changed the controller's EEPROM");
    return Pass("burn of " + std::to_string(kRecords) +
                " records: \"燒錄完成!!\", \"驗證完成!!\"; "
                "the controller's 8192 EEPROM bytes equal those at power-up with the records "
                "applied; a file with two other values: the report lists " +
                Hex(changed[5].address) + " and " + Hex(changed[30].address));
}

// ---- Faults -------------------------------------------------------------------------------------

// The bridge unplugs the controller after a number of command reports (--unplug-after-commands):
// the burn stops, and the EEPROM holds the records before the stop and nothing after it.
Verdict BurnUnplugged(Session& session) {
    // The baseline is the bridge's power-up state, and the expected image below is built from it.
    constexpr std::size_t kRecords = 64;
    const auto powerUp = session.Gadget()->PowerUp();
    if (!powerUp || powerUp->eeprom.size() != kEepromBytes)
        return Fail("no state of the controller at power-up");
    const std::vector<Record> records = BurnRecords(powerUp->eeprom, kRecords);
    const fs::path dat = session.Work() / "unplugged.Dat";
    WriteBytes(dat, DatFile(records));
    const auto boxes = RunWithFile(session, ids::kBurnButton, dat, {kBurnDone, kBurnFailed});
    // Requires exactly ten retry boxes, no done box, and the failure box last.
    const auto retries = std::count_if(
        boxes.begin(), boxes.end(), [](const auto& box) { return box.request.text == kBurnRetry; });
    if (AnyBoxStarting(boxes, kBurnDone) || boxes.empty() ||
        boxes.back().request.text != kBurnFailed || retries != 10)
        return Fail("burn with the controller pulled out: " + BoxTexts(boxes));
    const auto after = session.Gadget()->Now();
    if (!after || after->eeprom.size() != kEepromBytes)
        return Fail("no state of the controller after the burn");
    // Counts leading records whose bytes hold the record value. Because every record value differs
    // from power-up, the first unwritten record ends the count.
    std::size_t written = 0;
    while (written < records.size() &&
           after->eeprom[records[written].address] == records[written].value)
        ++written;
    Bytes expected = powerUp->eeprom;
    for (std::size_t k = 0; k < written; ++k) expected[records[k].address] = records[k].value;
    // The stop must fall strictly inside the run (0 < written < 64), and no other byte may differ
    // from power-up, including the records after the stop.
    if (written == 0 || written == records.size() || after->eeprom != expected)
        return Fail(std::to_string(written) + " records written before the stop, and the " +
                    "EEPROM is not the power-up one with exactly those");
    return Pass(
        "no \"燒錄完成!!\"; 10 times \"燒錄錯誤! 再試一次\", then \"燒錄錯誤!\"; the EEPROM "
        "holds records 1 to " +
        std::to_string(written) + " of " + std::to_string(kRecords) +
        " and is as at power-up everywhere else");
}

// The bridge stalls every macro report (--stall-macro 1): the write is reported failed and the
// slot keeps what it held.
Verdict MacroStalled(Session& session) {
    // The read back must equal a .Mac of 2048 0xFF bytes, and the bridge must report no macro in
    // slot 5.
    constexpr int kSlot = 5;
    const fs::path in = session.Work() / "stalled.Mac";
    const fs::path out = session.Work() / "stalled-back.Mac";
    WriteBytes(in, MacFile(MacroImage("stall")));
    const auto boxes = MacroRoundTrip(session, kSlot, in, out);
    if (!AnyBoxStarting(boxes, kMacroWriteFailed))
        return Fail("no \"Macro write into mouse filed\": " + BoxTexts(boxes));
    const Bytes back = ReadBytes(out);
    // Built with the same MacFile header as the file read back, so only the body decides the
    // comparison.
    const Bytes erased = MacFile(Bytes(kMacroImageBytes, 0xFF));
    if (back != erased)
        return Fail("the slot read back is not the erased slot (" + std::to_string(back.size()) +
                    " bytes)");
    const auto state = session.Gadget()->Now();
    if (!state || state->Macro(kSlot))
        return Fail("the controller's slot " + std::to_string(kSlot) + " was written");
    return Pass("\"Macro write into mouse filed\"; slot " + std::to_string(kSlot) +
                " read back erased (2048 x 0xff), the controller's slot unwritten");
}

// ---- Long feature reports through the kernel ----------------------------------------------------

struct Attempt {
    // True when the transfer call returned true.
    bool ok = false;
    int error = 0;  // errno after a failure; 0: refused before any system call
    double seconds = 0;
};

// Clears errno before the call, so a failure that sets no errno reads as 0, a refusal before any
// system call. The steady clock keeps wall-clock changes out of the hang check.
template <typename Transfer>
Attempt Try(Transfer transfer) {
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    Attempt attempt;
    attempt.ok = transfer();
    attempt.error = attempt.ok ? 0 : errno;
    attempt.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return attempt;
}

// Names the error with strerrorname_np (e.g. "EPIPE"), and falls back to the number when the
// library has no name for it.
std::string Describe(const Attempt& attempt) {
    if (attempt.ok)
        return "ok";
    if (attempt.error == 0)
        return "refused before the kernel";
    const char* name = strerrorname_np(attempt.error);
    return name != nullptr ? name : "errno " + std::to_string(attempt.error);
}

// The path of the controller's interface with this usage page and usage.
std::optional<std::u16string> InterfaceWith(platform::HidBus& bus, uint16_t page, uint16_t usage) {
    // Opens each HID interface in query mode and returns the first whose ids and top-level usage
    // page and usage all match. Returns nullopt if listing fails or nothing matches.
    const auto paths = bus.ListInterfaces(platform::InterfaceClass::Hid);
    if (!paths)
        return std::nullopt;
    for (const auto& path : *paths) {
        auto device = bus.Open(path, platform::OpenMode::Query);
        platform::HidAttributes attributes;
        platform::HidCaps caps;
        if (device && device->GetAttributes(attributes) && device->GetCaps(caps) &&
            attributes.vendorId == kVendorId && attributes.productId == kProductId &&
            caps.usagePage == page && caps.usage == usage)
            return path;
    }
    return std::nullopt;
}

}  // namespace

// Built once on the first call; each entry pairs a check's name with its function. LongReports is
// not among them.
const std::vector<Check>& AllChecks() {
    static const std::vector<Check> checks = {
        {"eng-console-version", ConsoleVersion}, {"eng-sensor-register", SensorRegister},
        {"eng-feature-reports", FeatureReports}, {"eng-macro", Macro},
        {"eng-eeprom-burn", EepromBurn},         {"fault-burn-unplug", BurnUnplugged},
        {"fault-stalled-macro", MacroStalled},
    };
    return checks;
}

// Opens the interface with usage page 0x0008 and usage 0x004B. For each length it gets, then sets,
// feature report 0x05, expecting only the declared 132 bytes to succeed and every other length to
// fail quickly with the expected error. Finally it checks that the command interface still
// answers.
Verdict LongReports() {
    constexpr uint8_t kReport = 0x05;
    constexpr std::size_t kDeclared = 132;
    constexpr double kNoHang = 6.0;  // a USB control transfer gives up after 5 s
    constexpr std::size_t kIoctlLimit = 1u << 14;
    // The declared length, plus lengths on both sides of the 16384-byte ioctl limit.
    const std::size_t lengths[] = {kDeclared, 4096, 4097, 8192, 16383, 16384, 65535};
    const auto bus = platform::CurrentHidBus();
    const auto path = bus ? InterfaceWith(*bus, 0x0008, 0x004B) : std::nullopt;
    auto device = path ? bus->Open(*path, platform::OpenMode::Write) : nullptr;
    if (!device)
        return Fail("the controller's large-report interface cannot be opened");
    std::string detail;
    bool right = true;
    for (std::size_t length : lengths) {
        Bytes report(length, 0);
        report[0] = kReport;
        const Attempt get = Try([&] { return device->GetFeature(report.data(), report.size()); });
        // The get may overwrite the buffer with its answer, so the id is restored and the rest is
        // filled with 0x5A before the set.
        report[0] = kReport;
        std::fill(report.begin() + 1, report.end(), uint8_t{0x5A});
        const Attempt set = Try([&] { return device->SetFeature(report.data(), report.size()); });
        // The controller's own length goes through. Longer ones reach the device side, which
        // stalls them (EPIPE at once); from 16384 bytes on, the ioctl's 14-bit length cannot
        // carry them and the library refuses them before any system call.
        const bool declared = length == kDeclared;
        // Expected errno: 0 for 132 (success) and for 16384 or more (refused); EPIPE for 4096,
        // 4097, 8192 and 16383.
        const int refusal = declared ? 0 : length < kIoctlLimit ? EPIPE : 0;
        // One wrong result at any length fails the whole check, but every length is still tried
        // and described.
        right = right && get.ok == declared && set.ok == declared && get.error == refusal &&
                set.error == refusal && get.seconds < kNoHang && set.seconds < kNoHang;
        char line[160];
        // Appends text such as "4096: get EPIPE, set EPIPE (0.0 s)", with the get and set times
        // summed.
        std::snprintf(line, sizeof line, "%s%zu: get %s, set %s (%.1f s)",
                      detail.empty() ? "" : "; ", length, Describe(get).c_str(),
                      Describe(set).c_str(), get.seconds + set.seconds);
        detail += line;
    }
    // The controller still answers its command interface.
    device.reset();
    const auto command = InterfaceWith(*bus, 0x0001, 0x0002);
    auto commands = command ? bus->Open(*command, platform::OpenMode::Write) : nullptr;
    // Report id 0, then C4 08: the same version query FeatureReports sends as report 0x00. A live
    // controller answers 0xB0 at byte 1 and the firmware version at byte 4.
    Bytes query = {0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    Bytes answer(9, 0);
    const bool alive = commands && commands->SetFeature(query.data(), query.size()) &&
                       commands->GetFeature(answer.data(), answer.size()) && answer[1] == 0xB0 &&
                       answer[4] == kFirmwareVersion;
    detail += alive ? "; the controller answers its version query after them"
                    : "; the controller does not answer its version query after them";
    // Passes only if every length behaved as expected and the controller still answered.
    return right && alive ? Pass(detail) : Fail(detail);
}

}  // namespace kernel_checks
