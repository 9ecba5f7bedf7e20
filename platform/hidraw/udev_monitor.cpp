// The udev monitor behind the hidraw bus's watches, in the builds that link libudev.
#include <libudev.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "platform/hidraw/inotify_nodes.h"
#include "platform/hidraw/node_events.h"

namespace platform::hidraw {
namespace {

// Events after udev has handled them (nodes created, permissions set), not the kernel's own.
constexpr const char* kUdevEvents = "udev";
// The subsystem that the monitor's filter admits, so the monitor only ever reports hidraw nodes.
constexpr const char* kHidrawSubsystem = "hidraw";
constexpr const char* kSourceVariable = "OSTREL_DEVICE_EVENTS";
// Only when sysRoot and devRoot are both exactly these does the automatic choice see the real
// system roots.
constexpr const char* kSystemSysRoot = "/sys";
constexpr const char* kSystemDevRoot = "/dev";

// One deleter overloaded for the four libudev handle types, so each UdevPtr<T> releases its handle
// with the matching unref.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_queue* q) const { udev_queue_unref(q); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// monitor_ is declared after context_, so on destruction the monitor is unreffed before the
// context it was made from.
class UdevNodeEventSource final : public NodeEventSource {
  public:
    UdevNodeEventSource(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor)
        : context_(std::move(context)), monitor_(std::move(monitor)) {}

    int Descriptor() const override { return udev_monitor_get_fd(monitor_.get()); }

    // Never blocks: poll with a zero timeout only asks whether a message waits, and nothing
    // waiting gives nullopt, as does every call once ended_ is set.
    std::optional<NodeEvent> Next() override {
        if (ended_)
            return std::nullopt;
        pollfd ready{Descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0)
            return std::nullopt;
        // A closed or invalid socket ends the source for good; Ended then reports it.
        if (ready.revents & (POLLNVAL | POLLHUP)) {
            ended_ = true;
            return std::nullopt;
        }
        // POLLERR still goes on to receive, so that an error such as ENOBUFS is reported by the
        // receive call.
        if ((ready.revents & (POLLIN | POLLERR)) == 0)
            return std::nullopt;
        // Cleared so that a null device with an errno left from an earlier call is not taken as an
        // overflow.
        errno = 0;
        UdevPtr<udev_device> device(udev_monitor_receive_device(monitor_.get()));
        if (!device) {
            // The socket's buffer overflowed: events were dropped.
            if (errno == ENOBUFS)
                return NodeEvent{"", "", true};
            return NodeEvent{};  // a message that was no device: skipped by the caller
        }
        const char* action = udev_device_get_action(device.get());
        const char* sysname = udev_device_get_sysname(device.get());
        // A missing action or sysname becomes an empty string.
        return NodeEvent{action != nullptr ? action : "", sysname != nullptr ? sysname : ""};
    }

    bool Ended() const override { return ended_; }

  private:
    UdevPtr<udev> context_;
    UdevPtr<udev_monitor> monitor_;
    bool ended_ = false;
};

// The choice that OSTREL_DEVICE_EVENTS names; nothing when it names none.
std::optional<NodeEventSourceKind> ChosenKind() {
    // secure_getenv gives null in a set-user-id or set-group-id program, so the automatic choice
    // applies there.
    const char* value = ::secure_getenv(kSourceVariable);
    if (value == nullptr)
        return std::nullopt;
    return NodeEventSourceKindOf(value);
}

}  // namespace

// Any failing step gives nullptr, and the UdevPtrs release what was already made; the subsystem
// filter is installed before receiving is enabled.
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

// Any failure to make the context or the queue counts as no daemon.
bool UdevDaemonRuns() {
    UdevPtr<udev> context(udev_new());
    if (!context)
        return false;
    UdevPtr<udev_queue> queue(udev_queue_new(context.get()));
    return queue && udev_queue_get_udev_is_active(queue.get()) != 0;
}

// The variable is read once, when the factory is made; the daemon check runs at each call, that is
// at each watch.
NodeEventSourceFactory NodeEventSourcesFor(const std::string& sysRoot, const std::string& devRoot) {
    const std::optional<NodeEventSourceKind> chosen = ChosenKind();
    const bool systemRoots = sysRoot == kSystemSysRoot && devRoot == kSystemDevRoot;
    return [chosen, systemRoots, devRoot]() -> std::unique_ptr<NodeEventSource> {
        const NodeEventSourceKind kind =
            chosen.value_or(AutomaticNodeEventSource(systemRoots, UdevDaemonRuns()));
        switch (kind) {
            case NodeEventSourceKind::None:
                return nullptr;
            case NodeEventSourceKind::Inotify:
                return MakeInotifyNodeEventSource(devRoot);
            case NodeEventSourceKind::Udev:
                break;
        }
        std::unique_ptr<NodeEventSource> monitor = MakeUdevNodeEventSource();
        // A Udev kind that the variable chose is returned even when null, so the watch fails; an
        // automatic Udev choice falls back to inotify. Example: variable unset, daemon running,
        // monitor creation failing: the watch uses inotify on devRoot.
        if (monitor || chosen)
            return monitor;
        return MakeInotifyNodeEventSource(devRoot);
    };
}

}  // namespace platform::hidraw
