#include "platform/hidraw_bus.h"

#include <fcntl.h>

#include <cerrno>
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

class HidrawBus final : public HidBus {
  public:
    explicit HidrawBus(HidrawOptions options)
        : roots_{options.sysRoot, options.devRoot},
          openNode_(std::move(options.openNode)),
          warn_(std::move(options.warn)) {}

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override {
        auto records = Scan();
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
        auto record = Resolve(path);
        if (!record)
            return nullptr;
        if (mode == OpenMode::Query) {
            return std::make_unique<hidraw::HidrawDevice>(std::move(*record), hidraw::UniqueFd{});
        }
        std::string node = (roots_.dev / record->node).string();
        hidraw::UniqueFd fd(OpenNode(node));
        if (!fd.Valid()) {
            if (errno == EACCES || errno == EPERM)
                NoticeRefused(path, node);
            return nullptr;
        }
        return std::make_unique<hidraw::HidrawDevice>(std::move(*record), std::move(fd));
    }

  private:
    // The interface that the path names now, whichever node it sits on.
    std::optional<InterfaceRecord> Resolve(const std::u16string& path) const {
        auto split = hidraw::SplitInterfacePath(path);
        if (!split)
            return std::nullopt;
        auto records = Scan();
        if (!records)
            return std::nullopt;
        for (InterfaceRecord& record : *records) {
            if (record.InClass(split->cls) && hidraw::SamePathText(record.base, split->base)) {
                return std::move(record);
            }
        }
        return std::nullopt;
    }

    // The interfaces of the present nodes. The table is rebuilt, opening each interface once, as
    // often as every 20 ms while the program waits for a controller: the records of the last scan
    // are kept while the class links are unchanged, so that an unchanged system costs one
    // directory read instead of a full sysfs walk. A scan that missed a node is not kept.
    std::optional<std::vector<InterfaceRecord>> Scan() const {
        auto nodes = hidraw::ListNodes(roots_);
        if (!nodes)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        if (cachedNodes_ && *cachedNodes_ == *nodes)
            return cachedRecords_;
        hidraw::NodeScan scan = hidraw::ScanNodes(*nodes);
        if (scan.complete) {
            cachedNodes_ = std::move(*nodes);
            cachedRecords_ = scan.records;
        } else {
            cachedNodes_.reset();
        }
        return std::move(scan.records);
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
    mutable std::mutex mutex_;
    std::set<std::u16string> noticed_;
    mutable std::optional<std::vector<hidraw::NodeLink>> cachedNodes_;
    mutable std::vector<InterfaceRecord> cachedRecords_;
};

}  // namespace

std::shared_ptr<HidBus> MakeHidrawBus() {
    return MakeHidrawBus(HidrawOptions{});
}

std::shared_ptr<HidBus> MakeHidrawBus(HidrawOptions options) {
    return std::make_shared<HidrawBus>(std::move(options));
}

}  // namespace platform
