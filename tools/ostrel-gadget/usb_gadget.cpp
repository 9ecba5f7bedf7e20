/*
 * Builds a configfs USB gadget with one FunctionFS function, mounts that function's file system
 * and opens its ep0. After that, the caller can send the descriptors, change bcdDevice, and bind
 * or unbind the gadget by writing its UDC file. In the constructor, each step runs only if the
 * steps before it succeeded, and only the first failure message is kept in error_. Every directory
 * it makes is recorded in made_. The destructor unbinds, closes ep0, unmounts, removes the
 * configuration link and then removes those directories.
 */
#include "tools/ostrel-gadget/usb_gadget.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace gadget {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLanguage = "strings/0x409";
constexpr const char* kConfig = "configs/c.1";
constexpr const char* kMaxPowerMilliamps = "100";
constexpr uint16_t kUsb2 = 0x0200;

// Four hex digits with a prefix: 0x3301 gives "0x3301", which fits in eight bytes with its
// terminator.
std::string Hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

}  // namespace

UsbGadget::UsbGadget(fs::path configfs, std::string name, fs::path ffsDir,
                     const GadgetIdentity& identity)
    : root_(configfs / "usb_gadget" / name),
      function_("ffs." + name),
      ffsDir_(std::move(ffsDir)),
      name_(std::move(name)) {
    // An early return leaves ep0_ at -1 and linked_ and mounted_ false, so the destructor undoes
    // only the steps that were done.
    if (!MakeDir(root_))
        return;
    const bool ids = Write(root_ / "idVendor", Hex(identity.vendorId)) &&
                     Write(root_ / "idProduct", Hex(identity.productId)) &&
                     Write(root_ / "bcdDevice", Hex(identity.release)) &&
                     Write(root_ / "bcdUSB", Hex(kUsb2));
    if (!ids || !MakeDir(root_ / kLanguage))
        return;
    const bool strings = Write(root_ / kLanguage / "manufacturer", identity.manufacturer) &&
                         Write(root_ / kLanguage / "product", identity.product) &&
                         Write(root_ / kLanguage / "serialnumber", identity.serial);
    if (!strings || !MakeDir(root_ / kConfig) || !MakeDir(root_ / kConfig / kLanguage))
        return;
    if (!Write(root_ / kConfig / "MaxPower", kMaxPowerMilliamps) ||
        !Write(root_ / kConfig / kLanguage / "configuration", "HID") ||
        !MakeDir(root_ / "functions" / function_))
        return;
    std::error_code error;
    // The link puts the function into configuration c.1.
    fs::create_directory_symlink(root_ / "functions" / function_, root_ / kConfig / function_,
                                 error);
    if (error) {
        Fail("cannot link the function into the configuration: " + error.message());
        return;
    }
    // Set before the mount, so the link is still removed when the mount fails.
    linked_ = true;
    fs::create_directories(ffsDir_, error);
    // The mount source is the gadget name, which is the instance part of the function
    // "ffs.<name>".
    if (::mount(name_.c_str(), ffsDir_.c_str(), "functionfs", 0, nullptr) != 0) {
        Fail("cannot mount functionfs at " + ffsDir_.string() + ": " + std::strerror(errno));
        return;
    }
    mounted_ = true;
    ep0_ = ::open((ffsDir_ / "ep0").c_str(), O_RDWR | O_CLOEXEC);
    if (ep0_ < 0)
        Fail("cannot open ep0: " + std::string(std::strerror(errno)));
}

UsbGadget::~UsbGadget() {
    // Unbinding comes first, so the gadget leaves the bus before ep0 is closed and its file system
    // unmounted.
    Unbind();
    if (ep0_ >= 0)
        ::close(ep0_);
    if (mounted_)
        ::umount(ffsDir_.c_str());
    std::error_code error;
    if (linked_)
        fs::remove(root_ / kConfig / function_, error);
    // In reverse order, so children go before parents: configs/c.1/strings/0x409 before
    // configs/c.1, and root_ last.
    for (auto dir = made_.rbegin(); dir != made_.rend(); ++dir) {
        if (::rmdir(dir->c_str()) != 0)
            std::fprintf(stderr, "ostrel-gadget: cannot remove %s: %s\n", dir->c_str(),
                         std::strerror(errno));
    }
}

bool UsbGadget::Describe(const std::vector<uint8_t>& descriptors,
                         const std::vector<uint8_t>& strings) {
    // A short write counts as refused.
    const auto written = [this](const std::vector<uint8_t>& blob) {
        return ::write(ep0_, blob.data(), blob.size()) == static_cast<ssize_t>(blob.size());
    };
    if (ep0_ < 0 || !written(descriptors)) {
        Fail("ep0 refused the descriptors: " + std::string(std::strerror(errno)));
        return false;
    }
    // The strings are sent only after the descriptors have been taken.
    if (!written(strings)) {
        Fail("ep0 refused the strings: " + std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

bool UsbGadget::SetRelease(uint16_t release) {
    return Write(root_ / "bcdDevice", Hex(release));
}

bool UsbGadget::Bind(const std::string& udc) {
    if (bound_)
        return true;
    // Writing the controller's name into UDC binds the gadget; bound_ follows the result.
    bound_ = Write(root_ / "UDC", udc);
    return bound_;
}

bool UsbGadget::Unbind() {
    if (!bound_)
        return true;
    // Writing a newline unbinds. If the write fails, bound_ stays true, so a later Unbind tries
    // again.
    bound_ = !Write(root_ / "UDC", "\n");
    return !bound_;
}

bool UsbGadget::Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    out.flush();
    // Checked after the flush, so a write that configfs refuses shows up here.
    if (!out) {
        Fail("cannot write " + file.string());
        return false;
    }
    return true;
}

bool UsbGadget::MakeDir(const fs::path& dir) {
    // mkdir fails on a directory that already exists, so an existing gadget of the same name stops
    // the build. Only directories made here go into made_.
    if (::mkdir(dir.c_str(), 0755) != 0) {
        Fail("cannot make " + dir.string() + ": " + std::strerror(errno));
        return false;
    }
    made_.push_back(dir);
    return true;
}

void UsbGadget::Fail(const std::string& what) {
    // Later failures, such as a Describe after a failed constructor, do not overwrite the first
    // message.
    if (error_.empty())
        error_ = what;
}

std::optional<std::string> FirstUdc(const fs::path& sysRoot) {
    std::error_code error;
    // Returns the first entry in directory order. No entries, or a directory that cannot be read,
    // gives nullopt.
    for (const auto& entry : fs::directory_iterator(sysRoot / "class/udc", error))
        return entry.path().filename().string();
    return std::nullopt;
}

}  // namespace gadget
