// An in-process HID bus hosting simulated devices, for the tests and the demo.
//
// A simulated device serves one or more interfaces (one per top-level collection, as the platform
// lists them). It is asked for its interfaces at every listing and open, so a device may change its
// identity (a boot loader with another version number) or leave the bus for a while on its own
// (Present, Epoch). Attach and Detach may be called at any moment from any thread; a handle opened
// before a device left fails its next transfer.
//
// Watches (HidBus::Watch) hear of Attach and Detach as arrivals and removals of the device's
// interfaces, and of Reenumerated as the removal of the interfaces announced before followed by
// the arrival of those the device serves now, as udev tells of a device that re-enumerates.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_bus.h"

namespace platform {

struct SimInterface {
    std::u16string path;
    HidAttributes attributes;
    HidCaps caps;
    std::optional<std::u16string> product;       // nothing: the string cannot be read
    std::optional<std::u16string> manufacturer;  // nothing: the string cannot be read
    bool mouse = false;                          // also listed in the mouse class
    bool keyboard = false;                       // also listed in the keyboard class
    bool openable = true;                        // false: every open is refused (no permission)
    // false: opens for reports (Write, ReadWrite) are refused for lack of permission, queries
    // work, as on a hidraw node without the udev rule. A device may change it from one open to
    // the next (access granted a moment after the node appeared).
    bool permitted = true;
};

class SimDevice {
  public:
    virtual ~SimDevice() = default;
    virtual std::vector<SimInterface> Interfaces() = 0;
    // A device that re-enumerates leaves the bus for a while on its own.
    virtual bool Present() { return true; }
    // Changes each time the device re-enumerates; handles of an older epoch fail.
    virtual uint64_t Epoch() { return 0; }
    // Transfers on interface `index` of Interfaces(). Called outside the bus's lock, possibly from
    // several threads; a device that blocks should call ParkCurrentWorker() first.
    virtual bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) = 0;
    virtual bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) = 0;
    virtual bool ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                           std::size_t& got) {
        (void)index, (void)data, (void)capacity, (void)got;
        return false;
    }
};

class SimBus final : public HidBus {
  public:
    using DeviceId = int;

    DeviceId Attach(std::shared_ptr<SimDevice> device);
    void Detach(DeviceId id);
    void DetachAll();
    // The device left and came back (possibly with other interfaces): watches hear of it.
    void Reenumerated(DeviceId id);
    // Makes the next watches fail to start (as a refused subscription of the platform does).
    void SetWatchFails(bool fails);
    // Ends every live watch as a monitor ends whose socket was closed: its descriptor wakes the
    // loop and stays readable, the watch hands over what it held, and then it is Ended and hears
    // nothing more.
    void EndWatches();
    // Makes the next listings fail (as a failed enumeration of the platform does).
    void SetListingFails(bool fails);
    // Counts of calls, for tests that assert how often the bus was asked.
    int ListCount() const { return listCount_.load(); }
    int OpenCount() const { return openCount_.load(); }
    // Watches started and not yet destroyed.
    int LiveWatches() const;

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override;
    std::unique_ptr<HidDevice> Open(const std::u16string& path, OpenMode mode) override;
    OpenResult TryOpen(const std::u16string& path, OpenMode mode) override;
    std::unique_ptr<DeviceWatch> Watch(InterfaceClass cls) override;

    struct WatchQueue;

  private:
    struct Slot {
        DeviceId id;
        std::shared_ptr<SimDevice> device;
        std::shared_ptr<std::atomic<bool>> attached;
        std::vector<SimInterface> announced;  // what the watches were last told of
    };
    // The attached devices, without what the watches were told (a listing or an open needs
    // only the device).
    struct Attached {
        std::shared_ptr<SimDevice> device;
        std::shared_ptr<std::atomic<bool>> attached;
    };
    std::vector<Attached> Snapshot() const;
    static std::vector<SimInterface> PresentInterfaces(SimDevice& device);
    // Tells every live watch; the caller holds mutex_.
    void Announce(DeviceChange change, const std::vector<SimInterface>& interfaces);

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    DeviceId nextId_ = 1;
    bool listingFails_ = false;
    bool watchFails_ = false;
    std::vector<std::weak_ptr<WatchQueue>> watches_;
    std::atomic<int> listCount_{0};
    std::atomic<int> openCount_{0};
};

}  // namespace platform
