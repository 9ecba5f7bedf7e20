// The file tools of the main window: the image-file layer (".Dat", ".Bin" and text files with
// their dialogs and messages) on the program-wide state, and the conversions that need no device.
// Each conversion is one button command.
#pragma once

#include "app/program_state.h"
#include "imagefiles/image_files.h"

class FileTools {
  public:
    explicit FileTools(MainWindowContext& context);

    // Registers the conversion buttons.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    imagefiles::ImageFiles& Files() { return files_; }

    // "BIN格式轉換": a ".Bin" EEPROM image to a ".Dat" file beside it.
    void OnBinToDat();

  private:
    MainWindowContext& context_;
    imagefiles::ImageFiles files_;
};
