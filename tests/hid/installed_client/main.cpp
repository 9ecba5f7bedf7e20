// hid-installed-client SYSFS DEV HWDB: a program built on the installed libostrelhid.so that sets
// the library's three root variables in main, as a program that tests itself on a fixture tree
// does, and then goes through the table of the fixture that tests/hid/hid_fixture_tree lays out
// (run with the test's shim, which answers the feature reports of its nodes):
//
//   the table of every HID interface; feature report 3 of the controller's vendor collection
//   written and read back; handles opened, closed twice, used after the close and made up; the
//   partner product's hardware database entry written below HWDB.
//
// Prints one line per step and exits with 1 at the first step that does not give what it should.
#include <ostrel/hid_client.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFixtureInterfaces = 6;
constexpr uint16_t kControllerVendor = 0x1A2B;
constexpr uint16_t kControllerProduct = 0x00C3;
constexpr uint8_t kVendorFeatureReport = 0x03;
constexpr std::size_t kVendorFeatureBytes = 9;  // the id and eight bytes
constexpr CHidClient::DeviceHandle kMadeUpHandle = 0x1234;

int g_failures = 0;

void Check(bool ok, const char* step) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", step);
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

std::u16string Text(const char16_t* text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// The entry of the controller's vendor collection (the one with feature report 3); -1 if none.
int VendorCollectionEntry(const CHidClient& table) {
    for (int i = 0; i < table.GetRecognizedDevices(); ++i) {
        if (table.GetDeviceVID(i) == kControllerVendor &&
            table.GetDevicePID(i) == kControllerProduct &&
            Text(table.GetDevice(i)).find(u"&col03") != std::u16string::npos)
            return i;
    }
    return -1;
}

void FeatureReports(CHidClient& table, int entry) {
    std::vector<unsigned char> sent = {
        kVendorFeatureReport, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    Check(table.Write(entry, sent.data(), sent.size()) == 1, "Write feature report 3");
    std::vector<unsigned char> got(kVendorFeatureBytes, 0);
    got[0] = kVendorFeatureReport;
    Check(table.Read(entry, got.data(), got.size()) == 1 && got == sent,
          "Read feature report 3 gives what Write sent");
    std::vector<unsigned char> again(kVendorFeatureBytes, 0);
    again[0] = kVendorFeatureReport;
    Check(table.GetFeatureReport(entry, again.data(), static_cast<int>(again.size())) == 1 &&
              again == sent,
          "GetFeatureReport gives it too");
    std::vector<unsigned char> other(kVendorFeatureBytes, 0);
    other[0] = 0x05;  // a report of another collection
    Check(table.Write(entry, other.data(), other.size()) == 0,
          "Write of another collection's report is refused");
}

void Handles(CHidClient& table, int entry) {
    const CHidClient::DeviceHandle handle = table.Open(entry);
    Check(handle != CHidClient::kInvalidHandle, "Open");
    Check(Text(table.Id2ProductString(handle)) == u"Gaming Mouse", "product string by handle");
    Check(table.Close(handle) == 1, "Close");
    Check(table.Close(handle) == 0, "Close again gives 0");
    unsigned char buffer[CHidClient::kInputReportBytes] = {};
    Check(table.ReadTimeout(handle, buffer, 0) == 0, "ReadTimeout on the closed handle gives 0");
    Check(table.Read(handle, buffer) == 0, "Read on the closed handle gives 0");
    Check(Text(table.Id2ProductString(handle)) == u" ", "no product string for the closed handle");
    Check(table.Close(kMadeUpHandle) == 0 && table.Read(kMadeUpHandle, buffer) == 0,
          "a made-up handle gives 0");

    const CHidClient::DeviceHandle first = table.Open(entry);
    const CHidClient::DeviceHandle second = table.Open(entry);
    Check(first != CHidClient::kInvalidHandle && second != CHidClient::kInvalidHandle &&
              first != second && first != handle && second != handle,
          "two new handles, neither the closed one");
    Check(table.Close(handle) == 0, "the closed handle does not close a new one");
    Check(table.Close(second) == 1 && table.Close(first) == 1, "each new handle closes once");
    Check(table.Close(first) == 0 && table.Close(second) == 0, "and only once");
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Descriptions(CHidClient& table, const std::string& hwdbRoot) {
    Check(table.ModifyDeviceRegistry(0) == 1, "ModifyDeviceRegistry finds the partner product");
    const std::string entry = FileText(hwdbRoot + "/etc/udev/hwdb.d/70-ostrel-corvane-usb.hwdb");
    Check(entry.find("\nusb:v1A2CpC031*\n ID_VENDOR_FROM_DATABASE=Corvane\n") != std::string::npos,
          "the entry is written below OSTREL_HWDB_ROOT");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hid-installed-client SYSFS DEV HWDB\n");
        return 2;
    }
    // Set after the library was loaded, before its first use.
    setenv("OSTREL_SYSFS_ROOT", argv[1], 1);
    setenv("OSTREL_DEV_ROOT", argv[2], 1);
    setenv("OSTREL_HWDB_ROOT", argv[3], 1);

    auto table = std::make_unique<CHidClient>();
    Check(table->LibrariesReady == 1, "the HID services are ready");
    Check(table->CreateDeviceTable(0, 0, false) == 1 &&
              table->GetRecognizedDevices() == kFixtureInterfaces,
          "the table holds the fixture's six interfaces");
    const int entry = VendorCollectionEntry(*table);
    Check(entry >= 0, "the controller's vendor collection is listed");
    if (entry >= 0) {
        FeatureReports(*table, entry);
        Handles(*table, entry);
    }
    Descriptions(*table, argv[3]);
    return g_failures == 0 ? 0 : 1;
}
