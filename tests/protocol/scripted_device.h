// Test doubles for the protocol tests: a scripted controller on the SimBus that answers from a
// queue and records every transfer with its virtual time, and a bus wrapper that records how each
// path was opened.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/hid_bus.h"
#include "platform/simbus.h"

namespace protocol_test {

// A virtual clock that also records every sleep and every timed wait, so that tests can assert the
// exact waits that an operation took.
class RecordingClock final : public platform::Clock {
  public:
    struct Wait {
        platform::Millis timeout;
        bool ended;
    };

    platform::Millis Now() const override { return inner_.Now(); }
    void Sleep(platform::Millis duration) override;
    bool WaitFor(platform::Completion& completion, platform::Millis timeout) override;

    std::vector<platform::Millis> Sleeps() const;
    std::vector<Wait> Waits() const;
    void ClearLog();

  private:
    platform::VirtualClock inner_;
    mutable std::mutex mutex_;
    std::vector<platform::Millis> sleeps_;
    std::vector<Wait> waits_;
};

enum class Kind { Set, Get };

struct Transfer {
    Kind kind;
    std::size_t interfaceIndex;
    std::vector<uint8_t> bytes;  // Set: what was sent. Get: the buffer as it was handed in.
    bool ok;
    platform::Millis time;  // virtual time when the transfer began
};

// The device's reply to one get-feature.
struct Answer {
    bool ok = true;
    std::optional<std::vector<uint8_t>> bytes;  // nothing: the buffer is left as handed in

    static Answer Bytes(std::vector<uint8_t> b) { return {true, std::move(b)}; }
    static Answer Fail() { return {false, std::nullopt}; }
    static Answer Unchanged() { return {true, std::nullopt}; }
};

platform::SimInterface CommandInterface(std::u16string path, uint16_t vid, uint16_t pid,
                                        uint16_t chip);
platform::SimInterface LargeReportInterface(std::u16string path, uint16_t vid, uint16_t pid,
                                            uint16_t chip);
platform::SimInterface MouseInterface(std::u16string path, uint16_t vid, uint16_t pid,
                                      uint16_t chip);

class ScriptedDevice final : public platform::SimDevice {
  public:
    ScriptedDevice(std::shared_ptr<platform::Clock> clock,
                   std::vector<platform::SimInterface> interfaces);
    ~ScriptedDevice() override;

    // Answers to the gets on one interface, in order; the default answers once the queue is
    // empty (a failing get unless told otherwise).
    void QueueAnswer(std::size_t interfaceIndex, Answer answer);
    void SetDefaultAnswer(Answer answer);
    // The next `count` sets fail; with `always`, every set fails.
    void FailSets(int count);
    void FailAllSets(bool always);
    // The next transfer of that kind on that interface blocks until Release(), as a hung USB
    // transfer does; a get that is released then writes `lateAnswer` into its buffer.
    void HangNext(Kind kind, std::size_t interfaceIndex, std::vector<uint8_t> lateAnswer = {});
    void Release();
    // True once a hung transfer has begun to wait.
    bool Hanging() const;

    std::vector<Transfer> Transfers() const;
    std::vector<Transfer> TransfersOn(std::size_t interfaceIndex) const;

    std::vector<platform::SimInterface> Interfaces() override;
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override;
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override;

  private:
    struct Hang {
        Kind kind;
        std::size_t index;
        std::vector<uint8_t> lateAnswer;
    };
    // Blocks when a hang is armed for this transfer; returns the late answer of a released get.
    std::optional<std::vector<uint8_t>> MaybeHang(Kind kind, std::size_t index);
    void Record(Kind kind, std::size_t index, const uint8_t* data, std::size_t length, bool ok,
                platform::Millis time);

    std::shared_ptr<platform::Clock> clock_;
    std::vector<platform::SimInterface> interfaces_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::size_t, std::deque<Answer>> answers_;
    Answer defaultAnswer_ = Answer::Fail();
    int failSets_ = 0;
    bool failAllSets_ = false;
    std::optional<Hang> hang_;
    int hanging_ = 0;            // transfers waiting for a release
    uint64_t releaseCount_ = 0;  // a hung transfer waits until this changes
    std::vector<Transfer> transfers_;
};

// Forwards to a SimBus and records every open with its mode.
class RecordingBus final : public platform::HidBus {
  public:
    explicit RecordingBus(std::shared_ptr<platform::SimBus> inner) : inner_(std::move(inner)) {}

    std::optional<std::vector<std::u16string>> ListInterfaces(
        platform::InterfaceClass cls) override;
    std::unique_ptr<platform::HidDevice> Open(const std::u16string& path,
                                              platform::OpenMode mode) override;
    // The inner bus's watch: attaches and detaches on it are told.
    std::unique_ptr<platform::DeviceWatch> Watch(platform::InterfaceClass cls) override;

    std::vector<std::pair<std::u16string, platform::OpenMode>> Opens() const;
    void ClearOpens();
    // Every later open of this path blocks until ReleaseOpens(), as an open that the platform
    // never completes (a probe that hangs).
    void HangOpensOf(std::u16string path);
    void ReleaseOpens();
    // Every later open of this path for transfers is refused, as a node without permission; query
    // opens (attributes and collection only) still work.
    void RefuseOpens(std::u16string path);

  private:
    std::shared_ptr<platform::SimBus> inner_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::optional<std::u16string> hungPath_;
    std::optional<std::u16string> refusedPath_;
    uint64_t releaseCount_ = 0;
    std::vector<std::pair<std::u16string, platform::OpenMode>> opens_;
};

}  // namespace protocol_test
