// The large-report interfaces: the search with its probe worker, and the send and receive
// workers.
//
// A worker owns everything it touches: a record shared with the caller that holds the bus, the
// path and a copy of the data. The caller prepares the record from CurrentDevice() before the
// worker starts and reads the worker's result only after the wait ended in time, so a worker that
// outlives its caller's wait never touches the protocol object, the caller's buffer or
// LargeReportBuffer, and a later transfer has records of its own.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/worker.h"
#include "protocol/guarded.h"
#include "protocol/ic_tovik.h"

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
std::u16string WorkerPath(const CIcTovik* device) {
    if (device == nullptr || !device->HasLargeReportInterface())
        return {};
    return std::u16string(device->LargeReportPathAt(device->LargeReportEntryInUse()));
}

// The record of a send or receive worker, with a copy of the caller's bytes; null when it cannot
// be made. Without a path the worker has nothing to do.
std::shared_ptr<TransferRecord> MakeTransferRecord(const CIcTovik* listOwner,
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

bool CIcTovik::HasLargeReportInterface() const {
    if (LargeReportCount < 1 || LargeReportCount > kLargeReportUsableSlots)
        return false;
    if (LargeReportIndex < 0 || LargeReportIndex >= LargeReportCount)
        return false;
    return !LargeReportPathAt(LargeReportIndex).empty();
}

std::u16string_view CIcTovik::LargeReportPathAt(int index) const {
    if (index < 0 || index >= LargeReportCount ||
        index >= static_cast<int>(LargeReportPaths.size())) {
        return {};
    }
    const std::unique_ptr<LargeReportPath>& entry = LargeReportPaths[index];
    if (!entry)
        return {};
    return {entry->data(), platform::BoundedLength(entry->data(), entry->size())};
}

bool CIcTovik::ProbeFindsLargeReport(const std::u16string& path, uint16_t vid, uint16_t pid) {
    std::shared_ptr<ProbeRecord> record;
    try {
        record = std::make_shared<ProbeRecord>();
        record->path = path;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (ListOwner() != nullptr)
        record->bus = bus_;
    record->vid = vid;
    record->pid = pid;
    const bool ended = detail::Guarded([&] {
        return platform::RunWorker(
            *clock_, [record] { Probe(*record); }, kProbeTimeout);
    });
    return ended && record->found;
}

// Appends a path found by a probe to the device's list. Entries keep their buffers across
// searches; a new search overwrites them from entry 0.
void CIcTovik::AddLargeReportPath(const std::u16string& path) {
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

void CIcTovik::SetLargeReportIds(uint16_t vid, uint16_t pid) {
    LargeReportVid = vid;
    LargeReportPid = pid;
}

bool CIcTovik::FindLargeReportInterfaces(uint16_t vid, uint16_t pid) {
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
        if (!ProbeFindsLargeReport(path, vid, pid))
            continue;
        if (CIcTovik* device = ListOwner())
            device->AddLargeReportPath(path);
    }
    if (LargeReportCount == 0)
        return false;
    LargeReportVid = vid;
    LargeReportPid = pid;
    LargeReportIndex = SameDeviceLargeReportIndex();
    return LargeReportIndex != kNoLargeReportIndex;
}

// Two identical controllers list interfaces of the same ids, and their nodes may interleave (both
// plugged in at once, or one re-enumerated after the other): the interface in use is the first
// one of the same device as the command channel's path. A device whose own large-report
// interface is not listed (yet) has none in use: another controller's interface is never taken
// in its place, since its flash would receive the sectors.
int32_t CIcTovik::SameDeviceLargeReportIndex() const {
    for (int32_t i = 0; i < LargeReportCount; ++i) {
        if (SameDeviceInstance(LargeReportPathAt(i), DevicePathText()))
            return i;
    }
    return kNoLargeReportIndex;
}

bool CIcTovik::LargeReportOpensForReports() {
    if (!HasLargeReportInterface())
        return false;
    std::shared_ptr<TransferRecord> record;
    try {
        record = std::make_shared<TransferRecord>();
        record->path = std::u16string(LargeReportPathAt(LargeReportIndex));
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

CIcTovik::WorkerEnd CIcTovik::RunSendWorker(const uint8_t* buffer, int length) {
    std::shared_ptr<TransferRecord> record = MakeTransferRecord(ListOwner(), bus_, buffer, length);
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

bool CIcTovik::SendLargeReport(const uint8_t* buffer, int length) {
    if (!HasLargeReportInterface() || buffer == nullptr || length <= 0)
        return false;
    // The console's reports are judged by what the device answers afterwards.
    const WorkerEnd end = RunSendWorker(buffer, length);
    return end == WorkerEnd::Transferred || end == WorkerEnd::TransferFailed;
}

bool CIcTovik::SendLargeReportTaken(const uint8_t* buffer, int length) {
    if (!HasLargeReportInterface() || buffer == nullptr || length <= 0)
        return false;
    return RunSendWorker(buffer, length) == WorkerEnd::Transferred;
}

bool CIcTovik::ReceiveLargeReport(uint8_t* buffer, int length) {
    if (!HasLargeReportInterface() || buffer == nullptr || length <= 0)
        return false;
    // Byte 0 of the copy holds the report id asked for.
    std::shared_ptr<TransferRecord> record = MakeTransferRecord(ListOwner(), bus_, buffer, length);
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

LargeReport* CIcTovik::EnsureLargeReportBuffer() {
    if (!LargeReportBuffer)
        LargeReportBuffer.reset(new (std::nothrow) LargeReport{});
    return LargeReportBuffer.get();
}

}  // namespace protocol
