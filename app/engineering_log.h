// The log pane of the engineering window: what crossed the bus (each feature report set or got,
// with its time and first bytes, as the logging bus noted it) and the text of every box the
// window showed, in the order they came, with "Save log…" to keep them in a text file.
//
// Off the transfers' path: the bus only notes a few bytes per transfer; this class turns the
// notes into lines on a one-shot timer that is set when new notes or boxes are waiting, so the
// pane costs nothing while nothing happens and at most one refresh per period during a run.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "imagefiles/image_files.h"
#include "platform/bus_log.h"
#include "platform/message_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/routing.h"

class EngineeringLog {
  public:
    // Lines the log keeps (and "Save log…" writes); older lines are dropped.
    static constexpr std::size_t kKeptLines = 50000;
    // Lines the pane shows: the newest ones.
    static constexpr std::size_t kShownLines = 300;
    // How long new lines wait before the pane shows them (the refresh timer's period).
    static constexpr platform::Millis kRefreshDelay{250};

    EngineeringLog(platform::ui::Dialog& dialog, imagefiles::ImageFiles& files,
                   std::shared_ptr<platform::BusLog> bus);

    // "Save log…" and the refresh timer.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    // A box the window shows: its caption and text become lines of the log. Any thread.
    void AddBox(const platform::BoxRequest& request);
    // After every event of the window: sets the refresh timer when lines wait.
    void Poll();
    // The refresh timer's step: the waiting notes and boxes become lines; the pane shows the
    // newest of them.
    void Refresh();
    void OnSaveLog();

    // Every line kept, oldest first, each ended by a line feed.
    std::u16string Text() const;

  private:
    void Append(std::u16string line);

    platform::ui::Dialog& dialog_;
    imagefiles::ImageFiles& files_;
    std::shared_ptr<platform::BusLog> bus_;
    mutable std::mutex boxesMutex_;
    // Boxes not yet in the lines, with the time they were shown.
    std::vector<std::pair<platform::Millis, std::u16string>> pendingBoxes_;
    std::deque<std::u16string> lines_;
    bool refreshSet_ = false;
    // Times in the log count from the window's start.
    const platform::Millis start_ = platform::CurrentClock().Now();
};
