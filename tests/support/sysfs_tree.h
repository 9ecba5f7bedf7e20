// A sysfs and /dev tree in a temporary folder, shaped as the kernel and udev lay out hidraw nodes
// below their USB devices and interfaces, for the hidraw bus's tests and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hidraw_test {

// The PCI host controller and root hub below which the USB devices hang, relative to sys/.
inline constexpr const char* kPci = "devices/pci0000:00/0000:00:14.0/usb1";

struct UsbDevice {
    std::string name;  // "1-2", the port path
    uint16_t vid, pid, bcd;
    int interfaces;
    const char* product;       // null: no string
    const char* manufacturer;  // null: no string
};

// A sysfs and /dev tree in a fresh temporary folder, removed at the end.
class SysfsTree {
  public:
    SysfsTree();
    ~SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    std::filesystem::path Sys() const { return root_ / "sys"; }
    std::filesystem::path Dev() const { return root_ / "dev"; }

    void Write(const std::filesystem::path& file, const std::string& text);

    // The USB device folder, relative to sys/.
    std::filesystem::path AddUsbDevice(const UsbDevice& d);

    // The USB interface folder "<device>:1.<n>", relative to sys/.
    std::filesystem::path AddUsbInterface(const std::filesystem::path& device, int number);

    // A HID device with its hidraw node under `parent` (relative to sys/); the class link and the
    // device node as udev makes them. Returns the HID device folder.
    std::filesystem::path AddHidNode(const std::filesystem::path& parent,
                                     const std::string& hidName, int node,
                                     const std::vector<uint8_t>& descriptor,
                                     const std::string& uevent);

    void RemoveHidNode(const std::filesystem::path& hid, int node);

    static std::string Hex4(uint16_t v);

  private:
    std::filesystem::path root_;
};

// The uevent of a HID device on USB port 2 of the root hub.
std::string UsbUevent(uint16_t vid, uint16_t pid, const std::string& name);

}  // namespace hidraw_test
