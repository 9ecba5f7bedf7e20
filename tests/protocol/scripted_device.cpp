#include "scripted_device.h"

#include <algorithm>

#include "platform/worker.h"

namespace protocol_test {
namespace {

constexpr uint16_t kVendorUsagePage = 0xFF00;
constexpr uint16_t kVendorUsage = 0x0001;
constexpr uint16_t kGenericDesktop = 0x0001;
constexpr uint16_t kMouseUsage = 0x0002;
constexpr uint16_t kLargeUsagePage = 0x0008;
constexpr uint16_t kLargeUsage = 0x004B;

// The three factories below differ only in the usage page and usage they pass here. Product and
// manufacturer strings are the same for every interface.
platform::SimInterface MakeInterface(std::u16string path, uint16_t vid, uint16_t pid, uint16_t chip,
                                     uint16_t usagePage, uint16_t usage) {
    platform::SimInterface ifc;
    ifc.path = std::move(path);
    ifc.attributes = {vid, pid, chip};
    ifc.caps = {usagePage, usage};
    ifc.product = u"Scripted Controller";
    ifc.manufacturer = u"Test";
    return ifc;
}

}  // namespace

// The log entry is written under the lock, but the lock is let go before the inner sleep, so
// Sleeps() called from another thread is not held up for the whole duration.
void RecordingClock::Sleep(platform::Millis duration) {
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
    }
    inner_.Sleep(duration);
}

// The inner wait runs without the lock and is logged only once it returns. Each entry therefore
// pairs the time-out with whether the completion ended in time; false means the wait gave up.
bool RecordingClock::WaitFor(platform::Completion& completion, platform::Millis timeout) {
    bool ended = inner_.WaitFor(completion, timeout);
    std::lock_guard lock(mutex_);
    waits_.push_back({timeout, ended});
    return ended;
}

std::vector<platform::Millis> RecordingClock::Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

// Returns a copy, so a test can walk the log while workers are still appending to it.
std::vector<RecordingClock::Wait> RecordingClock::Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

void RecordingClock::ClearLog() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
    waits_.clear();
}

platform::SimInterface CommandInterface(std::u16string path, uint16_t vid, uint16_t pid,
                                        uint16_t chip) {
    return MakeInterface(std::move(path), vid, pid, chip, kVendorUsagePage, kVendorUsage);
}

platform::SimInterface LargeReportInterface(std::u16string path, uint16_t vid, uint16_t pid,
                                            uint16_t chip) {
    return MakeInterface(std::move(path), vid, pid, chip, kLargeUsagePage, kLargeUsage);
}

platform::SimInterface MouseInterface(std::u16string path, uint16_t vid, uint16_t pid,
                                      uint16_t chip) {
    platform::SimInterface ifc =
        MakeInterface(std::move(path), vid, pid, chip, kGenericDesktop, kMouseUsage);
    ifc.mouse = true;
    return ifc;
}

ScriptedDevice::ScriptedDevice(std::shared_ptr<platform::Clock> clock,
                               std::vector<platform::SimInterface> interfaces)
    : clock_(std::move(clock)), interfaces_(std::move(interfaces)) {}

// Waking any parked hang here means no worker is left blocked on the condition variable of a
// destroyed device.
ScriptedDevice::~ScriptedDevice() {
    Release();
}

void ScriptedDevice::QueueAnswer(std::size_t interfaceIndex, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[interfaceIndex].push_back(std::move(answer));
}

void ScriptedDevice::SetDefaultAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    defaultAnswer_ = std::move(answer);
}

void ScriptedDevice::FailSets(int count) {
    std::lock_guard lock(mutex_);
    failSets_ = count;
}

// In SetFeature this flag is checked before the FailSets count, so the count is not used up while
// the flag is set.
void ScriptedDevice::FailAllSets(bool always) {
    std::lock_guard lock(mutex_);
    failAllSets_ = always;
}

// One-shot. A second call before the hang fires replaces the first. For a Get, lateAnswer is what
// the hung transfer copies into the caller's data once released.
void ScriptedDevice::HangNext(Kind kind, std::size_t interfaceIndex,
                              std::vector<uint8_t> lateAnswer) {
    std::lock_guard lock(mutex_);
    hang_ = Hang{kind, interfaceIndex, std::move(lateAnswer)};
}

// Bumping the count wakes every transfer parked in MaybeHang, whatever it matched. Clearing hang_
// stops a later matching transfer from hanging. Calling this again with nothing parked only bumps
// the count.
void ScriptedDevice::Release() {
    std::lock_guard lock(mutex_);
    ++releaseCount_;
    hang_.reset();
    released_.notify_all();
}

bool ScriptedDevice::Hanging() const {
    std::lock_guard lock(mutex_);
    return hanging_ > 0;
}

std::vector<Transfer> ScriptedDevice::Transfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
}

// Filters a copy of the whole log. The order is the order in which transfers ended, not the order
// in which they began.
std::vector<Transfer> ScriptedDevice::TransfersOn(std::size_t interfaceIndex) const {
    std::vector<Transfer> all = Transfers();
    std::erase_if(all, [&](const Transfer& t) { return t.interfaceIndex != interfaceIndex; });
    return all;
}

std::vector<platform::SimInterface> ScriptedDevice::Interfaces() {
    return interfaces_;
}

