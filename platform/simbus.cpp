/*
 * Simulates the HID bus over attached SimDevice objects. Each attachment gets a slot with an id, a
 * shared attached flag and the interfaces last announced, and every attach, detach or
 * re-enumeration posts removals and arrivals to the queue of each live watch. Listing and opening
 * take a snapshot of the slots under the bus mutex and then ask the devices outside it. An opened
 * handle keeps the device, its slot's flag and the epoch at opening, and stops answering once any
 * of these says the device is gone or has changed. Listing and watching can be switched to fail.
 */
#include "platform/simbus.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace platform {
namespace {

// Every interface is in the Hid class; the mouse and keyboard classes take only the interfaces
// flagged as such.
bool InClass(const SimInterface& ifc, InterfaceClass cls) {
    switch (cls) {
        case InterfaceClass::Hid:
            return true;
        case InterfaceClass::Mouse:
            return ifc.mouse;
        case InterfaceClass::Keyboard:
            return ifc.keyboard;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// A handle on one interface, found by its index in the device's interface list at opening; it
// keeps a copy of that interface for its attributes, strings and caps.
class SimHandle final : public HidDevice {
  public:
    SimHandle(std::shared_ptr<SimDevice> device, std::shared_ptr<std::atomic<bool>> attached,
              std::size_t index, uint64_t epoch, SimInterface ifc)
        : device_(std::move(device)),
          attached_(std::move(attached)),
          index_(index),
          epoch_(epoch),
          ifc_(std::move(ifc)) {}

    bool GetAttributes(HidAttributes& out) override {
        if (!Alive())
            return false;
        out = ifc_.attributes;
        return true;
    }
    bool GetProductString(char16_t* buffer, std::size_t bufferBytes) override {
        return Alive() && CopyString(ifc_.product, buffer, bufferBytes);
    }
    bool GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) override {
        return Alive() && CopyString(ifc_.manufacturer, buffer, bufferBytes);
    }
    bool GetCaps(HidCaps& out) override {
        if (!Alive())
            return false;
        out = ifc_.caps;
        return true;
    }
    // A null or empty buffer fails before the device is asked.
    bool SetFeature(const uint8_t* data, std::size_t length) override {
        if (!Alive() || data == nullptr || length == 0)
            return false;
        return device_->SetFeature(index_, data, length);
    }
    bool GetFeature(uint8_t* data, std::size_t length) override {
        if (!Alive() || data == nullptr || length == 0)
            return false;
        return device_->GetFeature(index_, data, length);
    }
    bool ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) override {
        // `got` is cleared first, so a failed read reports zero bytes.
        got = 0;
        if (!Alive() || data == nullptr || capacity == 0)
            return false;
        return device_->ReadInput(index_, data, capacity, got);
    }

  private:
    // A handle can outlive its slot: detaching clears the shared flag, and a device whose Epoch
    // differs from the one at opening, say 3 against 2, fails every call of the older handle.
    bool Alive() const {
        return attached_->load() && device_->Present() && device_->Epoch() == epoch_;
    }

    std::shared_ptr<SimDevice> device_;
    std::shared_ptr<std::atomic<bool>> attached_;
    std::size_t index_;
    uint64_t epoch_;
    SimInterface ifc_;
};

}  // namespace

// The events of one watch and the eventfd that tells a loop they wait.
struct SimBus::WatchQueue {
    InterfaceClass cls = InterfaceClass::Hid;
    int fd = -1;
    std::mutex mutex;
    std::deque<DeviceChangeEvent> events;
    bool ended = false;

    ~WatchQueue() {
        if (fd >= 0)
            ::close(fd);
    }

    // Events outside the watch's class are dropped before the lock is taken; after End nothing
    // more is queued.
    void Post(DeviceChange change, const SimInterface& ifc) {
        if (!InClass(ifc, cls))
            return;
        std::lock_guard lock(mutex);
        if (ended)
            return;
        events.push_back({change, ifc.path});
        Wake();
    }

    void End() {
        std::lock_guard lock(mutex);
        ended = true;
        // Ending wakes the descriptor too, so a loop waiting on it sees the end.
        Wake();
    }

  private:
    // Each wake adds 1 to the eventfd counter, so the descriptor stays readable until Take reads
    // it back to zero; a failed write is ignored.
    void Wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
};

namespace {

class SimWatch final : public DeviceWatch {
  public:
    explicit SimWatch(std::shared_ptr<SimBus::WatchQueue> queue) : queue_(std::move(queue)) {}

    int Descriptor() const override { return queue_->fd; }

    // One read resets the counter whatever number of events were posted, and the whole queue is
    // handed over under the same lock that Post holds, so no event is lost between the read and
    // the copy.
    std::vector<DeviceChangeEvent> Take() override {
        std::lock_guard lock(queue_->mutex);
        uint64_t count = 0;
        // An ended watch stays readable, as a closed socket does.
        if (!queue_->ended) {
            [[maybe_unused]] ssize_t n = ::read(queue_->fd, &count, sizeof count);
        }
        std::vector<DeviceChangeEvent> taken(queue_->events.begin(), queue_->events.end());
        queue_->events.clear();
        return taken;
    }

    bool Ended() const override {
        std::lock_guard lock(queue_->mutex);
        return queue_->ended;
    }

  private:
    std::shared_ptr<SimBus::WatchQueue> queue_;
};

}  // namespace

// An absent device announces no interfaces.
std::vector<SimInterface> SimBus::PresentInterfaces(SimDevice& device) {
    if (!device.Present())
        return {};
    return device.Interfaces();
}

