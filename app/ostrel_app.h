// The application object: runs the main window modally; the program ends when it closes.
#pragma once

#include "app_support/program_mode.h"
#include "platform/ui/dialog_host.h"

class COstrelDlg;

class COstrelApp {
  public:
    explicit COstrelApp(platform::ui::Backend& backend, ProgramMode mode = {})
        : backend_(backend), mode_(mode) {}

    // Builds the main window, runs it until the user closes it and destroys it. Returns false:
    // the application has no message loop of its own and ends here.
    bool InitInstance();

  private:
    platform::ui::Backend& backend_;
    ProgramMode mode_;
};
