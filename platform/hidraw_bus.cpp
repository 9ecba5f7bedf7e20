#include "platform/hidraw_bus.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/hidraw/hidraw_device.h"
#include "platform/hidraw/interface_path.h"
#include "platform/hidraw/sysfs_scan.h"

namespace platform {
namespace {

using hidraw::InterfaceRecord;

constexpr int kNodeOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
constexpr const char* kSysRootVariable = "OSTREL_SYSFS_ROOT";
constexpr const char* kDevRootVariable = "OSTREL_DEV_ROOT";

// How long query opens may take the records of the last listing instead of reading sysfs again.
constexpr std::chrono::milliseconds kListingReuse{1000};

// ASCII letters in lower case: two paths name the same interface when their folded texts are equal
// (hidraw::SamePathText).
std::u16string FoldedPathText(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return folded;
}

// The records of one scan, found by path in constant time: a table rebuild opens every listed
// interface once.
class Snapshot {
  public:
    explicit Snapshot(std::vector<InterfaceRecord> records) : records_(std::move(records)) {
        for (std::size_t i = 0; i < records_.size(); ++i)
            byBase_[FoldedPathText(records_[i].base)].push_back(i);
    }

    const std::vector<InterfaceRecord>& Records() const { return records_; }

    // The first record of the path's class with the path's base.
    const InterfaceRecord* Find(const hidraw::SplitPath& split) const {
        const auto found = byBase_.find(FoldedPathText(split.base));
        if (found == byBase_.end())
            return nullptr;
        for (std::size_t index : found->second) {
            if (records_[index].InClass(split.cls))
                return &records_[index];
        }
        return nullptr;
    }

  private:
    std::vector<InterfaceRecord> records_;
    std::unordered_map<std::u16string, std::vector<std::size_t>> byBase_;
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

class HidrawBus final : public HidBus {
  public:
    explicit HidrawBus(HidrawOptions options)
        : roots_{options.sysRoot, options.devRoot},
          openNode_(std::move(options.openNode)),
          warn_(std::move(options.warn)),
          installedRule_(std::move(options.installedUdevRule)),
          featureIoctl_(std::move(options.featureIoctl)),
          eventSource_(std::move(options.eventSource)) {}

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override {
        const SnapshotPtr snapshot = Scan(/*listing=*/true);
        if (!snapshot)
            return std::nullopt;
        std::vector<std::u16string> paths;
        for (const InterfaceRecord& record : snapshot->Records()) {
            if (record.InClass(cls))
                paths.push_back(record.Path(cls));
        }
        return paths;
    }

    // Moves whenever a scan gives other records than the kept ones; a scan that missed a node
    // is not kept, and gives nothing here.
    std::optional<uint64_t> ListingGeneration() override {
        const SnapshotPtr snapshot = Scan(/*listing=*/true);
        std::lock_guard lock(mutex_);
        if (!snapshot || snapshot != cached_)
            return std::nullopt;
        return generation_;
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
        // The nodes present now from the last scan while the class folder is unchanged: a
        // watch started right after a listing reads no attribute again.
        const SnapshotPtr snapshot = Scan(/*listing=*/false);
        return std::make_unique<hidraw::HidrawWatch>(cls, roots_, std::move(source),
                                                     snapshot ? &snapshot->Records() : nullptr);
    }

  private:
    // The interface that the path names now, whichever node it sits on.
    std::optional<InterfaceRecord> Resolve(const std::u16string& path) const {
        auto split = hidraw::SplitInterfacePath(path);
        if (!split)
            return std::nullopt;
        const SnapshotPtr snapshot = Scan(/*listing=*/false);
        if (!snapshot)
            return std::nullopt;
        return Find(*snapshot, *split);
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
            if (cached_ && listedAt_ &&
                std::chrono::steady_clock::now() - *listedAt_ < kListingReuse) {
                return Find(*cached_, *split);
            }
        }
        return Resolve(path);
    }

