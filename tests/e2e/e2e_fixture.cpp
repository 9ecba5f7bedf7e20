/*
 * Holds the test-side reference for the firmware update and the fixture that drives it. The
 * expected image is rebuilt here from the embedded firmware and its own checksum rule, and
 * HoldsImage compares it byte for byte with a virtual controller's flash. The log helpers filter
 * and print the transfers each controller recorded, so a failed assertion can show the whole
 * trace. UpdaterTest installs its SimBus as the process HID bus before making the dialog and
 * removes it last, and every controller it adds runs on the window's shared clock. CommandRefuser
 * sits between the bus and a controller's device, fails chosen command sets and forwards
 * everything else.
 */
#include "e2e_fixture.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "firmware/embedded_firmware.h"
#include "platform/worker.h"

namespace e2e {

namespace {

// 12 sectors of 2048 bytes make 0x6000 bytes, so the checksum byte sits at 0x5FFE, the
// next-to-last byte of sector 11.
constexpr std::size_t kChecksumOffset = kImageArea - 2;
// Longer than any run of the update, with all its retries, takes.
constexpr Millis kQuietTime = 60s;

// Starts from an all-fill area, lays the firmware over its start, then sums the last byte of
// sectors 0 to 10 only (k + 1 < 12) and stores the two's complement of that sum's low byte.
// Example: last bytes summing to 0x1234 give low byte 0x34 and a checksum of 0xCC; a low byte of 0
// gives 0x100, which the cast turns into 0.
Bytes BuildExpectedImage() {
    Bytes image(kImageArea, kImageFill);
    const auto firmware = firmware::EmbeddedFirmware();
    std::copy(firmware.begin(), firmware.end(), image.begin());
    unsigned sum = 0;
    for (int k = 0; k + 1 < kSectorCount; ++k) sum += image[kSectorBytes * k + kSectorBytes - 1];
    image[kChecksumOffset] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    return image;
}

}  // namespace

const Bytes& ExpectedImage() {
    // Built once on first use and shared by every later call and test.
    static const Bytes image = BuildExpectedImage();
    return image;
}

// index must lie in 0 to kSectorCount - 1; sector k covers bytes k*2048 up to (k+1)*2048 of the
// expected image.
Bytes ExpectedSector(int index) {
    const auto begin = ExpectedImage().begin() + static_cast<std::ptrdiff_t>(index * kSectorBytes);
    return Bytes(begin, begin + kSectorBytes);
}

// Two's complement of the low byte of the sector's byte sum, so sum plus checksum is 0 mod 256: a
// low byte of 0x10 gives 0xF0, and a low byte of 0 gives 0 through the final mask.
uint8_t SectorChecksum(int index) {
    unsigned sum = 0;
    for (uint8_t b : ExpectedSector(index)) sum += b;
    return static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

// An empty prefix matches any bytes.
bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Each byte prints as two lower-case digits, separated by spaces, up to limit bytes; longer input
// ends with " ...". With the default limit of 9, a 12-byte report shows nine bytes and then the
// marker.
std::string Hex(const Bytes& bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        char byte[4];
        // Four chars hold the two hex digits and the terminating null.
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        if (!text.empty())
            text += ' ';
        text += byte;
    }
    if (bytes.size() > limit)
        text += " ...";
    return text;
}

// Each line carries the record's time in ms, its kind name and first bytes, and marks for a failed
// transfer and for a note.
std::string Describe(const std::vector<emulator::TransferRecord>& log) {
    std::ostringstream out;
    for (const auto& record : log) {
        out << "  " << record.time.count() << " ms " << emulator::KindName(record.kind) << ": "
            << Hex(record.bytes) << (record.ok ? "" : " (failed)")
            << (record.note.empty() ? "" : " [" + record.note + "]") << "\n";
    }
    return out.str();
}

::testing::AssertionResult TraceIs(const std::vector<emulator::TransferRecord>& log,
                                   const std::vector<Expected>& expected) {
    // Kinds and prefixes are compared over the shorter length first, so a wrong transfer is
    // reported by its index before a mere difference in count; the count is checked only when all
    // shared entries match.
    const std::size_t common = std::min(log.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (log[i].kind != expected[i].kind || !StartsWith(log[i].bytes, expected[i].prefix)) {
            return ::testing::AssertionFailure()
                   << "transfer " << i << " is " << emulator::KindName(log[i].kind) << " "
                   << Hex(log[i].bytes) << ", expected " << emulator::KindName(expected[i].kind)
                   << " " << Hex(expected[i].prefix) << "\nthe controller saw:\n"
                   << Describe(log);
        }
    }
    if (log.size() != expected.size()) {
        return ::testing::AssertionFailure() << log.size() << " transfers, expected "
                                             << expected.size() << "\nthe controller saw:\n"
                                             << Describe(log);
    }
    return ::testing::AssertionSuccess();
}

// Looks only at CommandSet records, failed ones included, and keeps their log order.
std::vector<emulator::TransferRecord> CommandsOf(const VirtualController& controller,
                                                 const Bytes& prefix) {
    std::vector<emulator::TransferRecord> found;
    for (auto& record : controller.Log().Of(TransferKind::CommandSet)) {
        if (StartsWith(record.bytes, prefix))
            found.push_back(std::move(record));
    }
    return found;
}

// Large sets to report 0x0A that failed are dropped, so a refused or broken sector write is not
// counted as taken.
std::vector<emulator::TransferRecord> SectorReports(const VirtualController& controller) {
    std::vector<emulator::TransferRecord> found;
    for (auto& record : controller.Log().LargeSets(kSectorReportId)) {
        if (record.ok)
            found.push_back(std::move(record));
    }
    return found;
}

std::vector<emulator::TransferRecord> CommandGets(const VirtualController& controller) {
    return controller.Log().Of(TransferKind::CommandGet);
}

::testing::AssertionResult HoldsImage(const VirtualController& controller) {
    // The checks run in order: area size, then exactly kSectorCount sectors written since the
    // erase, then the first byte that differs from the expected image. Checking the size first
    // keeps std::mismatch within both ranges.
    const emulator::FlashState flash = controller.Flash();
    if (flash.image.size() != kImageArea)
        return ::testing::AssertionFailure() << "image area of " << flash.image.size() << " bytes";
    const auto written = std::count(flash.writtenSectors.begin(), flash.writtenSectors.end(), true);
    if (written != kSectorCount)
        return ::testing::AssertionFailure() << written << " sectors written since the erase";
    const auto mismatch =
        std::mismatch(flash.image.begin(), flash.image.end(), ExpectedImage().begin());
    if (mismatch.first != flash.image.end()) {
        return ::testing::AssertionFailure() << "flash differs from the image at offset 0x"
                                             << std::hex << (mismatch.first - flash.image.begin());
    }
    return ::testing::AssertionSuccess();
}

// ---- CommandRefuser ---------------------------------------------------------------------------

CommandRefuser::CommandRefuser(std::shared_ptr<platform::SimDevice> inner)
    : inner_(std::move(inner)) {}

// Replaces any earlier rule: the next count command sets starting with prefix fail, and a count of
// zero or less refuses none. The refused_ tally is not reset.
void CommandRefuser::Refuse(Bytes prefix, int count) {
    std::lock_guard lock(mutex_);
    prefix_ = std::move(prefix);
    left_ = count;
}

int CommandRefuser::Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::vector<platform::SimInterface> CommandRefuser::Interfaces() {
    return inner_->Interfaces();
}

bool CommandRefuser::Present() {
    return inner_->Present();
}

uint64_t CommandRefuser::Epoch() {
    return inner_->Epoch();
}

// The match and the counters are updated under the lock, which is released before forwarding, so
// the inner device is never called with the mutex held. A refused set returns false and never
// reaches the inner device; a set with null data is always forwarded.
bool CommandRefuser::SetFeature(std::size_t index, const uint8_t* data, std::size_t length) {
    {
        std::lock_guard lock(mutex_);
        if (left_ > 0 && data != nullptr && StartsWith(Bytes(data, data + length), prefix_)) {
            --left_;
            ++refused_;
            return false;
        }
    }
    return inner_->SetFeature(index, data, length);
}

bool CommandRefuser::GetFeature(std::size_t index, uint8_t* data, std::size_t length) {
    return inner_->GetFeature(index, data, length);
}

bool CommandRefuser::ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                               std::size_t& got) {
    return inner_->ReadInput(index, data, capacity, got);
}

