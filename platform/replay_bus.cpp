/*
 * Plays a recording back behind the HidBus interface: the bus, each device it opens and each watch
 * it starts share one ReplayCore. Every call builds a BusOperation that describes what the program
 * asked and hands it to ReplayCore::Answer. Answer compares it with the recording's next operation
 * under the core's mutex, advances `next` on a match and returns the recorded result, which the
 * caller unpacks into its own return values. On the first mismatch the text is kept in
 * `difference` and every later call gets nothing. Devices and watches ask their closing from their
 * destructors, so the order in which the program destroys them is checked as well.
 */
#include "platform/replay_bus.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The descriptor of a replayed watch: readable while the recording's next operation is a take of
// the watch.
class Readiness {
  public:
    // A failed eventfd leaves fd_ at -1; Set then does nothing, and the descriptor handed to the
    // program is -1.
    Readiness() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Readiness() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Readiness(const Readiness&) = delete;
    Readiness& operator=(const Readiness&) = delete;

    int Descriptor() const { return fd_; }
    // Keeps the counter at 0 or 1 by writing only on a change to readable and reading only on a
    // change back, so `readable_` mirrors the eventfd; Set(true) twice writes once, and a
    // following Set(false) reads that 1 back to 0.
    void Set(bool readable) {
        if (readable == readable_ || fd_ < 0)
            return;
        readable_ = readable;
        uint64_t value = 1;
        // A failed write or read leaves the state as it was; the eventfd cannot fill up at 1.
        if (readable)
            (void)!::write(fd_, &value, sizeof value);
        else
            (void)!::read(fd_, &value, sizeof value);
    }

  private:
    int fd_;
    bool readable_ = false;
};

}  // namespace

// The state shared by the bus, its devices and its watches; `next`, `difference`, `last` and
// `watches` are read and written under `mutex`.
struct ReplayCore {
    std::mutex mutex;
    Recording recording;
    ReplayOptions options;
    // The program's clock at construction; times are measured from here so that they compare with
    // the recording's times since its start.
    Millis start{0};
    // Index of the recorded operation the program must ask for next, which is also the count of
    // answered ones (Used).
    std::size_t next = 0;
    // Set once, at the first mismatch, and never cleared; from then on Answer returns nothing.
    std::optional<std::string> difference;
    // The program's time and the recorded time of the last answered operation.
    std::optional<std::pair<Millis, Millis>> last;
    // The watch number and readiness of each replayed watch, held weakly so that a destroyed
    // watch's entry is dropped at the next update.
    std::vector<std::pair<int, std::weak_ptr<Readiness>>> watches;

    ReplayCore(Recording r, ReplayOptions o) : recording(std::move(r)), options(std::move(o)) {
        if (options.clock)
            start = options.clock->Now();
    }

    // The recorded operation that answers the program's; nothing once the replay differed.
    std::optional<BusOperation> Answer(const BusOperation& asked) {
        std::lock_guard lock(mutex);
        if (difference)
            return std::nullopt;
        // Operations are numbered from 1 in the messages, so a mismatch at index 0 reads as
        // operation 1.
        const std::size_t number = next + 1;
        // Asking past the end counts as a difference too: with 3 recorded operations, a 4th call
        // lands here as operation 4.
        if (next >= recording.operations.size()) {
            difference = "operation " + std::to_string(number) +
                         ": the program did more than the recording holds (" +
                         std::to_string(recording.operations.size()) + " operations)\n" +
                         "  the program did: " + DescribeRequest(asked);
            UpdateWatches();
            return std::nullopt;
        }
        const BusOperation& recorded = recording.operations[next];
        // The request is compared first; the timing is checked only for a request that matches, so
        // only those move `last`.
        std::optional<std::string> why = RequestDifference(asked, recorded);
        if (!why)
            why = TimeDifference(asked, recorded);
        if (why) {
            difference = "operation " + std::to_string(number) + " (line " +
                         std::to_string(recorded.line) + " of the recording) differs: " + *why +
                         "\n  the program did:        " + DescribeRequest(asked) +
                         "\n  the recording expected: " + DescribeRequest(recorded);
            UpdateWatches();
            return std::nullopt;
        }
        // Only a match advances; the watches are updated before the answer is returned, so a take
        // recorded next is already readable when the caller gets it.
        ++next;
        UpdateWatches();
        return recorded;
    }

