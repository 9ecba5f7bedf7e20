#include "platform/hidraw/report_descriptor.h"

#include <algorithm>

namespace platform::hidraw {
namespace {

// Item prefix layout: bits 0-1 size code, bits 2-3 type, bits 4-7 tag.
constexpr uint8_t kSizeMask = 0x03;
constexpr uint8_t kTypeShift = 2;
constexpr uint8_t kTypeMask = 0x03;
constexpr uint8_t kTagShift = 4;
constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kLongItemHeaderBytes = 3;  // prefix, data size, long tag
constexpr std::size_t kShortDataBytes[] = {0, 1, 2, 4};

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

constexpr uint8_t kMainInput = 0x8;
constexpr uint8_t kMainOutput = 0x9;
constexpr uint8_t kMainFeature = 0xB;
constexpr uint8_t kMainCollection = 0xA;
constexpr uint8_t kMainEndCollection = 0xC;

constexpr uint8_t kGlobalUsagePage = 0x0;
constexpr uint8_t kGlobalReportId = 0x8;
constexpr uint8_t kGlobalPush = 0xA;
constexpr uint8_t kGlobalPop = 0xB;

constexpr uint8_t kLocalUsage = 0x0;
constexpr uint8_t kLocalUsageMinimum = 0x1;

constexpr std::size_t kExtendedUsageBytes = 4;  // a 4-byte usage carries its page in the high half
constexpr uint32_t kMaxReportId = 0xFF;
constexpr std::size_t kMaxPushDepth = 32;
constexpr std::size_t kMaxNesting = 64;

struct GlobalState {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
};

struct Usage {
    uint16_t page = 0;
    uint16_t id = 0;
};

// A Usage or Usage Minimum item until the main item that it describes. A usage of one or two
// bytes takes the Usage Page in force when it is declared; a Usage Page item between it and the
// main item may still change that (CompleteLastUsagePage). A 4-byte usage carries its own page.
struct LocalUsage {
    Usage usage;
    bool extended = false;
    bool minimum = false;  // a Usage Minimum, which stands in only when there is no Usage
};

uint32_t ReadUnsigned(std::span<const uint8_t> data) {
    uint32_t value = 0;
    for (std::size_t i = data.size(); i > 0; --i) value = (value << 8) | data[i - 1];
    return value;
}

LocalUsage MakeUsage(std::span<const uint8_t> data, uint16_t currentPage, bool minimum) {
    uint32_t value = ReadUnsigned(data);
    if (data.size() == kExtendedUsageBytes) {
        return {{static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value & 0xFFFF)},
                true,
                minimum};
    }
    return {{currentPage, static_cast<uint16_t>(value & 0xFFFF)}, false, minimum};
}

// At a main item the last Usage Page applies to the short usages declared before it, as the HID
// rules and the Linux kernel read a descriptor: going back from the last usage, every short usage
// takes the current page until one that already has it (a page given between two usages is kept
// for the earlier one). "09 4B 05 08 A1 01" is page 0x0008, usage 0x004B.
void CompleteLastUsagePage(std::vector<LocalUsage>& usages, uint16_t page) {
    for (auto it = usages.rbegin(); it != usages.rend(); ++it) {
        if (it->extended)
            continue;
        if (it->usage.page == page)
            break;
        it->usage.page = page;
    }
}

// The usage of a collection: its first Usage, else its first Usage Minimum, else usage 0 of the
// current page.
Usage CollectionUsage(const std::vector<LocalUsage>& usages, uint16_t page) {
    auto usage =
        std::find_if(usages.begin(), usages.end(), [](const LocalUsage& u) { return !u.minimum; });
    if (usage != usages.end())
        return usage->usage;
    if (!usages.empty())
        return usages.front().usage;
    return {page, 0};
}

class Parser {
  public:
    // False on any fault of the descriptor.
    bool Item(uint8_t type, uint8_t tag, std::span<const uint8_t> data) {
        switch (type) {
            case kMain:
                return MainItem(tag);
            case kGlobal:
                return GlobalItem(tag, data);
            case kLocal:
                LocalItem(tag, data);
                return true;
            default:
                return true;  // reserved items carry nothing we use
        }
    }

