// Dialog template 103: the merge dialog "合併檔案" (imagefiles::CMergeDlg).
#pragma once

#include "platform/ui/dialog_template.h"

inline constexpr int kMergeDialogTemplateId = 103;

const platform::ui::DialogTemplate& MergeDialogTemplate();
