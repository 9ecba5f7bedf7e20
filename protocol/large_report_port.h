// The large-report port of a controller: its large-report interfaces (the collection 0x0008:0x004B
// that carries the long feature reports), the one of them in use, the buffer of the report placed
// last, and the workers that move a long report on a short-lived thread that the caller waits for.
//
// A worker owns everything it touches: a record shared with the caller that holds the bus, the
// path and a copy of the data. The caller prepares the record before the worker starts and reads
// the worker's result only after the wait ended in time, so a worker that outlives its caller's
// wait never touches the port, the caller's buffer or the report buffer, and a later transfer has
// records of its own.
//
// The list that a search fills and that the workers use is the list owner's: the port passed as
// `owner` (the protocol object decides which: its own, or the one of the current device).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/hid_bus.h"
#include "protocol/protocol_constants.h"

namespace protocol {

using LargeReportPath = std::array<char16_t, kLargeReportPathUnits>;
using LargeReport = std::array<uint8_t, kLargeReportSize>;

class LargeReportPort {
  public:
    enum class WorkerEnd { NotStarted, NotEnded, TransferFailed, Transferred };

    LargeReportPort(std::shared_ptr<platform::HidBus> bus, std::shared_ptr<platform::Clock> clock)
        : bus_(std::move(bus)), clock_(std::move(clock)) {}
    LargeReportPort(const LargeReportPort&) = delete;
    LargeReportPort& operator=(const LargeReportPort&) = delete;

    void SetIds(uint16_t vid, uint16_t pid);
    uint16_t VendorId() const { return LargeReportVid; }
    uint16_t ProductId() const { return LargeReportPid; }

    // Rebuilds the list of large-report interfaces of the device with these ids: every listed
    // interface is probed, and those found go into `owner`'s list (none without an owner). The
    // entry in use is the first of this list that belongs to the same device instance as
    // `devicePath`; false, with no entry in use, when that device has none listed.
    bool Find(uint16_t vid, uint16_t pid, std::u16string_view devicePath, LargeReportPort* owner);
    // The interface in use opens for reports now.
    bool OpensForReports();
    // True when the list has an interface in use (count 1 to 126, index inside).
    bool HasInterface() const;
    // Path of entry `index`; empty when the entry is outside the count or absent.
    std::u16string_view PathAt(int index) const;
    int32_t Count() const { return LargeReportCount; }
    int32_t IndexInUse() const { return LargeReportIndex; }

    // The transfers through the workers, on the interface in use of `owner`'s list (nothing to
    // do without an owner). Send: the worker ended within 10 s (its result not consulted).
    // SendTaken: and the set-feature succeeded. Receive: the worker ended within 10 s; the buffer
    // receives the report only when the get-feature succeeded.
    WorkerEnd RunSendWorker(const LargeReportPort* owner, const uint8_t* buffer, int length);
    bool Send(const LargeReportPort* owner, const uint8_t* buffer, int length);
    bool SendTaken(const LargeReportPort* owner, const uint8_t* buffer, int length);
    bool Receive(const LargeReportPort* owner, uint8_t* buffer, int length);

    // The report buffer, created on first use; null when it cannot be created.
    LargeReport* EnsureBuffer();
    const LargeReport* Buffer() const { return LargeReportBuffer.get(); }

  private:
    friend struct TovikTestAccess;  // the protocol tests' way to set a state up

    bool ProbeFinds(const std::u16string& path, uint16_t vid, uint16_t pid, bool owned);
    int32_t SameDeviceIndex(std::u16string_view devicePath) const;
    // Appends a path found by a probe. Entries keep their buffers across searches; a new search
    // overwrites them from entry 0.
    void AddPath(const std::u16string& path);

    std::shared_ptr<platform::HidBus> bus_;
    std::shared_ptr<platform::Clock> clock_;
    std::array<std::unique_ptr<LargeReportPath>, kLargeReportSlots> LargeReportPaths;
    int32_t LargeReportCount = 0;
    int32_t LargeReportIndex = 0;
    uint16_t LargeReportVid = 0;
    uint16_t LargeReportPid = 0;
    std::unique_ptr<LargeReport> LargeReportBuffer;
};

}  // namespace protocol
