// The large-report port: the search with its probe worker, and the send and receive workers; the
// device instance of an interface path. The protocol object's large-report operations forward to
// its port with the list owner it chooses.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/worker.h"
#include "protocol/guarded.h"
#include "protocol/ic_tovik.h"
#include "protocol/large_report_port.h"

namespace protocol {
namespace {

struct ProbeRecord {
    std::shared_ptr<platform::HidBus> bus;  // null: no current device, nothing to probe
    std::u16string path;
    uint16_t vid = 0;
    uint16_t pid = 0;
    bool found = false;  // written by the worker, read after a wait that ended in time
};

struct TransferRecord {
    std::shared_ptr<platform::HidBus> bus;  // null: nothing to transfer
    std::u16string path;
    std::vector<uint8_t> data;
    bool transferred = false;  // written by the worker, read after a wait that ended in time
};

// Opens the interface for query only and tells whether it is the large-report collection of the
// device with these ids.
void ProbeOnWorker(ProbeRecord& record) {
    if (!record.bus)
        return;
    std::unique_ptr<platform::HidDevice> device =
        record.bus->Open(record.path, platform::OpenMode::Query);
    if (!device)
        return;
    platform::HidAttributes attributes;
    if (!device->GetAttributes(attributes))
        return;
    if (attributes.vendorId != record.vid || attributes.productId != record.pid)
        return;
    platform::HidCaps caps;
    if (!device->GetCaps(caps))
        return;
    record.found = caps.usagePage == kLargeReportUsagePage && caps.usage == kLargeReportUsage;
}

// The worker's job: a bus that throws has found nothing.
void Probe(ProbeRecord& record) {
    detail::Guarded([&] {
        ProbeOnWorker(record);
        return true;
    });
}

enum class Direction { Send, Receive, OpenOnly };

// One set-feature or get-feature of the record's bytes on the record's path; a bus that throws
// has not transferred them.
void TransferOnWorker(TransferRecord& record, Direction direction) {
    if (!record.bus || record.path.empty() || record.data.empty())
        return;
    record.transferred = detail::Guarded([&] {
        std::unique_ptr<platform::HidDevice> device =
            record.bus->Open(record.path, platform::OpenMode::Write);
        if (!device)
            return false;
        switch (direction) {
            case Direction::Send:
                return device->SetFeature(record.data.data(), record.data.size());
            case Direction::Receive:
                return device->GetFeature(record.data.data(), record.data.size());
            case Direction::OpenOnly:
                return true;
        }
        return false;
    });
}

// The large-report path that a worker uses: the entry in use of the list owner's list; empty when
// there is no owner or its list has no entry in use.
std::u16string WorkerPath(const LargeReportPort* owner) {
    if (owner == nullptr || !owner->HasInterface())
        return {};
    return std::u16string(owner->PathAt(owner->IndexInUse()));
}

// The record of a send or receive worker, with a copy of the caller's bytes; null when it cannot
// be made. Without a path the worker has nothing to do.
std::shared_ptr<TransferRecord> MakeTransferRecord(const LargeReportPort* listOwner,
                                                   const std::shared_ptr<platform::HidBus>& bus,
                                                   const uint8_t* buffer, int length) {
    try {
        auto record = std::make_shared<TransferRecord>();
        record->path = WorkerPath(listOwner);
        if (record->path.empty())
            return record;
        record->bus = bus;
        record->data.assign(buffer, buffer + length);
        return record;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

constexpr char16_t kPathSeparator = u'#';
constexpr char16_t kFieldSeparator = u'&';
// The instance follows the second '#' (after "\\?\hid" and the hardware ids).
constexpr int kSeparatorsBeforeInstance = 2;

char16_t LowerAscii(char16_t c) {
    constexpr char16_t kCaseOffset = u'a' - u'A';
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + kCaseOffset) : c;
}

}  // namespace

std::u16string_view DeviceInstanceOf(std::u16string_view interfacePath) {
    std::size_t start = 0;
    for (int i = 0; i < kSeparatorsBeforeInstance; ++i) {
        const std::size_t hash = interfacePath.find(kPathSeparator, start);
        if (hash == std::u16string_view::npos)
            return {};
        start = hash + 1;
    }
    const std::size_t end = interfacePath.find(kPathSeparator, start);
    if (end == std::u16string_view::npos)
        return {};
    const std::u16string_view instance = interfacePath.substr(start, end - start);
    const std::size_t lastField = instance.rfind(kFieldSeparator);
    if (lastField == std::u16string_view::npos || lastField == 0)
        return {};
    return instance.substr(0, lastField);
}

bool SameDeviceInstance(std::u16string_view a, std::u16string_view b) {
    const std::u16string_view first = DeviceInstanceOf(a);
    const std::u16string_view second = DeviceInstanceOf(b);
    if (first.empty() || first.size() != second.size())
        return false;
    return std::equal(first.begin(), first.end(), second.begin(),
                      [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

bool LargeReportPort::HasInterface() const {
    if (LargeReportCount < 1 || LargeReportCount > kLargeReportUsableSlots)
        return false;
    if (LargeReportIndex < 0 || LargeReportIndex >= LargeReportCount)
        return false;
    return !PathAt(LargeReportIndex).empty();
}

std::u16string_view LargeReportPort::PathAt(int index) const {
    if (index < 0 || index >= LargeReportCount ||
        index >= static_cast<int>(LargeReportPaths.size())) {
        return {};
    }
    const std::unique_ptr<LargeReportPath>& entry = LargeReportPaths[index];
    if (!entry)
        return {};
    return {entry->data(), platform::BoundedLength(entry->data(), entry->size())};
}

bool LargeReportPort::ProbeFinds(const std::u16string& path, uint16_t vid, uint16_t pid,
                                 bool owned) {
    std::shared_ptr<ProbeRecord> record;
    try {
        record = std::make_shared<ProbeRecord>();
        record->path = path;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (owned)
        record->bus = bus_;
    record->vid = vid;
    record->pid = pid;
    const bool ended = detail::Guarded([&] {
        return platform::RunWorker(
            *clock_, [record] { Probe(*record); }, kProbeTimeout);
    });
    return ended && record->found;
}

void LargeReportPort::AddPath(const std::u16string& path) {
    if (LargeReportCount < 0 || LargeReportCount >= static_cast<int32_t>(kLargeReportSlots)) {
        return;
    }
    if (path.size() >= kLargeReportPathUnits)
        return;
    std::unique_ptr<LargeReportPath>& entry = LargeReportPaths[LargeReportCount];
    if (!entry)
        entry.reset(new (std::nothrow) LargeReportPath{});
    if (!entry)
        return;
    entry->fill(0);
    std::copy(path.begin(), path.end(), entry->begin());
    ++LargeReportCount;
}

void LargeReportPort::SetIds(uint16_t vid, uint16_t pid) {
    LargeReportVid = vid;
    LargeReportPid = pid;
}

bool LargeReportPort::Find(uint16_t vid, uint16_t pid, std::u16string_view devicePath,
                           LargeReportPort* owner) {
    LargeReportCount = 0;
    if (!bus_)
        return false;
    std::optional<std::vector<std::u16string>> paths =
        detail::Guarded([&] { return bus_->ListInterfaces(platform::InterfaceClass::Hid); },
                        std::optional<std::vector<std::u16string>>{});
    if (!paths)
        return false;
    std::size_t members = std::min(paths->size(), kLargeReportSlots);
    for (std::size_t i = 0; i < members; ++i) {
        const std::u16string& path = (*paths)[i];
        // The interface detail has room for 127 units; a longer path is never probed.
        if (path.size() > kLargeReportSearchPathUnits)
            continue;
        if (!ProbeFinds(path, vid, pid, owner != nullptr))
            continue;
        if (owner != nullptr)
            owner->AddPath(path);
    }
    if (LargeReportCount == 0)
        return false;
    LargeReportVid = vid;
    LargeReportPid = pid;
    LargeReportIndex = SameDeviceIndex(devicePath);
    return LargeReportIndex != kNoLargeReportIndex;
}

// Two identical controllers list interfaces of the same ids, and their nodes may interleave (both
// plugged in at once, or one re-enumerated after the other): the interface in use is the first
// one of the same device as the command channel's path. A device whose own large-report
// interface is not listed (yet) has none in use: another controller's interface is never taken
// in its place, since its flash would receive the sectors.
int32_t LargeReportPort::SameDeviceIndex(std::u16string_view devicePath) const {
    for (int32_t i = 0; i < LargeReportCount; ++i) {
        if (SameDeviceInstance(PathAt(i), devicePath))
            return i;
    }
    return kNoLargeReportIndex;
}

bool LargeReportPort::OpensForReports() {
    if (!HasInterface())
        return false;
    std::shared_ptr<TransferRecord> record;
    try {
        record = std::make_shared<TransferRecord>();
        record->path = std::u16string(PathAt(LargeReportIndex));
        record->data.assign(1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    record->bus = bus_;
    const bool ended = detail::Guarded([&] {
        return platform::RunWorker(
            *clock_, [record] { TransferOnWorker(*record, Direction::OpenOnly); }, kProbeTimeout);
    });
    return ended && record->transferred;
}

LargeReportPort::WorkerEnd LargeReportPort::RunSendWorker(const LargeReportPort* owner,
                                                          const uint8_t* buffer, int length) {
    std::shared_ptr<TransferRecord> record = MakeTransferRecord(owner, bus_, buffer, length);
    if (!record)
        return WorkerEnd::NotStarted;
    const bool ended = detail::Guarded([&] {
        return platform::RunWorker(
            *clock_, [record] { TransferOnWorker(*record, Direction::Send); }, kTransferTimeout);
    });
    if (!ended)
        return WorkerEnd::NotEnded;
    return record->transferred ? WorkerEnd::Transferred : WorkerEnd::TransferFailed;
}

bool LargeReportPort::Send(const LargeReportPort* owner, const uint8_t* buffer, int length) {
    if (!HasInterface() || buffer == nullptr || length <= 0)
        return false;
    // The console's reports are judged by what the device answers afterwards.
    const WorkerEnd end = RunSendWorker(owner, buffer, length);
    return end == WorkerEnd::Transferred || end == WorkerEnd::TransferFailed;
}

bool LargeReportPort::SendTaken(const LargeReportPort* owner, const uint8_t* buffer, int length) {
    if (!HasInterface() || buffer == nullptr || length <= 0)
        return false;
    return RunSendWorker(owner, buffer, length) == WorkerEnd::Transferred;
}

bool LargeReportPort::Receive(const LargeReportPort* owner, uint8_t* buffer, int length) {
    if (!HasInterface() || buffer == nullptr || length <= 0)
        return false;
    // Byte 0 of the copy holds the report id asked for.
    std::shared_ptr<TransferRecord> record = MakeTransferRecord(owner, bus_, buffer, length);
    if (!record)
        return false;
    const bool ended = detail::Guarded([&] {
        return platform::RunWorker(
            *clock_, [record] { TransferOnWorker(*record, Direction::Receive); }, kTransferTimeout);
    });
    if (!ended)
        return false;
    if (record->transferred)
        std::copy(record->data.begin(), record->data.end(), buffer);
    return true;
}

LargeReport* LargeReportPort::EnsureBuffer() {
    if (!LargeReportBuffer)
        LargeReportBuffer.reset(new (std::nothrow) LargeReport{});
    return LargeReportBuffer.get();
}

// ---- The protocol object's large-report operations ----

LargeReportPort* CIcTovik::OwnerPort() {
    CIcTovik* owner = ListOwner();
    return owner != nullptr ? &owner->largeReports_ : nullptr;
}

void CIcTovik::SetLargeReportIds(uint16_t vid, uint16_t pid) {
    largeReports_.SetIds(vid, pid);
}

bool CIcTovik::FindLargeReportInterfaces(uint16_t vid, uint16_t pid) {
    return largeReports_.Find(vid, pid, DevicePathText(), OwnerPort());
}

bool CIcTovik::LargeReportOpensForReports() {
    return largeReports_.OpensForReports();
}

bool CIcTovik::HasLargeReportInterface() const {
    return largeReports_.HasInterface();
}

std::u16string_view CIcTovik::LargeReportPathAt(int index) const {
    return largeReports_.PathAt(index);
}

bool CIcTovik::SendLargeReport(const uint8_t* buffer, int length) {
    return largeReports_.Send(OwnerPort(), buffer, length);
}

bool CIcTovik::SendLargeReportTaken(const uint8_t* buffer, int length) {
    return largeReports_.SendTaken(OwnerPort(), buffer, length);
}

bool CIcTovik::ReceiveLargeReport(uint8_t* buffer, int length) {
    return largeReports_.Receive(OwnerPort(), buffer, length);
}

LargeReport* CIcTovik::EnsureLargeReportBuffer() {
    return largeReports_.EnsureBuffer();
}

}  // namespace protocol
