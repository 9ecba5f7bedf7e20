// Compiled with the public header alone (no project folder on the include path), by the test
// build and, as a compile check, by g++ and clang++ against the header in hid/include and against
// the installed one. A call that a compiler finds ambiguous or cannot bind fails the build.
#include "client_calls.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace client_calls {
namespace {

constexpr SUsbId kIds[] = {{kVendor, kProduct}};
constexpr uint16_t kChips[] = {kChip, kChip + 1};

uint16_t VendorVariable() {
    return kVendor;
}

const Call kCalls[] = {
    {"every HID interface, literal zeros",
     [](CHidClient& t) { return t.CreateDeviceTable(0, 0, false); }},
    {"every mouse, literal zeros", [](CHidClient& t) { return t.CreateDeviceTable(0, 0, true); }},
    {"uint16_t vendor, literal product",
     [](CHidClient& t) {
         uint16_t vid = VendorVariable();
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

const Call* TableCalls(std::size_t& count) {
    count = std::size(kCalls);
    return kCalls;
}

std::u16string StringsOfEntry(CHidClient& table, int index) {
    CHidClient::DeviceHandle handle = table.Open(index);
    if (handle == CHidClient::kInvalidHandle)
        return u"no handle";
    std::u16string text = table.Id2ProductString(handle);
    text += u"|";
    text += table.Id2ManufactureString(handle);
    table.Close(handle);
    return text;
}

}  // namespace client_calls
