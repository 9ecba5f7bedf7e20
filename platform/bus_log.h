// What crossed the bus, for the engineering window's log pane: a bus that wraps another one and
// notes every feature report set or got on the interfaces it opened (the time on the process
// clock, the direction, whether it went through, the length and the first bytes), and the log
// those notes go to.
//
// The notes are taken on the thread of the transfer (the window's thread or a transfer worker):
// a note is a copy of a few bytes under a lock, so that the log costs a transfer next to nothing;
// the window formats the notes later, off the transfer's path.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hid_bus.h"

namespace platform {

enum class BusDirection { Set, Get };

struct BusNote {
    // Bytes of a report that a note keeps: a whole command report, the header of a large one.
    static constexpr std::size_t kKeptBytes = 12;

    Millis time{0};
    BusDirection direction = BusDirection::Set;
    bool ok = false;
    std::size_t length = 0;  // the report's length, report id included
    std::array<uint8_t, kKeptBytes> bytes{};
    std::size_t kept = 0;  // bytes of `bytes` in use
};

// Safe to fill from any thread.
class BusLog {
  public:
    // At most this many notes wait to be taken; older ones are dropped (and counted).
    static constexpr std::size_t kMaxPending = 100000;

    void Add(const BusNote& note);
    // The notes added since the last call, oldest first, and how many were dropped meanwhile.
    std::vector<BusNote> Take(std::size_t* dropped = nullptr);
    // Whether notes wait to be taken (cheap: no lock).
    bool HasPending() const { return pending_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex mutex_;
    std::vector<BusNote> notes_;
    std::size_t dropped_ = 0;
    std::atomic<bool> pending_{false};
};

// A bus that behaves as `inner` and notes every feature report of the devices it opens in `log`.
std::shared_ptr<HidBus> MakeLoggingBus(std::shared_ptr<HidBus> inner, std::shared_ptr<BusLog> log);

// A time on the process clock as a log line starts with it: seconds and milliseconds, then two
// blanks ("   12.345  ").
std::u16string LogTimeText(Millis time);

// One note as a line of text: "12.345  set  00 c4 08 00 00 00 00 00 00" with "(2053 bytes)"
// after a long report's first bytes and "failed" for a transfer that did not go through; the
// time counted from `origin`.
std::u16string BusNoteText(const BusNote& note, Millis origin = Millis(0));

}  // namespace platform
