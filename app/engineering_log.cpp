/*
 * Turns the logging bus's notes and the boxes the window shows into timed lines of a bounded log,
 * shown in the pane and saved on request. AddBox, from any thread, only queues a line under
 * boxesMutex_. Poll arms the one-shot refresh timer when lines wait, and refreshSet_ keeps it from
 * being armed twice. Refresh drains both sources in time order into lines_ and redraws the newest
 * lines.
 */
#include "app/engineering_log.h"

#include <algorithm>
#include <utility>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "app_support/timer_ids.h"
#include "platform/text.h"

namespace {

namespace ids = control_ids;

// Notes the bus could not keep while the pane was not looking.
constexpr std::u16string_view kDroppedStart = u"… ";
constexpr std::u16string_view kDroppedEnd = u" transfers not logged";

// A box as one line: its caption and its text, the text's own lines joined by " / ".
std::u16string BoxLine(platform::Millis time, const platform::BoxRequest& request) {
    // Example: caption "Error" and text "A\r\nB" give the time text, then "box Error: A / B"; each
    // carriage return is dropped and each line feed becomes the separator.
    std::u16string line = platform::LogTimeText(time);
    line += u"box ";
    line += request.caption;
    line += u": ";
    for (char16_t c : request.text) {
        if (c == u'\n')
            line += u" / ";
        else if (c != u'\r')
            line += c;
    }
    return line;
}

}  // namespace

EngineeringLog::EngineeringLog(platform::ui::Dialog& dialog, imagefiles::ImageFiles& files,
                               std::shared_ptr<platform::BusLog> bus)
    : dialog_(dialog), files_(files), bus_(std::move(bus)) {}

void EngineeringLog::Register(platform::ui::CommandTable& commands,
                              platform::ui::TimerTable& timers) {
    commands.Add(ids::kSaveLogButton, platform::ui::Notification::Clicked, [this] { OnSaveLog(); });
    timers.Add(timer_ids::kLogRefresh, [this] { Refresh(); });
}

void EngineeringLog::AddBox(const platform::BoxRequest& request) {
    // The clock is read before the lock is taken, so the line sorts by when the box was shown, not
    // by when the lock was won.
    const platform::Millis now = platform::CurrentClock().Now();
    std::lock_guard lock(boxesMutex_);
    pendingBoxes_.emplace_back(now, BoxLine(now - start_, request));
}

void EngineeringLog::Poll() {
    // While the timer is armed, the coming Refresh will take whatever arrives in the meantime.
    if (refreshSet_)
        return;
    bool boxesWait = false;
    {
        std::lock_guard lock(boxesMutex_);
        boxesWait = !pendingBoxes_.empty();
    }
    if (!boxesWait && !(bus_ && bus_->HasPending()))
        return;
    refreshSet_ = true;
    dialog_.SetTimer(timer_ids::kLogRefresh, kRefreshDelay);
}

void EngineeringLog::Append(std::u16string line) {
    // Once kKeptLines are held, each new line pushes out the oldest.
    if (lines_.size() >= kKeptLines)
        lines_.pop_front();
    lines_.push_back(std::move(line));
}

void EngineeringLog::Refresh() {
    dialog_.KillTimer(timer_ids::kLogRefresh);
    // Cleared before draining, so anything queued after this point arms the timer again at the
    // next Poll.
    refreshSet_ = false;
    // The notes and the boxes in the order they came: a box after the transfers that led to it.
    std::vector<std::pair<platform::Millis, std::u16string>> lines;
    if (bus_) {
        std::size_t dropped = 0;
        const std::vector<platform::BusNote> notes = bus_->Take(&dropped);
        if (dropped > 0) {
            // With no notes, the dropped-count line gets time 0 and sorts before every box. With
            // notes, it takes the first note's time and, added first, stays ahead of that note
            // under the stable sort.
            const platform::Millis at = notes.empty() ? platform::Millis(0) : notes.front().time;
            lines.emplace_back(at, std::u16string(kDroppedStart) +
                                       platform::DecimalText(static_cast<int64_t>(dropped)) +
                                       std::u16string(kDroppedEnd));
        }
        for (const platform::BusNote& note : notes)
            lines.emplace_back(note.time, platform::BusNoteText(note, start_));
    }
    {
        std::lock_guard lock(boxesMutex_);
        for (auto& box : pendingBoxes_) lines.push_back(std::move(box));
        pendingBoxes_.clear();
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& line : lines) Append(std::move(line.second));

    std::u16string shown;
    const std::size_t first = lines_.size() > kShownLines ? lines_.size() - kShownLines : 0;
    for (std::size_t i = first; i < lines_.size(); ++i) {
        shown += lines_[i];
        shown += u'\n';
    }
    dialog_.SetItemText(ids::kLogView, shown);
}

std::u16string EngineeringLog::Text() const {
    std::u16string text;
    for (const auto& line : lines_) {
        text += line;
        text += u'\n';
    }
    return text;
}

void EngineeringLog::OnSaveLog() {
    // Lines still waiting in the bus or the box queue reach the saved file.
    Refresh();
    const std::optional<std::u16string> path =
        files_.ChooseFile(imagefiles::ImageFileDialog::ReportSave);
    // A cancelled dialog or a failed save ends here, without the information box.
    if (!path || !files_.SaveTextFile(*path, platform::ToUtf8(Text())))
        return;
    const std::u16string written[] = {*path};
    ShowInformation(dialog_, imagefiles::FilesWrittenText(written));
}