void SimBus::Announce(DeviceChange change, const std::vector<SimInterface>& interfaces) {
    // Queues whose SimWatch was destroyed are dropped first; the caller holds mutex_.
    std::erase_if(watches_, [](const std::weak_ptr<WatchQueue>& w) { return w.expired(); });
    for (const auto& weak : watches_) {
        auto queue = weak.lock();
        if (!queue)
            continue;
        for (const SimInterface& ifc : interfaces) queue->Post(change, ifc);
    }
}

SimBus::DeviceId SimBus::Attach(std::shared_ptr<SimDevice> device) {
    // Asked outside the lock: a device may take locks of its own.
    std::vector<SimInterface> present = PresentInterfaces(*device);
    std::lock_guard lock(mutex_);
    DeviceId id = nextId_++;
    // Arrivals are posted before the slot is added; `announced` keeps exactly what was posted, so
    // a later removal names the same interfaces even if the device's list changed since.
    Announce(DeviceChange::Arrival, present);
    slots_.push_back(
        {id, std::move(device), std::make_shared<std::atomic<bool>>(true), std::move(present)});
    return id;
}

void SimBus::Detach(DeviceId id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == id; });
    if (it == slots_.end())
        return;
    // Clearing the flag first makes every open handle of this slot fail from now on.
    it->attached->store(false);
    Announce(DeviceChange::Removal, it->announced);
    slots_.erase(it);
}

void SimBus::DetachAll() {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        slot.attached->store(false);
        Announce(DeviceChange::Removal, slot.announced);
    }
    slots_.clear();
}

// The device is looked up, asked for its interfaces outside the lock, and looked up again, since
// it may have been detached in between; then the old announcement is removed and the new one
// arrives.
void SimBus::Reenumerated(DeviceId id) {
    std::shared_ptr<SimDevice> device;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == id; });
        if (it == slots_.end())
            return;
        device = it->device;
    }
    std::vector<SimInterface> present = PresentInterfaces(*device);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == id; });
    if (it == slots_.end())
        return;
    Announce(DeviceChange::Removal, it->announced);
    Announce(DeviceChange::Arrival, present);
    it->announced = std::move(present);
}

int SimBus::LiveWatches() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(watches_.begin(), watches_.end(),
                                          [](const auto& w) { return !w.expired(); }));
}

// Ended watches are forgotten, so later attaches post nothing to them, while their descriptors
// stay readable.
void SimBus::EndWatches() {
    std::lock_guard lock(mutex_);
    for (const auto& weak : watches_) {
        if (auto queue = weak.lock())
            queue->End();
    }
    watches_.clear();
}

void SimBus::SetWatchFails(bool fails) {
    std::lock_guard lock(mutex_);
    watchFails_ = fails;
}

// A failed eventfd gives no watch, as SetWatchFails does.
std::unique_ptr<DeviceWatch> SimBus::Watch(InterfaceClass cls) {
    std::lock_guard lock(mutex_);
    if (watchFails_)
        return nullptr;
    auto queue = std::make_shared<WatchQueue>();
    queue->cls = cls;
    queue->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (queue->fd < 0)
        return nullptr;
    watches_.push_back(queue);
    return std::make_unique<SimWatch>(std::move(queue));
}

void SimBus::SetListingFails(bool fails) {
    std::lock_guard lock(mutex_);
    listingFails_ = fails;
}

std::vector<SimBus::Attached> SimBus::Snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<Attached> attached;
    attached.reserve(slots_.size());
    for (const Slot& slot : slots_) attached.push_back({slot.device, slot.attached});
    return attached;
}

std::optional<std::vector<std::u16string>> SimBus::ListInterfaces(InterfaceClass cls) {
    // The count grows even when listing is made to fail.
    ++listCount_;
    {
        std::lock_guard lock(mutex_);
        if (listingFails_)
            return std::nullopt;
    }
    std::vector<std::u16string> paths;
    // Listing asks each device now instead of using the announced interfaces, so a device absent
    // at this moment lists nothing.
    for (const Attached& slot : Snapshot()) {
        if (!slot.device->Present())
            continue;
        for (const SimInterface& ifc : slot.device->Interfaces()) {
            if (InClass(ifc, cls))
                paths.push_back(ifc.path);
        }
    }
    return paths;
}

std::unique_ptr<HidDevice> SimBus::Open(const std::u16string& path, OpenMode mode) {
    return TryOpen(path, mode).device;
}

OpenResult SimBus::TryOpen(const std::u16string& path, OpenMode mode) {
    ++openCount_;
    for (const Attached& slot : Snapshot()) {
        if (!slot.device->Present())
            continue;
        auto interfaces = slot.device->Interfaces();
        for (std::size_t i = 0; i < interfaces.size(); ++i) {
            if (interfaces[i].path != path)
                continue;
            // A Query open needs only `openable`; any other mode also needs `permitted`, so an
            // openable but not permitted interface opens for Query and is refused otherwise.
            const bool forReports = mode != OpenMode::Query;
            if (!interfaces[i].openable || (forReports && !interfaces[i].permitted))
                return {nullptr, OpenError::PermissionDenied};
            // Paths are matched exactly and the first match wins; the handle takes the interface's
            // index and the device's epoch at this moment.
            return {std::make_unique<SimHandle>(slot.device, slot.attached, i, slot.device->Epoch(),
                                                std::move(interfaces[i])),
                    OpenError::None};
        }
    }
    return {nullptr, OpenError::NotFound};
}

}  // namespace platform
