// Dialog template 102: "FW Update V1.1", 245 x 178 dialog units, MS Shell Dlg 8 pt. Fifteen
// controls are visible; the 78 controls of the engineering functions are created hidden (their
// positions, a strip below the visible ones, are never seen).
#include "app/resources/dialog_102.h"

#include "app_support/control_ids.h"

namespace {

namespace ids = control_ids;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::kNoControlId;
using platform::ui::kStyleAutoHScroll;
using platform::ui::kStyleBorder;
using platform::ui::kStyleMultiLine;
using platform::ui::kStyleNone;
using platform::ui::kStyleRightAlign;
using platform::ui::kStyleVScroll;

// The last field of each control row. kHidden marks the engineering controls: they are created but
// never shown in the plain window, which TemplateFor builds from this template whenever
// mode.engineering is off.
constexpr bool kVisible = true;
// The hidden rows lie at y 182 and below, past the window's height of 178 units. They sit in four
// columns at x 7, 65, 123 and 181, each 58 units apart, and in rows 18 units apart.
constexpr bool kHidden = false;
// Edit boxes get a border and scroll sideways as text is typed past their width, so a long name
// can be typed into a 166-unit box.
constexpr uint32_t kEdit = kStyleBorder | kStyleAutoHScroll;
// Combo boxes get a vertical scroll bar, so a list longer than the box can still be reached.
constexpr uint32_t kCombo = kStyleVScroll;
// The report pane is a bordered, multi-line rich edit that scrolls vertically, to hold text of
// many lines.
constexpr uint32_t kRichEdit = kStyleMultiLine | kStyleVScroll | kStyleBorder;

}  // namespace