    bool Finish() const { return depth_ == 0; }
    std::vector<TopLevelCollection> Take() { return std::move(collections_); }

  private:
    bool MainItem(uint8_t tag) {
        CompleteLastUsagePage(usages_, global_.usagePage);
        bool ok = true;
        switch (tag) {
            case kMainCollection:
                ok = OpenCollection();
                break;
            case kMainEndCollection:
                ok = CloseCollection();
                break;
            case kMainInput:
            case kMainOutput:
            case kMainFeature:
                NoteReport();
                break;
            default:
                break;
        }
        usages_.clear();
        minimumSeen_ = false;
        return ok;
    }

    bool OpenCollection() {
        if (depth_ >= kMaxNesting)
            return false;
        if (depth_ == 0) {
            if (collections_.size() >= kMaxTopLevelCollections)
                return false;
            Usage usage = CollectionUsage(usages_, global_.usagePage);
            collections_.push_back({usage.page, usage.id, {}});
        }
        ++depth_;
        return true;
    }

    bool CloseCollection() {
        if (depth_ == 0)
            return false;
        --depth_;
        return true;
    }

    void NoteReport() {
        if (depth_ == 0 || global_.reportId == 0)
            return;
        auto& ids = collections_.back().reportIds;
        if (std::find(ids.begin(), ids.end(), global_.reportId) == ids.end()) {
            ids.push_back(global_.reportId);
        }
    }

    bool GlobalItem(uint8_t tag, std::span<const uint8_t> data) {
        switch (tag) {
            case kGlobalUsagePage:
                global_.usagePage = static_cast<uint16_t>(ReadUnsigned(data) & 0xFFFF);
                return true;
            case kGlobalReportId: {
                uint32_t id = ReadUnsigned(data);
                if (id == 0 || id > kMaxReportId)
                    return false;
                global_.reportId = static_cast<uint8_t>(id);
                return true;
            }
            case kGlobalPush:
                if (stack_.size() >= kMaxPushDepth)
                    return false;
                stack_.push_back(global_);
                return true;
            case kGlobalPop:
                if (stack_.empty())
                    return false;
                global_ = stack_.back();
                stack_.pop_back();
                return true;
            default:
                return true;
        }
    }

    // Every Usage counts for the page rule; only the first Usage Minimum is kept.
    void LocalItem(uint8_t tag, std::span<const uint8_t> data) {
        if (tag == kLocalUsage) {
            usages_.push_back(MakeUsage(data, global_.usagePage, false));
        } else if (tag == kLocalUsageMinimum && !minimumSeen_) {
            usages_.push_back(MakeUsage(data, global_.usagePage, true));
            minimumSeen_ = true;
        }
    }

    GlobalState global_;
    std::vector<GlobalState> stack_;
    std::vector<LocalUsage> usages_;  // the local usages since the last main item
    bool minimumSeen_ = false;
    std::size_t depth_ = 0;
    std::vector<TopLevelCollection> collections_;
};

}  // namespace

std::vector<TopLevelCollection> ParseTopLevelCollections(std::span<const uint8_t> descriptor) {
    Parser parser;
    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        uint8_t prefix = descriptor[pos];
        std::size_t remaining = descriptor.size() - pos;
        if (prefix == kLongItemPrefix) {
            // Long items are reserved for future use: skip them, bounds checked.
            if (remaining < kLongItemHeaderBytes)
                return {};
            std::size_t size = descriptor[pos + 1];
            if (remaining - kLongItemHeaderBytes < size)
                return {};
            pos += kLongItemHeaderBytes + size;
            continue;
        }
        std::size_t size = kShortDataBytes[prefix & kSizeMask];
        if (remaining - 1 < size)
            return {};
        auto type = static_cast<uint8_t>((prefix >> kTypeShift) & kTypeMask);
        auto tag = static_cast<uint8_t>(prefix >> kTagShift);
        if (!parser.Item(type, tag, descriptor.subspan(pos + 1, size)))
            return {};
        pos += 1 + size;
    }
    if (!parser.Finish())
        return {};
    return parser.Take();
}

}  // namespace platform::hidraw
