/*
 * Keeps the engineering window's virtual time in step with real time and reads the controller
 * state that the bridge writes. Bridge::Now removes the transfers file from the "now" folder,
 * signals the bridge with SIGUSR1 and polls until that file is back, then hands the folder to
 * ReadState. Session wraps the headless backend and window: RunUntil advances the window in 10 ms
 * steps, and TakeBoxes and RunUntilBox share boxesTaken_, so each check sees only the boxes shown
 * since its last take. The helpers below turn box texts into check lines and read or write byte
 * files, with reads capped at 1 MiB.
 */
#include "tools/kernel-checks/session.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/text.h"

namespace kernel_checks {
namespace {

namespace fs = std::filesystem;

// The window's time moves in steps this long, each followed by the real time it stands for.
constexpr Millis kPaceStep{10};
// Now waits at most this long for the bridge and looks every kStateLook, so it makes about 10000 /
// 20 = 500 looks before giving up.
constexpr std::chrono::milliseconds kStateWait{10000};
constexpr std::chrono::milliseconds kStateLook{20};
// Now treats the appearance of this file as the bridge's answer, which is why it removes the file
// before signalling.
constexpr const char* kTransfersFile = "transfers.txt";
// 1 << 20 = 1,048,576 bytes; ReadBytes stops there, so a longer file is cut short without any
// error.
constexpr std::size_t kMaxStateFile = 1 << 20;

}  // namespace

// The slot is zero-padded to three digits, e.g. slot 7 gives "macro-007.bin". A missing file
// counts as an erased slot, while an existing empty file gives empty Bytes rather than nothing.
std::optional<Bytes> ControllerState::Macro(int slot) const {
    char name[32];
    std::snprintf(name, sizeof name, "macro-%03d.bin", slot);
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of an exception, so an
    // unreadable folder also reads as an erased slot.
    if (!fs::exists(folder / name, error))
        return std::nullopt;
    return ReadBytes(folder / name);
}

Bridge::Bridge(pid_t pid, fs::path stateFolder) : pid_(pid), folder_(std::move(stateFolder)) {}

std::optional<ControllerState> Bridge::PowerUp() const {
    return ReadState(folder_ / "power-up");
}

std::optional<ControllerState> Bridge::Now() const {
    const fs::path now = folder_ / "now";
    std::error_code error;
    // Without this removal, a transfers file left from the previous request would end the wait at
    // once and the old state would be read. The error is ignored because the file may not exist.
    fs::remove(now / kTransfersFile, error);
    // If the bridge process is gone, kill fails and nothing is returned at once, without waiting.
    if (::kill(pid_, SIGUSR1) != 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kStateWait;
    while (!fs::exists(now / kTransfersFile, error)) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kStateLook);
    }
    return ReadState(now);
}

// ReadBytes gives empty bytes for a missing file, so a missing eeprom, sensors or transfers file
// makes the whole state nothing. flash alone may be empty.
std::optional<ControllerState> ReadState(const fs::path& folder) {
    ControllerState state;
    state.folder = folder;
    state.eeprom = ReadBytes(folder / "eeprom.bin");
    state.sensors = ReadBytes(folder / "sensors.bin");
    state.flash = ReadBytes(folder / "flash.bin");
    const Bytes transfers = ReadBytes(folder / kTransfersFile);
    state.transfers.assign(transfers.begin(), transfers.end());
    if (state.eeprom.empty() || state.sensors.empty() || state.transfers.empty())
        return std::nullopt;
    return state;
}

Session::Session(HeadlessBackend& backend, HeadlessWindow& window, COstrelDlg& dialog,
                 fs::path work, const Bridge* bridge)
    : backend_(backend),
      window_(window),
      dialog_(dialog),
      work_(std::move(work)),
      bridge_(bridge) {}

