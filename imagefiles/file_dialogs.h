// The open and save dialogs through which every file command of the engineering functions picks
// its file: filter, default extension (added to a name typed without one), overwrite question.
#pragma once

#include <string_view>

#include "platform/ui/file_dialog.h"

namespace imagefiles {

inline constexpr std::u16string_view kDatFilter =
    u"Eeprom File (*.Dat)|*.dat|All Files (*.*)|*.*||";
inline constexpr std::u16string_view kDatDefaultExtension = u"Dat";
inline constexpr std::u16string_view kBinFilter =
    u"Eeprom/Flash Image File (*.Bin)|*.bin|All Files (*.*)|*.*||";
inline constexpr std::u16string_view kBinDefaultExtension = u"Bin";
inline constexpr std::u16string_view kEepromTextFilter =
    u"EEPROM Text Source File (*.txt)|*.txt|All Files (*.*)|*.*||";
inline constexpr std::u16string_view kSromTextFilter =
    u"Avago SROM File (*.txt)|*.txt|All Files (*.*)|*.*||";
inline constexpr std::u16string_view kTextDefaultExtension = u"txt";
// Reports and logs that the window saves as text.
inline constexpr std::u16string_view kReportFilter =
    u"Text File (*.txt)|*.txt|All Files (*.*)|*.*||";

enum class ImageFileDialog {
    DatOpen,
    DatSave,
    BinOpen,
    EepromTextOpen,
    SromTextOpen,
    ReportSave,
};

// The dialog as the platform shows it: no initial name; a save asks before it overwrites.
platform::ui::FileDialogRequest FileDialogFor(ImageFileDialog which);

}  // namespace imagefiles
