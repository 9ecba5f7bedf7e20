/*
 * Turns each ImageFileDialog into a platform request. It starts from an open dialog with the
 * overwrite prompt on, then sets the kind, filter and default extension for each case.
 */
#include "imagefiles/file_dialogs.h"

namespace imagefiles {

platform::ui::FileDialogRequest FileDialogFor(ImageFileDialog which) {
    using platform::ui::FileDialogKind;
    platform::ui::FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.overwritePrompt = true;
    // The switch has no default, so a value outside the six cases returns the open request with no
    // filter or extension set here.
    switch (which) {
        case ImageFileDialog::DatSave:
            request.kind = FileDialogKind::Save;
            // DatSave falls through to take DatOpen's filter and extension; only the kind differs.
            [[fallthrough]];
        case ImageFileDialog::DatOpen:
            request.filter = kDatFilter;
            request.defaultExtension = kDatDefaultExtension;
            break;
        case ImageFileDialog::BinOpen:
            request.filter = kBinFilter;
            request.defaultExtension = kBinDefaultExtension;
            break;
        case ImageFileDialog::EepromTextOpen:
            request.filter = kEepromTextFilter;
            request.defaultExtension = kTextDefaultExtension;
            break;
        case ImageFileDialog::ReportSave:
            request.kind = FileDialogKind::Save;
            request.filter = kReportFilter;
            request.defaultExtension = kTextDefaultExtension;
            break;
        case ImageFileDialog::SromTextOpen:
            request.filter = kSromTextFilter;
            request.defaultExtension = kTextDefaultExtension;
            break;
    }
    return request;
}

}  // namespace imagefiles