// A hang fires only when both kind and interface index match. It is consumed before parking, so
// only one transfer hangs per HangNext. The release count is captured under the lock, so a Release
// that lands between unlock and wait still changes the predicate, and the worker does not sleep
// through it.
std::optional<std::vector<uint8_t>> ScriptedDevice::MaybeHang(Kind kind, std::size_t index) {
    std::unique_lock lock(mutex_);
    if (!hang_ || hang_->kind != kind || hang_->index != index)
        return std::nullopt;
    std::vector<uint8_t> late = std::move(hang_->lateAnswer);
    hang_.reset();
    ++hanging_;
    const uint64_t generation = releaseCount_;
    lock.unlock();
    platform::ParkCurrentWorker();  // a virtual-clock waiter gives up at once
    lock.lock();
    released_.wait(lock, [&] { return releaseCount_ != generation; });
    --hanging_;
    lock.unlock();
    platform::UnparkCurrentWorker();
    return late;
}

void ScriptedDevice::Record(Kind kind, std::size_t index, const uint8_t* data, std::size_t length,
                            bool ok, platform::Millis time) {
    std::lock_guard lock(mutex_);
    transfers_.push_back({kind, index, std::vector<uint8_t>(data, data + length), ok, time});
}

bool ScriptedDevice::SetFeature(std::size_t index, const uint8_t* data, std::size_t length) {
    // The time is taken before any hang, so the record shows when the transfer started rather than
    // when it was released.
    platform::Millis time = clock_->Now();
    MaybeHang(Kind::Set, index);
    // Read as a device does, while the transfer runs: after a hang, so that a sender that lets
    // go of the buffer too early shows.
    std::vector<uint8_t> sent(data, data + length);
    bool ok = true;
    {
        std::lock_guard lock(mutex_);
        // Example: with FailSets(2) and the flag off, the first two Sets fail and the third
        // succeeds.
        if (failAllSets_) {
            ok = false;
        } else if (failSets_ > 0) {
            --failSets_;
            ok = false;
        }
    }
    Record(Kind::Set, index, sent.data(), sent.size(), ok, time);
    return ok;
}

// The caller's bytes are copied before anything else, so the record holds what was handed in, for
// example the report id in byte 0, and not the answer. A hung Get copies its late answer instead
// of a queued one and always reports success.
bool ScriptedDevice::GetFeature(std::size_t index, uint8_t* data, std::size_t length) {
    platform::Millis time = clock_->Now();
    std::vector<uint8_t> handedIn(data, data + length);
    if (std::optional<std::vector<uint8_t>> late = MaybeHang(Kind::Get, index)) {
        // The copy is cut to the caller's length: a 2053-byte late answer into a 68-byte buffer
        // writes only 68 bytes.
        std::copy_n(late->begin(), std::min(late->size(), length), data);
        Record(Kind::Get, index, handedIn.data(), handedIn.size(), true, time);
        return true;
    }
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        // Answers are taken first-in-first-out per interface index. operator[] creates an empty
        // queue on first use, which then falls back to the default answer.
        std::deque<Answer>& queue = answers_[index];
        if (queue.empty()) {
            answer = defaultAnswer_;
        } else {
            answer = std::move(queue.front());
            queue.pop_front();
        }
    }
    // A failed answer, or one without bytes, leaves the caller's buffer untouched. A shorter
    // answer leaves the tail of the buffer as it was.
    if (answer.ok && answer.bytes) {
        std::copy_n(answer.bytes->begin(), std::min(answer.bytes->size(), length), data);
    }
    Record(Kind::Get, index, handedIn.data(), handedIn.size(), answer.ok, time);
    return answer.ok;
}

std::optional<std::vector<std::u16string>> RecordingBus::ListInterfaces(
    platform::InterfaceClass cls) {
    return inner_->ListInterfaces(cls);
}

std::unique_ptr<platform::DeviceWatch> RecordingBus::Watch(platform::InterfaceClass cls) {
    return inner_->Watch(cls);
}

// Every open is logged before the refuse and hang checks, so refused and hung opens still show in
// Opens(). A refusal skips Query opens, so probes of that path still go through. A hung open
// reaches the inner bus only after ReleaseOpens.
std::unique_ptr<platform::HidDevice> RecordingBus::Open(const std::u16string& path,
                                                        platform::OpenMode mode) {
    std::unique_lock lock(mutex_);
    opens_.emplace_back(path, mode);
    if (refusedPath_ && *refusedPath_ == path && mode != platform::OpenMode::Query)
        return nullptr;
    if (hungPath_ && *hungPath_ == path) {
        const uint64_t generation = releaseCount_;
        lock.unlock();
        platform::ParkCurrentWorker();
        lock.lock();
        released_.wait(lock, [&] { return releaseCount_ != generation; });
        lock.unlock();
        platform::UnparkCurrentWorker();
    } else {
        lock.unlock();
    }
    return inner_->Open(path, mode);
}

void RecordingBus::HangOpensOf(std::u16string path) {
    std::lock_guard lock(mutex_);
    hungPath_ = std::move(path);
}

void RecordingBus::RefuseOpens(std::u16string path) {
    std::lock_guard lock(mutex_);
    refusedPath_ = std::move(path);
}

// Clearing the path lets later opens pass straight through. Bumping the count wakes every open
// already parked.
void RecordingBus::ReleaseOpens() {
    std::lock_guard lock(mutex_);
    hungPath_.reset();
    ++releaseCount_;
    released_.notify_all();
}

std::vector<std::pair<std::u16string, platform::OpenMode>> RecordingBus::Opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

void RecordingBus::ClearOpens() {
    std::lock_guard lock(mutex_);
    opens_.clear();
}

}  // namespace protocol_test
