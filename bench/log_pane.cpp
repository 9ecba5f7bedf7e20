// The log pane's refresh on the Qt window: the engineering window shown (offscreen, or on the
// display it is given), its log filled beyond the lines the pane shows, then round after round a
// few new lines and one refresh of the pane, as its timer does it during a run. Two parts of each
// refresh are timed: the refresh's own work (the lines made, the pane's text set, the pane moved
// to its end) and the paint of the pane's text that follows it, done at once here instead of in
// the event loop's next turn.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "app/engineering_log.h"
#include "app/ostrel_dlg.h"
#include "app_support/timer_ids.h"
#include "bench/measure.h"
#include "bench/scenarios.h"
#include "platform/text.h"

namespace bench {
namespace {

// The driver's own timer (an id far above the program's) and its period.
constexpr int kDriveTimer = 0x7102;
constexpr platform::Millis kDrivePeriod{20};
// Refreshes before the measured ones: the pane has reached its 300 lines and Qt its caches.
constexpr int kWarmUpRounds = 20;
constexpr double kMicrosPerMilli = 1000.0;
// What the bench's lines begin with, so that the pane can be found by its text.
constexpr std::u16string_view kMarker = u"bench-log-line";

// Counts the paint events of the widget it watches.
class PaintCounter final : public QObject {
  public:
    int Paints() const { return paints_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints_;
        return QObject::eventFilter(watched, event);
    }

  private:
    int paints_ = 0;
};

// A line as long as the bus's note of a byte command with its first twelve bytes.
platform::BoxRequest LineRequest(int number) {
    platform::BoxRequest request;
    request.caption = std::u16string(kMarker);
    request.text = platform::DecimalText(number) + u" set  00 DE 05 01 A5 29 00 00 00 00 00 00";
    return request;
}

// The window's read-only multi-line box that shows the marker: the log pane.
QPlainTextEdit* FindPane() {
    const QString marker = QString::fromStdU16String(std::u16string(kMarker));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (auto* box : top->findChildren<QPlainTextEdit*>()) {
            if (box->isReadOnly() && box->toPlainText().contains(marker))
                return box;
        }
    }
    return nullptr;
}

class PaneWindow final : public COstrelDlg {
  public:
    PaneWindow(platform::ui::Backend& backend, const LogPaneOptions& options)
        : COstrelDlg(backend, ProgramMode{.engineering = true}), options_(options) {
        SetTimer(kDriveTimer, kDrivePeriod);
    }

    const std::vector<double>& SetMicros() const { return setMicros_; }
    const std::vector<double>& PaintMicros() const { return paintMicros_; }
    const std::vector<double>& TotalMicros() const { return totalMicros_; }
    int Paints() const { return counter_.Paints(); }
    int PaneLines() const { return paneLines_; }
    bool Visible() const { return visible_; }
    std::string Problem() const { return problem_; }

    platform::BoxResult Show(const platform::BoxRequest& request) override {
        problem_ = "box: " + platform::ToUtf8(request.text);
        return platform::BoxResult::Ok;
    }

  protected:
    void OnTimer(int id) override {
        if (id == kDriveTimer) {
            Drive();
            return;
        }
        COstrelDlg::OnTimer(id);
    }

  private:
    void AddLines(int count) {
        for (int i = 0; i < count; ++i) Log()->AddBox(LineRequest(nextLine_++));
    }

    // The refresh as the pane's timer runs it.
    void Refresh() { COstrelDlg::OnTimer(timer_ids::kLogRefresh); }

    void Drive() {
        if (!Log()) {
            Stop("the window has no log pane");
            return;
        }
        if (!pane_) {
            AddLines(static_cast<int>(EngineeringLog::kShownLines) + options_.linesPerRefresh);
            Refresh();
            pane_ = FindPane();
            if (!pane_) {
                Stop("the log pane was not found");
                return;
            }
            pane_->viewport()->installEventFilter(&counter_);
            visible_ = pane_->isVisible() && pane_->viewport()->isVisible();
            return;
        }
        AddLines(options_.linesPerRefresh);
        const int64_t start = SteadyMicros();
        Refresh();
        const int64_t set = SteadyMicros();
        pane_->viewport()->repaint();
        const int64_t painted = SteadyMicros();
        if (++round_ > kWarmUpRounds) {
            setMicros_.push_back(static_cast<double>(set - start));
            paintMicros_.push_back(static_cast<double>(painted - set));
            totalMicros_.push_back(static_cast<double>(painted - start));
        }
        if (round_ < kWarmUpRounds + options_.rounds)
            return;
        paneLines_ = pane_->document()->blockCount();
        Stop({});
    }

    void Stop(std::string problem) {
        if (problem_.empty())
            problem_ = std::move(problem);
        KillTimer(kDriveTimer);
        EndDialog(0);
    }

    const LogPaneOptions options_;
    QPlainTextEdit* pane_ = nullptr;
    PaintCounter counter_;
    int nextLine_ = 0;
    int round_ = 0;
    int paneLines_ = 0;
    bool visible_ = false;
    std::vector<double> setMicros_;
    std::vector<double> paintMicros_;
    std::vector<double> totalMicros_;
    std::string problem_;
};

}  // namespace

int RunLogPane(platform::ui::Backend& backend, const LogPaneOptions& options) {
    PaneWindow window(backend, options);
    window.DoModal();
    const std::size_t measured = window.TotalMicros().size();
    // Every measured round painted the pane (the warm-up rounds painted too).
    const bool ok = window.Problem().empty() && window.Visible() &&
                    measured == static_cast<std::size_t>(options.rounds) &&
                    window.Paints() >= options.rounds &&
                    window.PaneLines() >= static_cast<int>(EngineeringLog::kShownLines);
    if (!ok) {
        std::fprintf(stderr,
                     "ostrel-bench: log-pane: %s (visible %d, rounds %zu, paints %d, lines %d)\n",
                     window.Problem().c_str(), window.Visible() ? 1 : 0, measured, window.Paints(),
                     window.PaneLines());
    }
    const Summary set = Summarize(window.SetMicros());
    const Summary paint = Summarize(window.PaintMicros());
    const Summary total = Summarize(window.TotalMicros());
    ResultLine("log-pane")
        .Add("platform", QApplication::platformName().toStdString())
        .Add("rounds", static_cast<long>(measured))
        .Add("lines_per_refresh", static_cast<long>(options.linesPerRefresh))
        .Add("pane_lines", static_cast<long>(window.PaneLines()))
        .Add("set_median_ms", set.median / kMicrosPerMilli, 3)
        .Add("set_max_ms", set.max / kMicrosPerMilli, 3)
        .Add("paint_median_ms", paint.median / kMicrosPerMilli, 3)
        .Add("paint_max_ms", paint.max / kMicrosPerMilli, 3)
        .Add("total_median_ms", total.median / kMicrosPerMilli, 3)
        .Add("total_p90_ms", total.p90 / kMicrosPerMilli, 3)
        .Add("total_max_ms", total.max / kMicrosPerMilli, 3)
        .Add("paints", static_cast<long>(window.Paints()))
        .Print();
    return ok ? 0 : 1;
}

}  // namespace bench
