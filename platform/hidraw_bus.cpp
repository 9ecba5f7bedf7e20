#include "platform/hidraw_bus.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/hidraw/hidraw_device.h"
#include "platform/hidraw/interface_path.h"
#include "platform/hidraw/sysfs_scan.h"

namespace platform {
namespace {

using hidraw::InterfaceRecord;

constexpr int kNodeOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
// How long query opens may take the records of the last listing instead of reading sysfs again.
constexpr std::chrono::milliseconds kListingReuse{1000};

class HidrawBus final : public HidBus {
  public:
    explicit HidrawBus(HidrawOptions options)
        : roots_{options.sysRoot, options.devRoot},
          openNode_(std::move(options.openNode)),
          warn_(std::move(options.warn)),
          featureIoctl_(std::move(options.featureIoctl)),
          eventSource_(std::move(options.eventSource)) {}

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override {
        auto records = Scan(/*listing=*/true);
        if (!records)
            return std::nullopt;
        std::vector<std::u16string> paths;
        for (const InterfaceRecord& record : *records) {
            if (record.InClass(cls))
                paths.push_back(record.Path(cls));
        }
        return paths;
    }

    std::unique_ptr<HidDevice> Open(const std::u16string& path, OpenMode mode) override {
        return TryOpen(path, mode).device;
    }

    OpenResult TryOpen(const std::u16string& path, OpenMode mode) override {
        // A query handle only carries what the scan read, so it may come from the listing that
        // was just made; a handle that moves reports always finds the node the path has now.
        auto record = mode == OpenMode::Query ? ResolveAfterListing(path) : Resolve(path);
        if (!record)
            return {nullptr, OpenError::NotFound};
        if (mode == OpenMode::Query) {
            return {std::make_unique<hidraw::HidrawDevice>(std::move(*record), hidraw::UniqueFd{}),
                    OpenError::None};
        }
        std::string node = (roots_.dev / record->node).string();
        hidraw::UniqueFd fd(OpenNode(node));
        if (!fd.Valid()) {
            if (errno != EACCES && errno != EPERM)
                return {nullptr, OpenError::Failed};
            NoticeRefused(path, node);
            return {nullptr, OpenError::PermissionDenied};
        }
        return {std::make_unique<hidraw::HidrawDevice>(std::move(*record), std::move(fd),
                                                       featureIoctl_),
                OpenError::None};
    }

    std::unique_ptr<DeviceWatch> Watch(InterfaceClass cls) override {
        if (!eventSource_)
            return nullptr;
        std::unique_ptr<hidraw::NodeEventSource> source = eventSource_();
        if (!source)
            return nullptr;
        return std::make_unique<hidraw::HidrawWatch>(cls, roots_, std::move(source));
    }

  private:
    // The interface that the path names now, whichever node it sits on.
    std::optional<InterfaceRecord> Resolve(const std::u16string& path) const {
        auto split = hidraw::SplitInterfacePath(path);
        if (!split)
            return std::nullopt;
        auto records = Scan(/*listing=*/false);
        if (!records)
            return std::nullopt;
        return Find(*records, *split);
    }

    // The same from the records of a listing made within kListingReuse, without reading sysfs
    // again: the table rebuild and the large-report search list the interfaces and then open each
    // of them once, which would otherwise walk the class folder once per interface.
    std::optional<InterfaceRecord> ResolveAfterListing(const std::u16string& path) const {
        auto split = hidraw::SplitInterfacePath(path);
        if (!split)
            return std::nullopt;
        {
            std::lock_guard lock(mutex_);
            if (cachedNodes_ && listedAt_ &&
                std::chrono::steady_clock::now() - *listedAt_ < kListingReuse) {
                return Find(cachedRecords_, *split);
            }
        }
        return Resolve(path);
    }

    static std::optional<InterfaceRecord> Find(const std::vector<InterfaceRecord>& records,
                                               const hidraw::SplitPath& split) {
        for (const InterfaceRecord& record : records) {
            if (record.InClass(split.cls) && hidraw::SamePathText(record.base, split.base))
                return record;
        }
        return std::nullopt;
    }

    // The interfaces of the present nodes. The table is rebuilt, opening each interface once, as
    // often as every 20 ms while the program waits for a controller: the records of the last scan
    // are kept while the class links are unchanged, so that an unchanged system costs one
    // directory read instead of a full sysfs walk. A scan that missed a node is not kept.
    std::optional<std::vector<InterfaceRecord>> Scan(bool listing) const {
        auto nodes = hidraw::ListNodes(roots_);
        if (!nodes)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        if (!cachedNodes_ || *cachedNodes_ != *nodes) {
            hidraw::NodeScan scan = hidraw::ScanNodes(*nodes);
            if (!scan.complete) {
                cachedNodes_.reset();
                listedAt_.reset();
                return std::move(scan.records);
            }
            cachedNodes_ = std::move(*nodes);
            cachedRecords_ = std::move(scan.records);
        }
        if (listing)
            listedAt_ = std::chrono::steady_clock::now();
        return cachedRecords_;
    }

    int OpenNode(const std::string& node) const {
        if (openNode_)
            return openNode_(node, kNodeOpenFlags);
        return ::open(node.c_str(), kNodeOpenFlags);
    }

    // One line per path and run: the node and the rule that fixes it.
    void NoticeRefused(const std::u16string& path, const std::string& node) {
        {
            std::lock_guard lock(mutex_);
            if (!noticed_.insert(path).second)
                return;
        }
        std::string line = "ostrel: no permission to open " + node +
                           " (HID device); install the udev rule " + kUdevRuleName +
                           " into /etc/udev/rules.d and replug the device";
        if (warn_) {
            warn_(line);
            return;
        }
        line += '\n';
        std::fputs(line.c_str(), stderr);
    }

    hidraw::Roots roots_;
    std::function<int(const std::string&, int)> openNode_;
    std::function<void(const std::string&)> warn_;
    hidraw::FeatureIoctl featureIoctl_;
    hidraw::NodeEventSourceFactory eventSource_;
    mutable std::mutex mutex_;
    std::set<std::u16string> noticed_;
    mutable std::optional<std::vector<hidraw::NodeLink>> cachedNodes_;
    mutable std::vector<InterfaceRecord> cachedRecords_;
    mutable std::optional<std::chrono::steady_clock::time_point> listedAt_;
};

}  // namespace

std::shared_ptr<HidBus> MakeHidrawBus() {
    return MakeHidrawBus(HidrawOptions{});
}

std::shared_ptr<HidBus> MakeHidrawBus(HidrawOptions options) {
    return std::make_shared<HidrawBus>(std::move(options));
}

}  // namespace platform
