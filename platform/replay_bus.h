// A bus that plays a recording back (bus_recording.h): it answers each operation of the program
// with what the recording holds, in order, as the devices answered when it was made. The first
// time the program asks something else (another operation, another path, other bytes, one more
// operation than the recording holds) the replay stops there: it keeps the difference (the
// operation's number and line, what the program did and what the recording expected) and from
// then on fails everything, so that the program comes to an end.
//
// A watch's descriptor is readable exactly when the recording's next operation is a take of that
// watch, so that a program that waits for devices takes the recorded arrivals at once, on the
// virtual clock. With a time tolerance, the time from each operation to the next must also be
// the recorded one within the tolerance (the wait for a take excepted: that is the world's time,
// not the program's).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/bus_recording.h"
#include "platform/clock.h"
#include "platform/hid_bus.h"

namespace platform {

struct ReplayCore;

struct ReplayOptions {
    std::shared_ptr<Clock> clock;  // the program's clock, for the times; none: times unchecked
    std::optional<Millis> timeTolerance;  // none: the order and the bytes alone
    // With a tolerance: how much longer the recorded time may be where the program did not
    // wait at all between two operations. The time a program spends working (starting up,
    // drawing its window) passes on the real clock of the recorded run, never on the replay's
    // virtual clock.
    Millis unwaitedTolerance{500};
};

class ReplayBus final : public HidBus {
  public:
    ReplayBus(Recording recording, ReplayOptions options);
    ~ReplayBus() override;
    ReplayBus(const ReplayBus&) = delete;
    ReplayBus& operator=(const ReplayBus&) = delete;

    // The first difference so far, or nothing.
    std::optional<std::string> Difference() const;
    // Every recorded operation was answered.
    bool Exhausted() const;
    std::size_t Used() const;
    std::size_t Total() const;
    // After the run: the first difference, or the recorded operations the program never asked
    // for; nothing when the program did exactly what the recording holds.
    std::optional<std::string> Verdict() const;

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override;
    std::unique_ptr<HidDevice> Open(const std::u16string& path, OpenMode mode) override;
    OpenResult TryOpen(const std::u16string& path, OpenMode mode) override;
    std::optional<uint64_t> ListingGeneration() override;
    std::unique_ptr<DeviceWatch> Watch(InterfaceClass cls) override;

  private:
    std::shared_ptr<ReplayCore> core_;
};

}  // namespace platform