    // Compares the gap since the previous answered operation on the program's clock with the gap
    // in the recording: if the program came 120 ms after the previous one and the recording 100
    // ms, off is 20 ms and passes a 50 ms tolerance.
    std::optional<std::string> TimeDifference(const BusOperation& asked,
                                              const BusOperation& recorded) {
        if (!options.clock)
            return std::nullopt;
        const Millis now = options.clock->Now() - start;
        const auto previous = last;
        // `last` moves on even for takes and for the first operation, which are never checked, so
        // the next gap is measured from them.
        last = std::make_pair(now, recorded.time);
        // The first answered operation has no gap to compare, and a take's gap is how long the
        // program waited for a device, so neither is checked.
        if (!options.timeTolerance || !previous || recorded.op == BusOp::Take)
            return std::nullopt;
        (void)asked;
        const Millis programGap = now - previous->first;
        const Millis recordedGap = recorded.time - previous->second;
        // Subtracting the smaller gap from the larger gives the distance whichever run was slower.
        const Millis off =
            programGap > recordedGap ? programGap - recordedGap : recordedGap - programGap;
        // Where the program did not wait, the recorded run may have spent time working.
        const Millis allowed = programGap == Millis(0)
                                   ? std::max(*options.timeTolerance, options.unwaitedTolerance)
                                   : *options.timeTolerance;
        // With a 50 ms tolerance and the default 500 ms unwaited tolerance, a gap of 0 ms against
        // a recorded 300 ms passes, while 10 ms against 300 ms is off by 290 and fails.
        if (off <= allowed)
            return std::nullopt;
        return "it came " + std::to_string(programGap.count()) +
               " ms after the operation before, the recording " +
               std::to_string(recordedGap.count()) + " ms (at most " +
               std::to_string(allowed.count()) + " ms apart)";
    }

    // The caller holds the mutex.
    void UpdateWatches() {
        // Once the replay differed or ran out there is no coming operation, so every watch is
        // cleared and none turns readable again.
        const BusOperation* coming = !difference && next < recording.operations.size()
                                         ? &recording.operations[next]
                                         : nullptr;
        for (auto it = watches.begin(); it != watches.end();) {
            // Entries of destroyed watches are dropped here.
            const std::shared_ptr<Readiness> readiness = it->second.lock();
            if (!readiness) {
                it = watches.erase(it);
                continue;
            }
            // Only the watch whose number matches the coming take is set readable; every other one
            // is cleared.
            readiness->Set(coming != nullptr && coming->op == BusOp::Take &&
                           coming->watch == it->first);
            ++it;
        }
    }

    // Updating at once makes a new watch readable straight away when its take is the next recorded
    // operation.
    void AddWatch(int id, const std::shared_ptr<Readiness>& readiness) {
        std::lock_guard lock(mutex);
        watches.emplace_back(id, readiness);
        UpdateWatches();
    }

    // A difference wins over missing operations; otherwise the unanswered rest is reported: with
    // next at 7 of 10, operation 8 never came and the program ended 3 operations early.
    std::optional<std::string> Verdict() {
        std::lock_guard lock(mutex);
        if (difference)
            return difference;
        if (next >= recording.operations.size())
            return std::nullopt;
        const BusOperation& missing = recording.operations[next];
        return "operation " + std::to_string(next + 1) + " (line " + std::to_string(missing.line) +
               " of the recording) never came: the program ended " +
               std::to_string(recording.operations.size() - next) +
               " operations early\n  the recording expected: " + DescribeRequest(missing);
    }
};

namespace {

// A device handle that sends each call as an operation tagged with the recorded handle number, so
// the recording can tell several open devices apart.
class ReplayDevice final : public HidDevice {
  public:
    ReplayDevice(std::shared_ptr<ReplayCore> core, int handle)
        : core_(std::move(core)), handle_(handle) {}
    // Closing is an operation of its own, asked when the device is destroyed; its answer is
    // ignored, but a mismatch still sets the difference.
    ~ReplayDevice() override { (void)core_->Answer(Asked(BusOp::Close)); }

