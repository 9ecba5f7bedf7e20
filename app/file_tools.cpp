#include "app/file_tools.h"

#include "app/messages.h"
#include "app/resources/control_ids.h"
#include "imagefiles/output_names.h"

FileTools::FileTools(MainWindowContext& context)
    : context_(context),
      files_(context.program.Files, context.dialog,
             [&dialog = context.dialog](std::u16string_view text) { ShowError(dialog, text); }) {}

void FileTools::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable&) {
    commands.Add(control_ids::kBinConvertButton, platform::ui::Notification::Clicked,
                 [this] { OnBinToDat(); });
}

void FileTools::OnBinToDat() {
    if (!files_.LoadBinAsRecords())
        return;
    if (!files_.MakeOutputName(imagefiles::kDatExtension))
        return;
    files_.SaveDatFile();
}
