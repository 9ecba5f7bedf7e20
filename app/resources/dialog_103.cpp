// Dialog template 103: "合併檔案", MS Shell Dlg 8 pt: a frame without text around three push
// buttons, each in the default-button style, and below them the list of the files added (our
// addition: the original dialog was 235 x 42 units and showed nothing of what was added).
#include "app/resources/dialog_103.h"

#include "imagefiles/merge_dialog.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::kNoControlId;
using platform::ui::kStyleBorder;
using platform::ui::kStyleDefaultButton;
using platform::ui::kStyleMultiLine;
using platform::ui::kStyleNone;
using platform::ui::kStyleReadOnly;
using platform::ui::kStyleVScroll;

}  // namespace

const DialogTemplate& MergeDialogTemplate() {
    static const DialogTemplate dialogTemplate{
        kMergeDialogTemplateId,
        u"合併檔案",
        235,
        120,
        u"MS Shell Dlg",
        8,
        false,
        {
            // clang-format off
        {kNoControlId, ControlKind::GroupBox, u"", 7, 2, 221, 33, kStyleNone, true},
        {imagefiles::kMergeAddButton, ControlKind::PushButton, u"加入檔案", 13, 13, 50, 16, kStyleDefaultButton, true},
        {imagefiles::kMergeConfirmButton, ControlKind::PushButton, u"確定", 122, 13, 50, 16, kStyleDefaultButton, true},
        {imagefiles::kMergeCancelButton, ControlKind::PushButton, u"取消", 175, 13, 50, 16, kStyleDefaultButton, true},
        {imagefiles::kMergeFileList, ControlKind::RichEdit, u"", 7, 39, 221, 74, kStyleBorder | kStyleVScroll | kStyleMultiLine | kStyleReadOnly, true},
            // clang-format on
        },
    };
    return dialogTemplate;
}
