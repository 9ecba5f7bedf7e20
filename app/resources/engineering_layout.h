// The main window of the engineering mode: every control of dialog template 102, visible, laid
// out by function in one window that fits a 1366 x 768 screen. The controls (ids, kinds, texts,
// styles) are those of template 102; only their places differ, given by a layout table, and a
// few frames of our own title the groups that template 102 leaves without one.
#pragma once

#include "platform/ui/dialog_template.h"

inline constexpr std::u16string_view kEngineeringCaption = u"FW Update V1.1 - Engineering mode";

const platform::ui::DialogTemplate& EngineeringDialogTemplate();
