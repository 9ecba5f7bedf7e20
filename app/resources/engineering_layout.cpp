// Three columns, in dialog units:
//   left    the updater as the plain window shows it, the run buttons below it, then the other
//           image updates, the EEPROM runs and the memory editor with the USB identity;
//   middle  file conversions, the command console, sensor registers and macros;
//   right   feature reports with the report box.
#include "app/resources/engineering_layout.h"

#include <string_view>

#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"

namespace {

namespace ids = control_ids;
using platform::ui::ControlKind;
using platform::ui::ControlSpec;
using platform::ui::DialogTemplate;
using platform::ui::kNoControlId;
using platform::ui::kStyleNone;

// The right column is wide enough for a report dump's line (its offset and eight values) in the
// fixed-width font without scrolling sideways.
constexpr int kWidth = 777;
constexpr int kHeight = 384;
// The schedule group grows by a line under the progress bar (the run's state and "停止"); the
// rest of the left column moves down by as much.
constexpr int kScheduleGrowth = 14;
constexpr int kBelowScheduleY = 146;
constexpr int kMiddleColumnX = 235;

// Where one control of template 102 goes. Controls with an id are found by it; the few without
// one by their text and, for equal texts, by their order in the template.
struct Placement {
    int id;
    std::u16string_view text;  // controls without an id only
    int occurrence;            // 0: the first control without an id and with this text
    int x, y, width, height;
};

constexpr Placement At(int id, int x, int y, int width, int height) {
    return {id, {}, 0, x, y, width, height};
}

constexpr Placement Unnamed(std::u16string_view text, int occurrence, int x, int y, int width,
                            int height) {
    return {kNoControlId, text, occurrence, x, y, width, height};
}

constexpr Placement kLayout[] = {
    // Left column: the plain window's controls where the plain window has them.
    Unnamed(u"", 0, 7, 5, 224, 107),  // frame of the device and its identity
    At(ids::kDeviceList, 17, 17, 209, 68),
    At(ids::kVendorIdLabel, 16, 41, 18, 9),
    At(ids::kVendorIdEdit, 35, 39, 35, 14),
    At(ids::kProductIdLabel, 77, 40, 16, 9),
    At(ids::kProductIdEdit, 96, 38, 35, 14),
    At(ids::kDeviceNameLabel, 15, 58, 47, 9),
    At(ids::kProductEdit, 61, 56, 166, 14),
    At(ids::kManufacturerLabel, 14, 76, 46, 9),
    At(ids::kManufacturerEdit, 61, 74, 166, 14),
    At(ids::kFirmwareVersionButton, 19, 93, 39, 14),
    At(ids::kFirmwareVersionLabel, 62, 95, 40, 9),
    At(ids::kFirmwareVersionEdit, 103, 93, 33, 14),
    At(ids::kChipVersionText, 140, 95, 86, 9),
    At(ids::kScheduleGroup, 7, 116, 224, 29 + kScheduleGrowth),
    At(ids::kProgress, 13, 127, 208, 14),
    Unnamed(u"", 1, 7, 147, 224, 24),  // frame of the run buttons
    At(ids::kStartUpdateButton, 11, 151, 52, 16),
    At(ids::kRescanButton, 66, 151, 40, 16),
    At(ids::kSupportedChipsButton, 109, 151, 66, 16),
    At(ids::kExit, 178, 151, 50, 16),
    // Other image updates (a frame of our own, below).
    At(ids::kDfuUpdateButton, 13, 186, 68, 14),
    At(ids::kDebugUpdateButton, 85, 186, 68, 14),
    At(ids::kSromUpdateButton, 157, 186, 68, 14),
    At(ids::kRfTestUpdateButton, 13, 204, 68, 14),
    At(ids::kRfSromUpdateButton, 85, 204, 68, 14),
    // EEPROM runs (a frame of our own, below).
    At(ids::kBurnButton, 13, 240, 50, 14),
    At(ids::kVerifyButton, 66, 240, 50, 14),
    At(ids::kSaveEepromButton, 119, 240, 50, 14),
    At(ids::kTovikSaveButton, 172, 240, 53, 14),
    At(ids::kEraseButton, 13, 258, 50, 14),
    At(ids::kQuickEraseButton, 66, 258, 50, 14),
    At(ids::kEraseStartLabel, 13, 279, 40, 9),
    At(ids::kEraseStartEdit, 54, 277, 50, 14),
    At(ids::kEraseEndLabel, 112, 279, 38, 9),
    At(ids::kEraseEndEdit, 151, 277, 50, 14),
    // Memory editor (its byte is the firmware-version box) and USB identity.
    At(ids::kMemoryGroup, 7, 300, 224, 52),
    At(ids::kMemoryAddressLabel, 13, 314, 22, 9),
    At(ids::kMemoryAddressEdit, 36, 312, 50, 14),
    At(ids::kMemoryReadNextButton, 90, 312, 62, 14),
    At(ids::kMemoryWriteButton, 156, 312, 40, 14),
    At(ids::kMemoryWriteNextButton, 13, 331, 62, 14),
    At(ids::kWriteUsbButton, 79, 331, 62, 14),

    // Middle column: file conversions.
    Unnamed(u"轉檔", 0, 240, 5, 236, 118),
    Unnamed(u"轉成 DAT:", 0, 246, 21, 40, 9),
    At(ids::kBinConvertButton, 288, 19, 60, 14),
    At(ids::kTxtConvertButton, 351, 19, 60, 14),
    At(ids::kDatConvertButton, 414, 19, 58, 14),
    Unnamed(u"轉成 BIN:", 0, 246, 39, 40, 9),
    At(ids::k24C128WButton, 288, 37, 60, 14),
    At(ids::kEncryptFirmwareButton, 351, 37, 60, 14),
    At(ids::kMergeProgramButton, 414, 37, 58, 14),
    Unnamed(u"特殊處理:", 0, 246, 57, 40, 9),
    At(ids::kMergeFilesButton, 288, 55, 60, 14),
    At(ids::kCompare16KButton, 351, 55, 60, 14),
    At(ids::kBinCompareButton, 414, 55, 58, 14),
    At(ids::kSplit2KButton, 288, 73, 60, 14),
    At(ids::kDatToTxtButton, 351, 73, 60, 14),
    At(ids::kDatToETxtButton, 414, 73, 58, 14),
    Unnamed(u"SRAM轉檔:", 0, 246, 93, 40, 9),
    At(ids::kAsmConvertButton, 288, 91, 60, 14),
    At(ids::kCConvertButton, 351, 91, 60, 14),
    At(ids::kBinToCButton, 414, 91, 58, 14),
    // Command console: the command list and the eight frame-byte boxes.
    At(ids::kCommandGroup, 240, 128, 236, 74),
    At(ids::kCommandList, 246, 140, 160, 120),
    At(ids::kMouseCommandButton, 410, 140, 60, 14),
    At(ids::kFrameByte1, 246, 160, 54, 14),
    At(ids::kFrameByte2, 302, 160, 54, 14),
    At(ids::kFrameByte3, 358, 160, 54, 14),
    At(ids::kFrameByte4, 414, 160, 56, 14),
    At(ids::kFrameByte5, 246, 180, 54, 14),
    At(ids::kFrameByte6, 302, 180, 54, 14),
    At(ids::kFrameByte7, 358, 180, 54, 14),
    At(ids::kFrameByte8, 414, 180, 56, 14),
    // Sensor registers.
    At(ids::kSensorGroup, 240, 207, 236, 52),
    At(ids::kSensorAddressLabel, 246, 221, 22, 9),
    At(ids::kSensorAddressEdit, 270, 219, 50, 14),
    At(ids::kSensorDataLabel, 326, 221, 22, 9),
    At(ids::kSensorDataEdit, 350, 219, 50, 14),
    At(ids::kSensorReadButton, 246, 238, 52, 14),
    At(ids::kSensorReadNextButton, 302, 238, 52, 14),
    At(ids::kSensorWriteButton, 358, 238, 52, 14),
    At(ids::kSensorWriteNextButton, 414, 238, 56, 14),
    // Macros (a frame of our own, below).
    At(ids::kMacroLabel, 246, 280, 22, 9),
    At(ids::kMacroSlotEdit, 270, 278, 36, 14),
    At(ids::kMacroToDeviceButton, 310, 278, 78, 14),
    At(ids::kMacroFromDeviceButton, 392, 278, 80, 14),

    // Right column: feature reports (a frame of our own, below).
    At(ids::kFeatureInIdList, 488, 19, 50, 100),
    At(ids::kFeatureInButton, 541, 19, 50, 14),
    At(ids::kFeatureOutIdList, 600, 19, 50, 100),
    At(ids::kFeatureOutButton, 653, 19, 50, 14),
    At(ids::kFeatureAnswerEdit, 488, 37, 276, 14),
    At(ids::kReportText, 488, 55, 276, 145),
};

// Frames of our own for the groups that template 102 gives no titled frame.
const ControlSpec kOwnFrames[] = {
    {kNoControlId, ControlKind::GroupBox, u"Other updates", 7, 174, 224, 50, kStyleNone, true},
    {kNoControlId, ControlKind::GroupBox, u"EEPROM", 7, 228, 224, 68, kStyleNone, true},
    {kNoControlId, ControlKind::GroupBox, u"Macros", 240, 264, 236, 36, kStyleNone, true},
    {kNoControlId, ControlKind::GroupBox, u"Feature reports", 482, 5, 288, 200, kStyleNone, true},
    {kNoControlId, ControlKind::GroupBox, u"Log", 482, 209, 288, 150, kStyleNone, true},
};

// Controls of our own: the running EEPROM run's state and the button that ends it, under the
// progress bar.
const ControlSpec kOwnControls[] = {
    {ids::kRunStateText, ControlKind::StaticText, u"", 13, 145, 156, 9, kStyleNone, true},
    {ids::kStopRunButton, ControlKind::PushButton, u"停止", 172, 143, 49, 13, kStyleNone, true},
    // The memory editor's byte, labelled beside the editor (in the memory group as it stands
    // after the left column moved down).
    {ids::kMemoryDataLabel, ControlKind::StaticText, u"資料:", 146, 347, 22, 9, kStyleNone, true},
    {ids::kMemoryDataEdit, ControlKind::EditBox, u"", 168, 345, 52, 14,
     platform::ui::kStyleBorder | platform::ui::kStyleAutoHScroll, true},
    // The log pane: what crossed the bus and every box, and "Save log…".
    {ids::kLogView, ControlKind::RichEdit, u"", 488, 221, 276, 116,
     platform::ui::kStyleBorder | platform::ui::kStyleVScroll | platform::ui::kStyleMultiLine |
         platform::ui::kStyleReadOnly,
     true},
    {ids::kSaveLogButton, ControlKind::PushButton, u"Save log…", 700, 341, 64, 14, kStyleNone,
     true},
    // The status line across the bottom: the controller, or that none is plugged in.
    {ids::kStatusLineText, ControlKind::StaticText, u"", 7, 372, 763, 9, kStyleNone, true},
};

// Which control without an id and with this text the control at `index` is: 0 for the first.
int OccurrenceOf(const DialogTemplate& base, std::size_t index) {
    int occurrence = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const ControlSpec& earlier = base.controls[i];
        if (earlier.id == kNoControlId && earlier.text == base.controls[index].text)
            ++occurrence;
    }
    return occurrence;
}

