// The updater's window on the real hidraw bus, as `ostrel-demo --bus hidraw --auto` runs it: no
// virtual controller is attached; whatever controller the kernel offers is updated. The run
// prints every message box, answers it as the demo does, and ends at "Finished!" (passed), at
// an error box (failed, with its text) or at the time limit.
#pragma once

#include <optional>
#include <string>

#include "app/ostrel_dlg.h"

namespace demo {

class HidrawRunWindow final : public COstrelDlg {
  public:
    static constexpr int kTimeLimitTimer = 0x7002;
    static constexpr platform::Millis kTimeLimit{120000};

    explicit HidrawRunWindow(platform::ui::Backend& backend);

    std::optional<platform::BoxResult> OnBox(const platform::BoxRequest& request);

    bool Finished() const { return finished_; }
    std::optional<std::string> Failure() const { return failure_; }

  protected:
    void OnTimer(int id) override;

  private:
    void Print(const std::string& line) const;

    const platform::Millis start_;
    bool finished_ = false;
    std::optional<std::string> failure_;
};

}  // namespace demo
