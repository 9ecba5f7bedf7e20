// Makes the recordings of tests/replay/data that no demo makes: the engineering window on the
// headless dialog framework and its virtual clock, a virtual controller on a SimBus, and the
// recording bus in front of it, as `ostrel --engineering --record FILE` would record the same
// session on a real controller.
//
//   make_replay_recordings console FILE
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "emulator/virtual_controller.h"
#include "platform/recording_bus.h"
#include "platform/simbus.h"
#include "platform/text.h"
#include "platform/worker.h"
#include "tests/replay/sessions.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

int RecordConsole(const std::string& file) {
    HeadlessBackend backend;
    auto sim = std::make_shared<platform::SimBus>();
    emulator::Config config;
    config.clock = platform::SharedCurrentClock();
    emulator::VirtualController controller(config);
    sim->Attach(controller.Device());
    std::error_code error;
    auto recording = platform::RecordingBus::Start(
        sim, platform::SharedCurrentClock(), platform::FromUtf8(file),
        platform::HeaderOf("ostrel", ProgramVersion(), {"--engineering"}), &error);
    if (!recording) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.message().c_str());
        return 1;
    }
    platform::InstallHidBus(recording);
    {
        COstrelDlg dialog(backend, ProgramMode{.engineering = true});
        backend.SetUser(kMainDialogTemplateId, [](HeadlessWindow& window) {
            replay_sessions::ConsoleSession(window, [] { return false; });
            window.Click(control_ids::kExit);
        });
        dialog.DoModal();
    }
    controller.Release();
    platform::WaitForWorkers();
    platform::InstallHidBus(nullptr);
    recording->Finish();
    for (const auto& box : backend.Boxes())
        std::printf("box: %s\n", platform::ToUtf8(box.request.text).c_str());
    return recording->WriteError() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "console")
        return RecordConsole(argv[2]);
    std::fputs("usage: make_replay_recordings console FILE\n", stderr);
    return 2;
}
