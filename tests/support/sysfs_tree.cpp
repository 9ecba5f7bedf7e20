/*
 * Builds a sys/ and dev/ tree under a fresh mkdtemp folder, with USB device, interface and HID
 * folders holding attribute files in the kernel's text formats. It also adds class/hidraw links
 * and empty dev nodes. Callers chain AddUsbDevice, then AddUsbInterface on its result, then
 * AddHidNode on the interface folder. Every path returned is relative to sys/ and is joined to
 * Sys() on each write. Write creates missing parents itself, and the destructor removes the whole
 * tree.
 */
#include "tests/support/sysfs_tree.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace hidraw_test {

namespace fs = std::filesystem;

SysfsTree::SysfsTree() {
    // mkdtemp replaces the XXXXXX in place, so the string's own writable buffer is passed.
    std::string pattern = (fs::temp_directory_path() / "ostrel-sysfs-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr)
        throw std::runtime_error("cannot make a temporary folder for the sysfs tree");
    root_ = made;
    fs::create_directories(Sys() / "class/hidraw");
    fs::create_directories(Dev());
}

SysfsTree::~SysfsTree() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(root_, ec);
}

void SysfsTree::Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Binary, so descriptor bytes go out unchanged; the temporary stream closes at the end of the
    // statement.
    std::ofstream(file, std::ios::binary) << text;
}

fs::path SysfsTree::AddUsbDevice(const UsbDevice& d) {
    fs::path dir = fs::path(kPci) / d.name;
    Write(Sys() / dir / "idVendor", Hex4(d.vid) + "\n");
    Write(Sys() / dir / "idProduct", Hex4(d.pid) + "\n");
    Write(Sys() / dir / "bcdDevice", Hex4(d.bcd) + "\n");
    // As the kernel prints them: the interface count right-aligned in two places, the USB
    // version as " 2.00".
    char count[8];
    // Two interfaces give " 2\n".
    std::snprintf(count, sizeof count, "%2d\n", d.interfaces);
    Write(Sys() / dir / "bNumInterfaces", count);
    Write(Sys() / dir / "version", " 2.00\n");
    // Name "1-2" gives "2"; a name without '-' gives npos, and npos + 1 wraps to 0, keeping the
    // whole name.
    Write(Sys() / dir / "devpath", d.name.substr(d.name.find('-') + 1) + "\n");
    if (d.product)
        Write(Sys() / dir / "product", std::string(d.product) + "\n");
    if (d.manufacturer)
        Write(Sys() / dir / "manufacturer", std::string(d.manufacturer) + "\n");
    return dir;
}

fs::path SysfsTree::AddUsbInterface(const fs::path& device, int number) {
    // Device ".../1-2" with number 0 gives "1-2:1.0".
    fs::path dir = device / (device.filename().string() + ":1." + std::to_string(number));
    char text[8];
    // Number 10 gives "0a\n".
    std::snprintf(text, sizeof text, "%02x\n", number);
    Write(Sys() / dir / "bInterfaceNumber", text);
    Write(Sys() / dir / "bAlternateSetting", " 0\n");
    Write(Sys() / dir / "bInterfaceClass", "03\n");
    Write(Sys() / dir / "bNumEndpoints", "01\n");
    return dir;
}

fs::path SysfsTree::AddHidNode(const fs::path& parent, const std::string& hidName, int node,
                               const std::vector<uint8_t>& descriptor, const std::string& uevent) {
    fs::path hid = parent / hidName;
    Write(Sys() / hid / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    Write(Sys() / hid / "uevent", uevent);
    std::string nodeName = "hidraw" + std::to_string(node);
    fs::create_directories(Sys() / hid / "hidraw" / nodeName);
    Write(Sys() / hid / "hidraw" / nodeName / "dev", "244:" + std::to_string(node) + "\n");
    // The link sits in sys/class/hidraw, so "../.." leads back to sys/ and then down into the HID
    // folder's node.
    fs::create_symlink(fs::path("../..") / hid / "hidraw" / nodeName,
                       Sys() / "class/hidraw" / nodeName);
    Write(Dev() / nodeName, "");
    return hid;
}

void SysfsTree::RemoveHidNode(const fs::path& hid, int node) {
    std::string nodeName = "hidraw" + std::to_string(node);
    fs::remove(Sys() / "class/hidraw" / nodeName);
    fs::remove(Dev() / nodeName);
    fs::remove_all(Sys() / hid);
}

std::string SysfsTree::Hex4(uint16_t v) {
    char text[8];
    // 0x46d gives "046d".
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
}

std::string UsbUevent(uint16_t vid, uint16_t pid, const std::string& name) {
    char id[64];
    // Uppercase hex padded with four leading zeros: vid 0x46d gives "0000046D".
    std::snprintf(id, sizeof id, "HID_ID=0003:0000%04X:0000%04X\n", vid, pid);
    char alias[64];
    std::snprintf(alias, sizeof alias, "MODALIAS=hid:b0003g0001v0000%04Xp0000%04X\n", vid, pid);
    return "DRIVER=hid-generic\n" + std::string(id) + "HID_NAME=" + name +
           "\nHID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=\n" + alias;
}

}  // namespace hidraw_test
