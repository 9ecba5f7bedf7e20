// A USB gadget made through configfs with one FunctionFS function, bound to a UDC (dummy_hcd in
// the kernel test's guest), and its ep0. The gadget is removed again when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gadget {

struct GadgetIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0;  // bcdDevice: the chip id the host lists as the version number
    std::string manufacturer;
    std::string product;
    std::string serial;
};

class UsbGadget {
  public:
    // Makes the gadget and mounts its FunctionFS at `ffsDir`; Ok() tells whether it worked
    // (Error() why not). Nothing is bound yet.
    UsbGadget(std::filesystem::path configfs, std::string name, std::filesystem::path ffsDir,
              const GadgetIdentity& identity);
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // Writes the descriptor and string blobs into ep0.
    bool Describe(const std::vector<uint8_t>& descriptors, const std::vector<uint8_t>& strings);
    int Ep0() const { return ep0_; }

    bool SetRelease(uint16_t release);
    // Binds the gadget to the UDC (the host sees a device plugged in) or unbinds it.
    bool Bind(const std::string& udc);
    bool Unbind();
    bool Bound() const { return bound_; }

  private:
    bool Write(const std::filesystem::path& file, const std::string& text);
    bool MakeDir(const std::filesystem::path& dir);
    void Fail(const std::string& what);

    std::filesystem::path root_;  // <configfs>/usb_gadget/<name>
    std::string function_;        // "ffs.<name>"
    std::filesystem::path ffsDir_;
    std::string name_;
    std::vector<std::filesystem::path> made_;  // folders made, removed in reverse
    bool linked_ = false;
    bool mounted_ = false;
    bool bound_ = false;
    int ep0_ = -1;
    std::string error_;
};

// The first UDC the kernel offers (/sys/class/udc); nothing when there is none.
std::optional<std::string> FirstUdc(const std::filesystem::path& sysRoot);

}  // namespace gadget