// The placement of the control at `index` of template 102, or nothing when the table lacks it.
const Placement* PlacementOf(const DialogTemplate& base, std::size_t index) {
    const ControlSpec& control = base.controls[index];
    const int occurrence = control.id == kNoControlId ? OccurrenceOf(base, index) : 0;
    for (const auto& placement : kLayout) {
        if (control.id != kNoControlId && placement.id == control.id)
            return &placement;
        if (control.id == kNoControlId && placement.id == kNoControlId &&
            placement.text == control.text && placement.occurrence == occurrence)
            return &placement;
    }
    return nullptr;
}

DialogTemplate BuildEngineeringTemplate() {
    const DialogTemplate& base = MainDialogTemplate();
    DialogTemplate layout = base;
    layout.caption = kEngineeringCaption;
    layout.escapeInTextBoxesCloses = false;
    layout.width = kWidth;
    layout.height = kHeight;
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        ControlSpec& control = layout.controls[i];
        control.visible = true;
        if (const Placement* placement = PlacementOf(base, i)) {
            control.x = placement->x;
            control.y = placement->y;
            control.width = placement->width;
            control.height = placement->height;
        }
    }
    layout.controls.insert(layout.controls.begin(), std::begin(kOwnFrames), std::end(kOwnFrames));
    for (ControlSpec& control : layout.controls) {
        if (control.x < kMiddleColumnX && control.y >= kBelowScheduleY)
            control.y += kScheduleGrowth;
    }
    layout.controls.insert(layout.controls.end(), std::begin(kOwnControls), std::end(kOwnControls));
    return layout;
}

}  // namespace

const DialogTemplate& EngineeringDialogTemplate() {
    static const DialogTemplate dialogTemplate = BuildEngineeringTemplate();
    return dialogTemplate;
}