    bool GetAttributes(HidAttributes& out) override {
        const auto answer = core_->Answer(Asked(BusOp::Attributes));
        // No answer means the replay already differed or ran out; the call fails without touching
        // `out`.
        if (!answer)
            return false;
        out = answer->attributes;
        // On a match the recorded attributes are copied even when the recorded call failed, and
        // the recorded result is returned.
        return answer->ok;
    }
    bool GetProductString(char16_t* buffer, std::size_t bufferBytes) override {
        return String(BusOp::Product, buffer, bufferBytes);
    }
    bool GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) override {
        return String(BusOp::Manufacturer, buffer, bufferBytes);
    }
    bool GetCaps(HidCaps& out) override {
        const auto answer = core_->Answer(Asked(BusOp::Caps));
        if (!answer)
            return false;
        out = answer->caps;
        return answer->ok;
    }
    bool SetFeature(const uint8_t* data, std::size_t length) override {
        BusOperation asked = Asked(BusOp::SetFeature);
        // The bytes written are part of the request; a null buffer asks with no bytes.
        if (data != nullptr)
            asked.out.assign(data, data + length);
        const auto answer = core_->Answer(asked);
        return answer && answer->ok;
    }
    bool GetFeature(uint8_t* data, std::size_t length) override {
        BusOperation asked = Asked(BusOp::GetFeature);
        // Only the report id in the first byte and the length are asked; the recorded bytes come
        // back into the buffer.
        asked.reportId = data != nullptr && length > 0 ? data[0] : 0;
        asked.length = length;
        const auto answer = core_->Answer(asked);
        if (!answer)
            return false;
        // A recorded reply shorter than the buffer fills only its start: 3 recorded bytes into a
        // 64-byte buffer copy 3 and leave the other 61 as they were.
        if (answer->ok && data != nullptr)
            std::copy_n(answer->in.begin(), std::min(length, answer->in.size()), data);
        return answer->ok;
    }
    bool ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) override {
        return Input(data, capacity, got, std::nullopt);
    }
    bool ReadInputWithin(uint8_t* data, std::size_t capacity, std::size_t& got,
                         int waitMs) override {
        return Input(data, capacity, got, waitMs);
    }

  private:
    // The request every device call starts from, the kind and this handle; the callers add the
    // arguments that belong to their operation.
    BusOperation Asked(BusOp kind) const {
        BusOperation op;
        op.op = kind;
        op.handle = handle_;
        return op;
    }

    bool String(BusOp kind, char16_t* buffer, std::size_t bufferBytes) {
        BusOperation asked = Asked(kind);
        // The buffer size is part of the request, in bytes as the caller gives it.
        asked.size = bufferBytes;
        const auto answer = core_->Answer(asked);
        if (!answer)
            return false;
        if (answer->ok)
            CopyString(answer->text, buffer, bufferBytes);
        return answer->ok;
    }

    // Both reads share this; `waitMs` tells them apart, none for ReadInput and the wait for
    // ReadInputWithin, and goes into the request.
    bool Input(uint8_t* data, std::size_t capacity, std::size_t& got, std::optional<int> waitMs) {
        BusOperation asked = Asked(BusOp::ReadInput);
        asked.length = capacity;
        asked.waitMs = waitMs;
        const auto answer = core_->Answer(asked);
        if (!answer)
            return false;
        if (answer->ok && data != nullptr) {
            // The count is clamped to the capacity: 100 recorded bytes into a 64-byte buffer give
            // got = 64.
            got = std::min(capacity, answer->in.size());
            std::copy_n(answer->in.begin(), got, data);
        }
        return answer->ok;
    }

    std::shared_ptr<ReplayCore> core_;
    int handle_;
};