    static std::optional<InterfaceRecord> Find(const Snapshot& snapshot,
                                               const hidraw::SplitPath& split) {
        if (const InterfaceRecord* record = snapshot.Find(split))
            return *record;
        return std::nullopt;
    }

    // The interfaces of the present nodes. The table is rebuilt, opening each interface once, as
    // often as every 20 ms while the program waits for a controller: the records of the last scan
    // are kept while the class folder is unchanged, so that an unchanged system costs one
    // directory read (hidraw::StampClassFolder) instead of a sysfs walk; a picture of the folder
    // that is not settled yet falls back on comparing the class links. A scan that missed a node
    // is not kept.
    SnapshotPtr Scan(bool listing) const {
        auto stamp = hidraw::StampClassFolder(roots_);
        {
            std::lock_guard lock(mutex_);
            if (stamp && cached_ && cachedStamp_ && cachedStamp_->settled &&
                cachedStamp_->SameFolder(*stamp)) {
                if (listing)
                    listedAt_ = std::chrono::steady_clock::now();
                return cached_;
            }
        }
        auto nodes = hidraw::ListNodes(roots_);
        if (!nodes)
            return nullptr;
        std::lock_guard lock(mutex_);
        if (!cached_ || cachedNodes_ != *nodes) {
            // Only the nodes whose class link is new are read again.
            hidraw::NodeScan scan = hidraw::ScanNodes(*nodes, keptFacts_);
            if (!scan.complete) {
                cached_.reset();
                cachedNodes_.clear();
                cachedStamp_.reset();
                listedAt_.reset();
                return std::make_shared<const Snapshot>(std::move(scan.records));
            }
            cachedNodes_ = std::move(*nodes);
            cached_ = std::make_shared<const Snapshot>(std::move(scan.records));
            ++generation_;
        }
        // Taken before the links were read: a change since then shows in the next picture.
        cachedStamp_ = std::move(stamp);
        if (listing)
            listedAt_ = std::chrono::steady_clock::now();
        return cached_;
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
        std::string line = "ostrel: no permission to open " + node + " (HID device); ";
        if (installedRule_.empty()) {
            line += std::string("install the udev rule ") + kUdevRuleName +
                    " into /etc/udev/rules.d and replug the device";
        } else {
            line += "the udev rule " + installedRule_ +
                    " gives access: run 'udevadm control --reload && udevadm trigger' as root and "
                    "replug the device";
        }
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
    std::string installedRule_;
    hidraw::FeatureIoctl featureIoctl_;
    hidraw::NodeEventSourceFactory eventSource_;
    mutable std::mutex mutex_;
    std::set<std::u16string> noticed_;
    // The last complete scan (none: there is none) and the class links it was made from.
    mutable SnapshotPtr cached_;
    mutable std::vector<hidraw::NodeLink> cachedNodes_;
    mutable std::optional<hidraw::FolderStamp> cachedStamp_;
    mutable hidraw::KeptNodeFacts keptFacts_;
    mutable std::optional<std::chrono::steady_clock::time_point> listedAt_;
    mutable uint64_t generation_ = 0;  // of cached_
};

// secure_getenv: a set-user-id or set-group-id program keeps the real roots.
void TakeRoot(const char* variable, std::string& root) {
    const char* value = ::secure_getenv(variable);
    if (value != nullptr && *value != '\0')
        root = value;
}

}  // namespace

HidrawOptions HidrawOptionsFromEnvironment() {
    HidrawOptions options;
    TakeRoot(kSysRootVariable, options.sysRoot);
    TakeRoot(kDevRootVariable, options.devRoot);
    return options;
}

std::shared_ptr<HidBus> MakeHidrawBus() {
    return MakeHidrawBus(HidrawOptions{});
}

std::shared_ptr<HidBus> MakeHidrawBus(HidrawOptions options) {
    return std::make_shared<HidrawBus>(std::move(options));
}

}  // namespace platform