// ---- UpdaterTest ------------------------------------------------------------------------------

emulator::Config DefaultConfig() {
    return emulator::Config{};
}

// The bus goes in before the dialog is made, so the dialog is created with it already installed.
UpdaterTest::UpdaterTest() {
    platform::InstallHidBus(bus_);
    dialog_ = std::make_unique<COstrelDlg>(backend_);
}

void UpdaterTest::UseEngineeringMode() {
    // The old dialog is destroyed before the new one is made, so two main windows never exist at
    // once.
    dialog_.reset();
    dialog_ = std::make_unique<COstrelDlg>(backend_, ProgramMode{.engineering = true});
}

// Teardown reverses setup: the dialog goes first, each controller is released, the workers are
// waited for, and only then are the controllers destroyed and the bus removed.
UpdaterTest::~UpdaterTest() {
    dialog_.reset();
    for (auto& controller : controllers_) controller->Release();
    platform::WaitForWorkers();
    controllers_.clear();
    platform::InstallHidBus(nullptr);
}

// Checks only runs that showed "Finished!", and only controllers that took at least one sector
// report; a controller that was never written is not held to the image.
void UpdaterTest::TearDown() {
    if (!FinishedShown())
        return;
    for (const auto& controller : controllers_) {
        if (!SectorReports(*controller).empty()) {
            EXPECT_TRUE(HoldsImage(*controller)) << "\"Finished!\" for a flash without the image";
        }
    }
}