// A watch whose number comes from the recording; its readiness is registered with the core before
// the program can wait on the descriptor.
class ReplayWatch final : public DeviceWatch {
  public:
    ReplayWatch(std::shared_ptr<ReplayCore> core, int watch)
        : core_(std::move(core)), watch_(watch), readiness_(std::make_shared<Readiness>()) {
        core_->AddWatch(watch_, readiness_);
    }
    // Ending the watch is asked as an Unwatch of its number; `readiness_` is still alive during
    // this answer, so its entry leaves the core's list at a later update.
    ~ReplayWatch() override {
        BusOperation asked;
        asked.op = BusOp::Unwatch;
        asked.watch = watch_;
        (void)core_->Answer(asked);
    }

    int Descriptor() const override { return readiness_->Descriptor(); }
    std::vector<DeviceChangeEvent> Take() override {
        BusOperation asked;
        asked.op = BusOp::Take;
        asked.watch = watch_;
        const auto answer = core_->Answer(asked);
        // A refused take returns no events and leaves `ended_` as it was.
        if (!answer)
            return {};
        // Ended() reports what the last answered take recorded.
        ended_ = answer->ended;
        return answer->events;
    }
    bool Ended() const override { return ended_; }

  private:
    std::shared_ptr<ReplayCore> core_;
    int watch_;
    std::shared_ptr<Readiness> readiness_;
    bool ended_ = false;
};

}  // namespace

ReplayBus::ReplayBus(Recording recording, ReplayOptions options)
    : core_(std::make_shared<ReplayCore>(std::move(recording), std::move(options))) {}

ReplayBus::~ReplayBus() = default;

// Difference, Exhausted and Used take the core's mutex as Answer does; Total reads only the size
// of the operations, which nothing here changes.
std::optional<std::string> ReplayBus::Difference() const {
    std::lock_guard lock(core_->mutex);
    return core_->difference;
}

bool ReplayBus::Exhausted() const {
    std::lock_guard lock(core_->mutex);
    return core_->next >= core_->recording.operations.size();
}

std::size_t ReplayBus::Used() const {
    std::lock_guard lock(core_->mutex);
    return core_->next;
}

std::size_t ReplayBus::Total() const {
    return core_->recording.operations.size();
}

std::optional<std::string> ReplayBus::Verdict() const {
    return core_->Verdict();
}

std::optional<std::vector<std::u16string>> ReplayBus::ListInterfaces(InterfaceClass cls) {
    BusOperation asked;
    asked.op = BusOp::List;
    asked.cls = cls;
    const auto answer = core_->Answer(asked);
    if (!answer)
        return std::nullopt;
    return answer->paths;
}

std::unique_ptr<HidDevice> ReplayBus::Open(const std::u16string& path, OpenMode mode) {
    // Open is TryOpen without the error, so both ask the same Open operation.
    return TryOpen(path, mode).device;
}

OpenResult ReplayBus::TryOpen(const std::u16string& path, OpenMode mode) {
    BusOperation asked;
    asked.op = BusOp::Open;
    asked.path = path;
    asked.mode = mode;
    const auto answer = core_->Answer(asked);
    OpenResult result;
    // After a difference an open fails with Failed rather than with a recorded error.
    if (!answer) {
        result.error = OpenError::Failed;
        return result;
    }
    result.error = answer->openError;
    // A device is made only for a recorded success, with the recorded handle number, so its later
    // calls are checked against that device's lines.
    if (answer->openError == OpenError::None)
        result.device = std::make_unique<ReplayDevice>(core_, answer->handle);
    return result;
}

std::optional<uint64_t> ReplayBus::ListingGeneration() {
    BusOperation asked;
    asked.op = BusOp::Generation;
    const auto answer = core_->Answer(asked);
    if (!answer)
        return std::nullopt;
    return answer->generation;
}

std::unique_ptr<DeviceWatch> ReplayBus::Watch(InterfaceClass cls) {
    BusOperation asked;
    asked.op = BusOp::Watch;
    asked.cls = cls;
    const auto answer = core_->Answer(asked);
    // No answer, or a watch recorded as not started, gives nullptr, as from a bus that cannot
    // watch.
    if (!answer || !answer->started)
        return nullptr;
    return std::make_unique<ReplayWatch>(core_, answer->watch);
}

}  // namespace platform