// Built once, on the first call, as a function-local static, whose initialization C++ makes
// thread-safe. Every caller gets the same object, and it lives to the end of the program, so the
// reference handed to the Dialog base stays valid for the window's whole life.
const DialogTemplate& MainDialogTemplate() {
    // The header gives the template id, the caption, the size in dialog units, and the font with
    // its point size. Each control row then gives its id, kind, text, position and size, style
    // bits and visibility. Rows with kNoControlId are labels and frames that carry no id, so
    // nothing can address them.
    static const DialogTemplate dialogTemplate{
        kMainDialogTemplateId,
        u"FW Update V1.1",
        245,
        178,
        u"MS Shell Dlg",
        8,
        true,
        {
            // clang-format off
        {ids::kDeviceList, ControlKind::ComboBox, u"", 17, 17, 209, 68, kCombo, kVisible},
        {ids::kVendorIdLabel, ControlKind::StaticText, u"VID: ??", 16, 41, 18, 9, kStyleNone, kVisible},
        {ids::kVendorIdEdit, ControlKind::EditBox, u"", 35, 39, 35, 14, kEdit, kVisible},
        {ids::kProductIdLabel, ControlKind::StaticText, u"PID: ??", 77, 40, 16, 9, kStyleNone, kVisible},
        {ids::kProductIdEdit, ControlKind::EditBox, u"", 96, 38, 35, 14, kEdit, kVisible},
        {ids::kDeviceNameLabel, ControlKind::StaticText, u"Device Name:", 15, 58, 47, 9, kStyleNone, kVisible},
        {ids::kProductEdit, ControlKind::EditBox, u"", 61, 56, 166, 14, kEdit, kVisible},
        {ids::kManufacturerLabel, ControlKind::StaticText, u"Manufacturer:", 14, 76, 46, 9, kStyleNone, kVisible},
        {ids::kManufacturerEdit, ControlKind::EditBox, u"", 61, 74, 166, 14, kEdit, kVisible},
        {ids::kFirmwareVersionButton, ControlKind::PushButton, u"FW Ver.", 19, 93, 39, 14, kStyleNone, kVisible},
        {ids::kFirmwareVersionLabel, ControlKind::StaticText, u"FW Version:", 62, 95, 40, 9, kStyleNone, kVisible},
        {ids::kFirmwareVersionEdit, ControlKind::EditBox, u"", 103, 93, 33, 14, kEdit, kVisible},
        {ids::kScheduleGroup, ControlKind::GroupBox, u"Update Schedule", 7, 116, 224, 29, kStyleNone, kVisible},
        {ids::kProgress, ControlKind::ProgressBar, u"", 13, 127, 208, 14, kStyleBorder, kVisible},
        {ids::kExit, ControlKind::PushButton, u"Exit", 178, 151, 50, 16, kStyleNone, kVisible},
        {ids::kSupportedChipsButton, ControlKind::PushButton, u"本版本支援IC列表", 7, 182, 55, 14, kStyleNone, kHidden},
        {ids::kRescanButton, ControlKind::PushButton, u"ReScan", 65, 182, 55, 14, kStyleNone, kHidden},
        {ids::kChipVersionText, ControlKind::StaticText, u"Version:", 123, 182, 55, 9, kStyleRightAlign, kHidden},
        {ids::kStartUpdateButton, ControlKind::PushButton, u"Start Update", 181, 182, 55, 14, kStyleNone, kHidden},
        {ids::kDfuUpdateButton, ControlKind::PushButton, u"更新DFU", 7, 200, 55, 14, kStyleNone, kHidden},
        {ids::kDebugUpdateButton, ControlKind::PushButton, u"更新韌體(DBG)", 65, 200, 55, 14, kStyleNone, kHidden},
        {ids::kSromUpdateButton, ControlKind::PushButton, u"更新SROM", 123, 200, 55, 14, kStyleNone, kHidden},
        {ids::kRfTestUpdateButton, ControlKind::PushButton, u"更新RF測試", 181, 200, 55, 14, kStyleNone, kHidden},
        {ids::kRfSromUpdateButton, ControlKind::PushButton, u"更新RF-SROM", 7, 218, 55, 14, kStyleNone, kHidden},
        {ids::kBurnButton, ControlKind::PushButton, u"燒錄", 65, 218, 55, 14, kStyleNone, kHidden},
        {ids::kVerifyButton, ControlKind::PushButton, u"驗證", 123, 218, 55, 14, kStyleNone, kHidden},
        {ids::kSaveEepromButton, ControlKind::PushButton, u"存檔", 181, 218, 55, 14, kStyleNone, kHidden},
        {ids::kTovikSaveButton, ControlKind::PushButton, u"Tovik存檔", 7, 236, 55, 14, kStyleNone, kHidden},
        {ids::kEraseButton, ControlKind::PushButton, u"清除", 65, 236, 55, 14, kStyleNone, kHidden},
        {ids::kQuickEraseButton, ControlKind::PushButton, u"簡易清除", 123, 236, 55, 14, kStyleNone, kHidden},
        {ids::kEraseStartLabel, ControlKind::StaticText, u" 起始位址:", 181, 236, 55, 9, kStyleNone, kHidden},
        {ids::kEraseEndLabel, ControlKind::StaticText, u"結束位址:", 7, 254, 55, 9, kStyleNone, kHidden},
        {ids::kEraseStartEdit, ControlKind::EditBox, u"", 65, 254, 55, 14, kEdit, kHidden},
        {ids::kEraseEndEdit, ControlKind::EditBox, u"", 123, 254, 55, 14, kEdit, kHidden},
        {ids::kMemoryGroup, ControlKind::GroupBox, u"記憶體管理", 181, 254, 55, 16, kStyleNone, kHidden},
        {ids::kMemoryAddressLabel, ControlKind::StaticText, u"位址:", 7, 272, 55, 9, kStyleNone, kHidden},
        {ids::kMemoryAddressEdit, ControlKind::EditBox, u"", 65, 272, 55, 14, kEdit, kHidden},
        {ids::kMemoryReadNextButton, ControlKind::PushButton, u"讀取下一個", 123, 272, 55, 14, kStyleNone, kHidden},
        {ids::kMemoryWriteButton, ControlKind::PushButton, u"寫入", 181, 272, 55, 14, kStyleNone, kHidden},
        {ids::kMemoryWriteNextButton, ControlKind::PushButton, u"寫入下一個", 7, 290, 55, 14, kStyleNone, kHidden},
        {ids::kWriteUsbButton, ControlKind::PushButton, u"寫入USB", 65, 290, 55, 14, kStyleNone, kHidden},
        {ids::kBinConvertButton, ControlKind::PushButton, u"BIN格式轉換", 123, 290, 55, 14, kStyleNone, kHidden},
        {ids::kAsmConvertButton, ControlKind::PushButton, u".ASM格式轉換", 181, 290, 55, 14, kStyleNone, kHidden},
        {ids::kCConvertButton, ControlKind::PushButton, u".C 格式轉換", 7, 308, 55, 14, kStyleNone, kHidden},
        {ids::k24C128WButton, ControlKind::PushButton, u"24C128W", 65, 308, 55, 14, kStyleNone, kHidden},
        {ids::kMergeFilesButton, ControlKind::PushButton, u"檔案合併", 123, 308, 55, 14, kStyleNone, kHidden},
        {ids::kCompare16KButton, ControlKind::PushButton, u"16K 檔案比對", 181, 308, 55, 14, kStyleNone, kHidden},
        {ids::kEncryptFirmwareButton, ControlKind::PushButton, u"軔體檔案加密", 7, 326, 55, 14, kStyleNone, kHidden},
        {ids::kTxtConvertButton, ControlKind::PushButton, u"TXT格式轉換", 65, 326, 55, 14, kStyleNone, kHidden},
        {ids::kDatToTxtButton, ControlKind::PushButton, u"DAT轉可視TXT", 123, 326, 55, 14, kStyleNone, kHidden},
        {ids::kMergeProgramButton, ControlKind::PushButton, u"程式合併", 181, 326, 55, 14, kStyleNone, kHidden},
        {ids::kBinToCButton, ControlKind::PushButton, u"BIN轉 C", 7, 344, 55, 14, kStyleNone, kHidden},
        {ids::kDatToETxtButton, ControlKind::PushButton, u"DAT轉可視eTXT", 65, 344, 55, 14, kStyleNone, kHidden},
        {ids::kSplit2KButton, ControlKind::PushButton, u"分割成2K檔案", 123, 344, 55, 14, kStyleNone, kHidden},
        {ids::kBinCompareButton, ControlKind::PushButton, u".BIN 檔案比對", 181, 344, 55, 14, kStyleNone, kHidden},
        {ids::kDatConvertButton, ControlKind::PushButton, u".DAT格式轉換", 7, 362, 55, 14, kStyleNone, kHidden},
        {kNoControlId, ControlKind::StaticText, u"轉成 DAT:", 65, 362, 55, 9, kStyleNone, kHidden},
        {kNoControlId, ControlKind::StaticText, u"轉成 BIN:", 123, 362, 55, 9, kStyleNone, kHidden},
        {kNoControlId, ControlKind::StaticText, u"特殊處理:", 181, 362, 55, 9, kStyleNone, kHidden},
        {kNoControlId, ControlKind::StaticText, u"SRAM轉檔:", 7, 380, 55, 9, kStyleNone, kHidden},
        {kNoControlId, ControlKind::GroupBox, u"轉檔", 65, 380, 55, 16, kStyleNone, kHidden},
        {ids::kCommandList, ControlKind::ComboBox, u"", 123, 380, 55, 60, kCombo, kHidden},
        {ids::kMouseCommandButton, ControlKind::PushButton, u"滑鼠命令", 181, 380, 55, 14, kStyleNone, kHidden},
        {ids::kCommandGroup, ControlKind::GroupBox, u"命令處理", 7, 398, 55, 16, kStyleNone, kHidden},
        {ids::kFrameByte1, ControlKind::EditBox, u"", 65, 398, 55, 14, kEdit, kHidden},
        {ids::kFrameByte2, ControlKind::EditBox, u"", 123, 398, 55, 14, kEdit, kHidden},
        {ids::kFrameByte3, ControlKind::EditBox, u"", 181, 398, 55, 14, kEdit, kHidden},
        {ids::kFrameByte4, ControlKind::EditBox, u"", 7, 416, 55, 14, kEdit, kHidden},
        {ids::kFrameByte5, ControlKind::EditBox, u"", 65, 416, 55, 14, kEdit, kHidden},
        {ids::kFrameByte6, ControlKind::EditBox, u"", 123, 416, 55, 14, kEdit, kHidden},
        {ids::kFrameByte7, ControlKind::EditBox, u"", 181, 416, 55, 14, kEdit, kHidden},
        {ids::kFrameByte8, ControlKind::EditBox, u"", 7, 434, 55, 14, kEdit, kHidden},
        {ids::kSensorGroup, ControlKind::GroupBox, u"感測器管理", 65, 434, 55, 16, kStyleNone, kHidden},
        {ids::kSensorAddressLabel, ControlKind::StaticText, u"位址:", 123, 434, 55, 9, kStyleNone, kHidden},
        {ids::kSensorDataLabel, ControlKind::StaticText, u"資料:", 181, 434, 55, 9, kStyleNone, kHidden},
        {ids::kSensorAddressEdit, ControlKind::EditBox, u"", 7, 452, 55, 14, kEdit, kHidden},
        {ids::kSensorDataEdit, ControlKind::EditBox, u"", 65, 452, 55, 14, kEdit, kHidden},
        {ids::kSensorReadButton, ControlKind::PushButton, u"讀取", 123, 452, 55, 14, kStyleNone, kHidden},
        {ids::kSensorReadNextButton, ControlKind::PushButton, u"讀取下一個", 181, 452, 55, 14, kStyleNone, kHidden},
        {ids::kSensorWriteButton, ControlKind::PushButton, u"寫入", 7, 470, 55, 14, kStyleNone, kHidden},
        {ids::kSensorWriteNextButton, ControlKind::PushButton, u"寫入下一個", 65, 470, 55, 14, kStyleNone, kHidden},
        {ids::kFeatureInButton, ControlKind::PushButton, u"FeatureIn", 123, 470, 55, 14, kStyleNone, kHidden},
        {ids::kFeatureOutButton, ControlKind::PushButton, u"FeatureOut", 181, 470, 55, 14, kStyleNone, kHidden},
        {ids::kFeatureInIdList, ControlKind::ComboBox, u"", 7, 488, 55, 60, kCombo, kHidden},
        {ids::kFeatureOutIdList, ControlKind::ComboBox, u"", 65, 488, 55, 60, kCombo, kHidden},
        {ids::kFeatureAnswerEdit, ControlKind::EditBox, u"", 123, 488, 55, 14, kEdit, kHidden},
        {ids::kReportText, ControlKind::RichEdit, u"", 181, 488, 55, 14, kRichEdit, kHidden},
        {ids::kMacroToDeviceButton, ControlKind::PushButton, u"寫入巨集檔至滑鼠", 7, 506, 55, 14, kStyleNone, kHidden},
        {ids::kMacroFromDeviceButton, ControlKind::PushButton, u"自滑鼠讀出巨集至檔案", 65, 506, 55, 14, kStyleNone, kHidden},
        {ids::kMacroLabel, ControlKind::StaticText, u"巨集:", 123, 506, 55, 9, kStyleNone, kHidden},
        {ids::kMacroSlotEdit, ControlKind::EditBox, u"", 181, 506, 55, 14, kEdit, kHidden},
        {kNoControlId, ControlKind::GroupBox, u"", 7, 524, 55, 16, kStyleNone, kHidden},
        {kNoControlId, ControlKind::GroupBox, u"", 65, 524, 55, 16, kStyleNone, kHidden},
            // clang-format on
        },
    };
    // Hands back a reference to the one static object, never a copy.
    return dialogTemplate;
}
