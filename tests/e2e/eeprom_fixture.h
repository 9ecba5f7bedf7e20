// The EEPROM tools end to end: the engineering window on the headless backend, a virtual
// controller (chip 0x3301, 8192 EEPROM bytes) that it selected, ".Dat" files in a folder of the
// test's own, everything on the virtual clock.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/run_gate.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "e2e_fixture.h"

namespace e2e {

namespace ids = control_ids;

// Well past the selection of a controller plugged in at 0.
inline constexpr Millis kSelected{2000};
// Longer than any run of these tests takes on virtual time.
inline constexpr Millis kRunLimit{4 * 3600 * 1000};
inline const Bytes kEepromWrite = {0x00, 0xDE};
inline const Bytes kEepromRead = {0x00, 0xDF};

// An address and value as a ".Dat" record holds them.
struct DatRecord {
    uint16_t address;
    uint8_t value;
};

class EepromWindowTest : public UpdaterTest {
  protected:
    EepromWindowTest() {
        UseEngineeringMode();
        folder_ = std::filesystem::temp_directory_path() /
                  ("ostrel-eeprom-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~EepromWindowTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A ".Dat" file of the records: the count, low byte first, then address low, high, value.
    std::u16string WriteDat(const std::string& name, const std::vector<DatRecord>& records) {
        Bytes bytes = {static_cast<uint8_t>(records.size() & 0xFF),
                       static_cast<uint8_t>(records.size() >> 8)};
        for (const auto& r : records) {
            bytes.push_back(static_cast<uint8_t>(r.address & 0xFF));
            bytes.push_back(static_cast<uint8_t>(r.address >> 8));
            bytes.push_back(r.value);
        }
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.u16string();
    }
    // A ".Dat" file of a whole image, address i holding image[i].
    std::u16string WriteImageDat(const std::string& name, const Bytes& image) {
        std::vector<DatRecord> records;
        for (std::size_t i = 0; i < image.size(); ++i) {
            records.push_back({static_cast<uint16_t>(i), image[i]});
        }
        return WriteDat(name, records);
    }
    static Bytes ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string PathIn(const std::string& name) const { return (folder_ / name).u16string(); }

    // Runs the window: the controller is selected, the user does `body`, every run goes to its
    // end, and the user presses "Exit".
    void Session(const std::function<void(HeadlessWindow&)>& body) {
        Run([&](HeadlessWindow& window) {
            window.RunFor(kSelected);
            body(window);
            FinishRuns(window);
            window.Click(ids::kExit);
        });
    }
    static bool RunsIdle(HeadlessWindow& window) {
        // The timers of the window's runs.
        constexpr int kRunTimers[] = {
            timer_ids::kBurnStep,    timer_ids::kVerifyStep,  timer_ids::kReadStep,
            timer_ids::kSystemReset, timer_ids::kBootWait,    timer_ids::kSectorWrite,
            timer_ids::kFinish,      timer_ids::kUsbInfoStep,
        };
        for (int id : kRunTimers) {
            if (window.TimerRunning(id))
                return false;
        }
        return true;
    }
    static void FinishRuns(HeadlessWindow& window) {
        ASSERT_TRUE(window.RunUntil([&] { return RunsIdle(window); }, kRunLimit));
    }
    // Clicks and lets the run that the click started go to its end.
    static void ClickAndFinish(HeadlessWindow& window, int id) {
        ASSERT_TRUE(window.Click(id)) << id;
        FinishRuns(window);
    }

    // The texts of the boxes shown, without the confirmations that the engineering window asks.
    std::vector<std::u16string> Messages() const {
        std::vector<std::u16string> texts;
        for (const auto& box : backend_.Boxes()) {
            if (box.request.buttons != platform::BoxButtons::YesNo)
                texts.push_back(box.request.text);
        }
        return texts;
    }
    // Addresses (with their mark) of the EEPROM writes the controller took, in order.
    static std::vector<int> WrittenAddresses(const VirtualController& controller) {
        std::vector<int> addresses;
        for (const auto& record : CommandsOf(controller, kEepromWrite)) {
            if (record.ok)
                addresses.push_back(record.bytes[2] | (record.bytes[3] << 8));
        }
        return addresses;
    }
    static std::size_t EepromWrites(const VirtualController& controller) {
        return CommandsOf(controller, kEepromWrite).size();
    }

    std::filesystem::path folder_;
};

// An image of the whole EEPROM that keeps the signature bytes of chip 0x3301 (238, 239).
inline Bytes PatternImage(std::size_t size, uint8_t seed) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + seed);
    image[238] = 0x6D;
    image[239] = 0x29;
    return image;
}

}  // namespace e2e
