// Compiled with the public header alone (no project folder on the include path), by the test
// build and, as a compile check, by g++ and clang++ against the header in hid/include and against
// the installed one. A call that a compiler finds ambiguous or cannot bind fails the build.
#include "client_calls.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace client_calls {
namespace {

// One id pair, so each id-list call below passes length 1; the table test expects these calls to
// find only interfaces with vendor kVendor and product kProduct.
constexpr SUsbId kIds[] = {{kVendor, kProduct}};
// The versions 0x3300 and 0x3301. kChip + 1 is an int constant, and the braced initializer accepts
// it as uint16_t only because 0x3301 fits.
constexpr uint16_t kChips[] = {kChip, kChip + 1};

// Gives the vendor id as a uint16_t return value, so the call below holds it in a variable instead
// of writing a literal.
uint16_t VendorVariable() {
    return kVendor;
}

// Each lambda captures nothing, so it converts to the plain function pointer in Call. Each name
// must equal a key of the expected map in hid_client_test.cpp, whose test checks both the entry
// count and each lookup.
const Call kCalls[] = {
    {"every HID interface, literal zeros",
     [](CHidClient& t) { return t.CreateDeviceTable(0, 0, false); }},
    {"every mouse, literal zeros", [](CHidClient& t) { return t.CreateDeviceTable(0, 0, true); }},
    {"uint16_t vendor, literal product",
     [](CHidClient& t) {
         uint16_t vid = VendorVariable();
         // A uint16_t variable beside an int literal: the mixed pair must still bind to the
         // vendor-and-product form, not to a list form.
         return t.CreateDeviceTable(vid, 0x00C3, true);
     }},
    {"literal vendor, uint16_t product",
     [](CHidClient& t) {
         uint16_t pid = kProduct;
         return t.CreateDeviceTable(0x1A2B, pid, true);
     }},
    {"two uint16_t", [](CHidClient& t) { return t.CreateDeviceTable(kVendor, kProduct, true); }},
    {"int variables",
     [](CHidClient& t) {
         // Plain int ids; the table test expects the same mouse-class result as from the uint16_t
         // forms.
         int vid = kVendor;
         int pid = kProduct;
         return t.CreateDeviceTable(vid, pid, true);
     }},
    {"unsigned and long", [](CHidClient& t) { return t.CreateDeviceTable(0x1A2Bu, 0xC3L, true); }},
    {"id list", [](CHidClient& t) { return t.CreateDeviceTable(kIds, 1); }},
    {"id list, literal range",
     [](CHidClient& t) { return t.CreateDeviceTable(kIds, 1, 0x3300, 0x3301); }},
    {"id list, literal zeros as range",
     [](CHidClient& t) { return t.CreateDeviceTable(kIds, 1, 0, 0); }},
    {"id list, uint16_t range",
     [](CHidClient& t) {
         // Named uint16_t bounds. The inclusive range 0x3300 to 0x3301 keeps the 0x3300 mouse and
         // drops the version-0 interface.
         uint16_t low = kChip;
         uint16_t high = kChip + 1;
         return t.CreateDeviceTable(kIds, 1, low, high);
     }},
    {"id list, range and family",
     [](CHidClient& t) { return t.CreateDeviceTable(kIds, 1, 0x2200, 0x2202, 0x3300); }},
    {"id list, version list",
     [](CHidClient& t) { return t.CreateDeviceTable(kIds, 1, kChips, 2); }},
    {"id list, version vector",
     [](CHidClient& t) {
         std::vector<uint16_t> chips(std::begin(kChips), std::end(kChips));
         return t.CreateDeviceTable(kIds, 1, chips.data(), static_cast<int>(chips.size()));
     }},
    {"version list, HID class", [](CHidClient& t) { return t.CreateDeviceTable(kChips, 2, true); }},
    {"version list, keyboards",
     [](CHidClient& t) { return t.CreateDeviceTable(kChips, 2, false); }},
};

}  // namespace

// The array has static storage, so the returned pointer stays valid; count is set to its 16
// entries.
const Call* TableCalls(std::size_t& count) {
    count = std::size(kCalls);
    return kCalls;
}

std::u16string StringsOfEntry(CHidClient& table, int index) {
    // Open gives kInvalidHandle for an index outside the table; the early return then leaves
    // nothing to close.
    CHidClient::DeviceHandle handle = table.Open(index);
    if (handle == CHidClient::kInvalidHandle)
        return u"no handle";
    // Copying into text keeps the product string; the table reuses one buffer per kind of string,
    // so the pointer is read only here.
    std::u16string text = table.Id2ProductString(handle);
    text += u"|";
    text += table.Id2ManufactureString(handle);
    table.Close(handle);
    return text;
}

int PortCalls(CHidClient& table) {
    // A literal 0 matches the int form exactly, and nullptr converts only to the pointer form, so
    // each of the three calls binds without ambiguity.
    const char16_t* path = u"\\\\?\\hid#vid_1a2b&pid_00c3#3&1-3&0000#{x}";
    int sum = table.GetAttachedPortNumber(0) + table.GetAttachedPortNumber(path);
    return sum + table.GetAttachedPortNumber(nullptr);
}

std::vector<uint8_t> FeatureRoundTrip(CHidClient& table, int index) {
    // Byte 0 is the report id 5, and the other three bytes are the payload.
    uint8_t report[4] = {0x05, 0xC4, 0x08, 0x00};
    if (table.Write(index, report, sizeof report) == 0)
        return {};
    uint8_t answer[4] = {0x05};
    if (table.Read(index, answer, sizeof answer) == 0)
        return {};
    unsigned char again[4] = {0x05};
    // Both feature calls address entry 0 with id 5 in byte 0; if either fails, the result is
    // empty.
    if (table.GetFeatureReport(0, again, 4) == 0 || table.SetFeatureReport(0, again, 4) == 0)
        return {};
    CHidClient::DeviceHandle handle = table.Open(index);
    uint8_t input[CHidClient::kInputReportBytes];
    // Uses a timeout of 0. The uint8_t cast at the push keeps only the low byte of the returned
    // count.
    unsigned long got = table.ReadTimeout(handle, input, 0);
    table.Close(handle);
    std::vector<uint8_t> bytes(answer, answer + sizeof answer);
    bytes.push_back(static_cast<uint8_t>(got));
    return bytes;
}

}  // namespace client_calls