// Each pass runs the window 10 ms, which may move the virtual clock further through the program's
// own waits, then sleeps until real time has caught up. For example, at virtual 250 ms past start
// it sleeps until 250 ms past realStart; if real time is already later, sleep_until returns at
// once. When the limit or the window's end is reached, done() is asked one last time, so a
// condition met in the final step still counts.
bool Session::RunUntil(const std::function<bool()>& done, Millis limit) {
    const auto realStart = std::chrono::steady_clock::now();
    const Millis start = backend_.Now();
    while (!done()) {
        if (window_.Ended() || backend_.Now() - start >= limit)
            return done();
        window_.RunFor(kPaceStep);
        // The program's own waits moved the virtual time on at once; the real time follows.
        std::this_thread::sleep_until(realStart + (backend_.Now() - start));
    }
    return true;
}

void Session::RunFor(Millis time) {
    // The condition never holds, so this runs until the limit passes or the window ends.
    RunUntil([] { return false; }, time);
}

std::vector<platform::ui::headless::RecordedBox> Session::TakeBoxes() {
    const auto all = backend_.Boxes();
    std::vector<platform::ui::headless::RecordedBox> fresh(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(boxesTaken_, all.size())), all.end());
    boxesTaken_ = all.size();
    return fresh;
}

bool Session::RunUntilBox(const std::vector<std::u16string>& starts, Millis limit) {
    // This reads boxesTaken_ but leaves it unchanged, so the matching box and those before it are
    // still returned by the next TakeBoxes. With an empty starts list it runs until the limit.
    return RunUntil(
        [&] {
            const auto all = backend_.Boxes();
            for (std::size_t i = boxesTaken_; i < all.size(); ++i) {
                for (const auto& start : starts) {
                    // rfind(start, 0) == 0 is a prefix test: it only looks for a match at position
                    // 0.
                    if (all[i].request.text.rfind(start, 0) == 0)
                        return true;
                }
            }
            return false;
        },
        limit);
}

std::optional<int> Session::RowOf(int list, std::u16string_view text) const {
    const auto* control = window_.Control(list);
    if (control == nullptr)
        return std::nullopt;
    // Returns the zero-based index of the first row equal to the text; a missing control also
    // gives nothing.
    const auto it = std::find(control->items.begin(), control->items.end(), text);
    if (it == control->items.end())
        return std::nullopt;
    return static_cast<int>(it - control->items.begin());
}

std::u16string Session::Text(int id) const {
    const auto* control = window_.Control(id);
    // A missing control reads as empty text, so a comparison against it simply fails.
    return control != nullptr ? control->text : std::u16string();
}

void Session::QueueFile(const fs::path& path) {
    backend_.QueueFileAnswer(path.u16string());
}

std::string Utf8(std::u16string_view text) {
    return platform::ToUtf8(text);
}

std::string BoxTexts(const std::vector<platform::ui::headless::RecordedBox>& boxes) {
    std::string all;
    for (const auto& box : boxes) {
        if (!all.empty())
            all += " | ";
        // This works on the UTF-8 bytes, and "\r\n" becomes "\\n". For example, "A\r\nB" gives
        // A\nB with a literal backslash. UTF-8 multibyte sequences never contain these two bytes.
        for (char c : Utf8(box.request.text)) {
            if (c == '\n')
                all += "\\n";
            else if (c != '\r')
                all += c;
        }
    }
    return all;
}

bool AnyErrorBox(const std::vector<platform::ui::headless::RecordedBox>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const auto& box) {
        return box.request.icon == platform::BoxIcon::Error;
    });
}

bool AnyBoxStarting(const std::vector<platform::ui::headless::RecordedBox>& boxes,
                    std::u16string_view start) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const auto& box) { return box.request.text.rfind(start, 0) == 0; });
}

Bytes ReadBytes(const fs::path& path) {
    // A file that cannot be opened yields empty bytes, which ReadState treats as missing.
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    char c;
    while (bytes.size() < kMaxStateFile && in.get(c)) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

bool WriteBytes(const fs::path& path, const Bytes& bytes) {
    // Any earlier content is truncated. The result is false when the open or the write failed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace kernel_checks
