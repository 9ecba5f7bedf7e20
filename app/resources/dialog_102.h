// Dialog template 102: the main window.
#pragma once

#include "platform/ui/dialog_template.h"

inline constexpr int kMainDialogTemplateId = 102;

const platform::ui::DialogTemplate& MainDialogTemplate();
