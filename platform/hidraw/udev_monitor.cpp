// The udev monitor behind the hidraw bus's watches, in the builds that link libudev.
#include <libudev.h>
#include <poll.h>

#include "platform/hidraw/node_events.h"

namespace platform::hidraw {
namespace {

// Events after udev has handled them (nodes created, permissions set), not the kernel's own.
constexpr const char* kUdevEvents = "udev";
constexpr const char* kHidrawSubsystem = "hidraw";

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

class UdevNodeEventSource final : public NodeEventSource {
  public:
    UdevNodeEventSource(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor)
        : context_(std::move(context)), monitor_(std::move(monitor)) {}

    int Descriptor() const override { return udev_monitor_get_fd(monitor_.get()); }

    std::optional<NodeEvent> Next() override {
        pollfd ready{Descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0)
            return std::nullopt;
        UdevPtr<udev_device> device(udev_monitor_receive_device(monitor_.get()));
        if (!device)
            return NodeEvent{};  // a message that was no device: skipped by the caller
        const char* action = udev_device_get_action(device.get());
        const char* sysname = udev_device_get_sysname(device.get());
        return NodeEvent{action != nullptr ? action : "", sysname != nullptr ? sysname : ""};
    }

  private:
    UdevPtr<udev> context_;
    UdevPtr<udev_monitor> monitor_;
};

}  // namespace

std::unique_ptr<NodeEventSource> MakeUdevNodeEventSource() {
    UdevPtr<udev> context(udev_new());
    if (!context)
        return nullptr;
    UdevPtr<udev_monitor> monitor(udev_monitor_new_from_netlink(context.get(), kUdevEvents));
    if (!monitor)
        return nullptr;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), kHidrawSubsystem, nullptr) <
        0)
        return nullptr;
    if (udev_monitor_enable_receiving(monitor.get()) < 0)
        return nullptr;
    return std::make_unique<UdevNodeEventSource>(std::move(context), std::move(monitor));
}

}  // namespace platform::hidraw
