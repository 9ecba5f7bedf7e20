// The log pane's reading of a device's reports: any answer, of any length, through the logging
// bus of a simulated device, becomes one line that keeps at most the first bytes, never runs
// past them and holds no line break.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus_log.h"

namespace {

// A device that answers every get with the fuzzer's bytes and takes every set.
class AnsweringDevice final : public platform::HidDevice {
  public:
    explicit AnsweringDevice(std::vector<uint8_t> answer) : answer_(std::move(answer)) {}
    bool GetAttributes(platform::HidAttributes&) override { return true; }
    bool GetProductString(char16_t*, std::size_t) override { return false; }
    bool GetManufacturerString(char16_t*, std::size_t) override { return false; }
    bool GetCaps(platform::HidCaps&) override { return true; }
    bool SetFeature(const uint8_t*, std::size_t) override { return !answer_.empty(); }
    bool GetFeature(uint8_t* data, std::size_t length) override {
        std::copy_n(answer_.begin(), std::min(length, answer_.size()), data);
        return answer_.size() % 2 == 0;
    }
    bool ReadInput(uint8_t*, std::size_t, std::size_t& got) override {
        got = 0;
        return false;
    }

  private:
    std::vector<uint8_t> answer_;
};

class OneDeviceBus final : public platform::HidBus {
  public:
    explicit OneDeviceBus(std::vector<uint8_t> answer) : answer_(std::move(answer)) {}
    std::optional<std::vector<std::u16string>> ListInterfaces(platform::InterfaceClass) override {
        return std::vector<std::u16string>{u"fuzz"};
    }
    std::unique_ptr<platform::HidDevice> Open(const std::u16string&, platform::OpenMode) override {
        return std::make_unique<AnsweringDevice>(answer_);
    }

  private:
    std::vector<uint8_t> answer_;
};

void CheckLine(const std::u16string& line) {
    if (line.find(u'\n') != std::u16string::npos || line.find(u'\r') != std::u16string::npos)
        std::abort();
    // The time, the direction and at most twelve bytes of three characters, then the length.
    if (line.size() > 120)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> answer(data, data + size);
    auto log = std::make_shared<platform::BusLog>();
    auto bus = platform::MakeLoggingBus(std::make_shared<OneDeviceBus>(answer), log);
    auto device = bus->Open(u"fuzz", platform::OpenMode::Write);
    if (!device)
        std::abort();
    // A report of the answer's own length, and one of a fixed command's length.
    std::vector<uint8_t> report(size + 1, 0);
    (void)device->GetFeature(report.data(), report.size());
    std::vector<uint8_t> command(9, 0);
    (void)device->GetFeature(command.data(), command.size());
    (void)device->SetFeature(report.data(), report.size());
    const auto notes = log->Take();
    if (notes.size() != 3 || log->HasPending())
        std::abort();
    for (const auto& note : notes) {
        if (note.kept > platform::BusNote::kKeptBytes || note.kept > note.length)
            std::abort();
        CheckLine(platform::BusNoteText(note));
    }
    return 0;
}