VirtualController& UpdaterTest::AddController(emulator::Config config, bool attach) {
    // Overwrites any clock the caller set, so every controller shares the window's virtual clock.
    config.clock = platform::SharedCurrentClock();  // the window's virtual clock
    controllers_.push_back(std::make_unique<VirtualController>(std::move(config)));
    // The returned reference stays valid as controllers_ grows, since each controller lives behind
    // its own unique_ptr.
    if (attach)
        Attach(*controllers_.back());
    return *controllers_.back();
}

void UpdaterTest::Attach(VirtualController& controller) {
    bus_->Attach(controller.Device());
}

// Only the refuser goes on the bus, so the controller's transfers all pass through it.
std::shared_ptr<CommandRefuser> UpdaterTest::AttachBehindRefuser(VirtualController& controller) {
    auto refuser = std::make_shared<CommandRefuser>(controller.Device());
    bus_->Attach(refuser);
    return refuser;
}

int UpdaterTest::Run(const HeadlessBackend::UserScript& user) {
    // The script is bound to the main dialog's template before DoModal runs the dialog, and the
    // run's result is returned.
    backend_.SetUser(kMainDialogTemplateId, user);
    return dialog_->DoModal();
}

int UpdaterTest::RunFor(Millis time) {
    return Run([time](HeadlessWindow& window) {
        window.RunFor(time);
        window.Click(control_ids::kExit);
    });
}

int UpdaterTest::RunToTheEnd(const std::function<void(HeadlessWindow&)>& during) {
    // during is captured by reference, which holds because the script runs within Run.
    return Run([&](HeadlessWindow& window) {
        if (during)
            during(window);
        // kQuietTime outlasts any update with its retries, so after it no boot, sector or finish
        // timer should still be running.
        window.RunFor(kQuietTime);
        EXPECT_FALSE(UpdateTimersRunning());
        window.Click(control_ids::kExit);
    });
}

// Polls the controller's sector count for up to kQuietTime; on timeout it fails fatally and prints
// the whole transfer log.
void RunUntilSectors(HeadlessWindow& window, const VirtualController& controller, int count) {
    ASSERT_TRUE(window.RunUntil(
        [&] { return SectorReports(controller).size() >= static_cast<std::size_t>(count); },
        kQuietTime))
        << Describe(controller.Log().All());
}

HeadlessWindow& UpdaterTest::Window() {
    return HeadlessBackend::WindowOf(*dialog_);
}

const platform::ui::headless::ControlState& UpdaterTest::Control(int id) {
    const auto* control = Window().Control(id);
    // An unknown id throws instead of yielding null, so a test that mistypes an id stops there.
    if (control == nullptr)
        throw std::logic_error("no control " + std::to_string(id));
    return *control;
}

std::vector<platform::ui::headless::RecordedBox> UpdaterTest::Boxes() const {
    return backend_.Boxes();
}

std::vector<std::u16string> UpdaterTest::BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : backend_.Boxes()) texts.push_back(box.request.text);
    return texts;
}

bool UpdaterTest::FinishedShown() const {
    const auto texts = BoxTexts();
    // Matches a box whose text is exactly "Finished!", not one that merely contains it.
    return std::find(texts.begin(), texts.end(), kFinished) != texts.end();
}

bool UpdaterTest::UpdateTimersRunning() {
    // These three timers belong to the update; any of them still running means part of the update
    // is pending.
    return Window().TimerRunning(timer_ids::kBootWait) ||
           Window().TimerRunning(timer_ids::kSectorWrite) ||
           Window().TimerRunning(timer_ids::kFinish);
}

}  // namespace e2e
