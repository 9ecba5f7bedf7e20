// A failed update while the program records the bus (--record): its error box ends with the
// recording's file, so that the user knows what to attach to a report.
#include <unistd.h>

#include <filesystem>

#include "app_support/control_ids.h"
#include "e2e_fixture.h"
#include "platform/recording_bus.h"
#include "platform/text.h"

namespace e2e {
namespace {

class RecordingNote : public UpdaterTest {
  protected:
    RecordingNote()
        : file_(std::filesystem::temp_directory_path() /
                ("ostrel-note-" + std::to_string(::getpid()) + ".jsonl")) {}
    ~RecordingNote() override {
        dialog_.reset();
        platform::InstallHidBus(bus_);
        recording_.reset();
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }

    // The process's bus records into the file; the window is made anew on it.
    void Record() {
        recording_ =
            platform::RecordingBus::Start(bus_, platform::SharedCurrentClock(), file_.u16string(),
                                          platform::HeaderOf("ostrel", "test"));
        ASSERT_NE(recording_, nullptr);
        platform::InstallHidBus(recording_);
        dialog_.reset();
        dialog_ = std::make_unique<COstrelDlg>(backend_);
    }

    std::filesystem::path file_;
    std::shared_ptr<platform::RecordingBus> recording_;
};

TEST_F(RecordingNote, TheErrorBoxOfAFailedUpdateNamesTheRecording) {
    Record();
    VirtualController& controller = AddController();
    controller.RefuseBootRequest(true);
    RunFor(std::chrono::seconds(30));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes[0].request.text,
              std::u16string(kCannotClearFlash) + u"\n\n本次執行的記錄檔: " + file_.u16string());
}

TEST_F(RecordingNote, WithoutARecordingTheBoxIsTheProgramsOwn) {
    VirtualController& controller = AddController();
    controller.RefuseBootRequest(true);
    RunFor(std::chrono::seconds(30));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, kCannotClearFlash);
}

}  // namespace
}  // namespace e2e
