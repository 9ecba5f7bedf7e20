// Control ids of the main window (dialog template 102). Hidden controls carry the engineering
// functions; their handlers register under these ids.
#pragma once

namespace control_ids {

// Visible in the shipped window.
inline constexpr int kExit = 2;  // the framework's Cancel command
inline constexpr int kProgress = 1001;
inline constexpr int kDeviceList = 1003;
inline constexpr int kScheduleGroup = 1008;
inline constexpr int kFirmwareVersionButton = 1015;
inline constexpr int kFirmwareVersionEdit = 1017;
inline constexpr int kFirmwareVersionLabel = 1022;
inline constexpr int kVendorIdLabel = 1024;
inline constexpr int kProductIdLabel = 1026;
inline constexpr int kManufacturerLabel = 1028;
inline constexpr int kDeviceNameLabel = 1030;
inline constexpr int kVendorIdEdit = 1031;
inline constexpr int kProductIdEdit = 1032;
inline constexpr int kProductEdit = 1071;
inline constexpr int kManufacturerEdit = 1072;

// Device list and selection.
inline constexpr int kSupportedChipsButton = 3;
inline constexpr int kChipVersionText = 1029;
inline constexpr int kRescanButton = 1076;

// Firmware update and the other image updates.
inline constexpr int kStartUpdateButton = 1040;
inline constexpr int kDfuUpdateButton = 1044;
inline constexpr int kDebugUpdateButton = 1067;
inline constexpr int kRfTestUpdateButton = 1070;
inline constexpr int kSromUpdateButton = 1073;
inline constexpr int kRfSromUpdateButton = 1074;

// EEPROM burn, verify, read and erase.
inline constexpr int kBurnButton = 1002;
inline constexpr int kVerifyButton = 1004;
inline constexpr int kSaveEepromButton = 1010;
inline constexpr int kTovikSaveButton = 1039;
inline constexpr int kEraseButton = 1041;
inline constexpr int kEraseStartLabel = 1077;
inline constexpr int kEraseStartEdit = 1078;
inline constexpr int kEraseEndLabel = 1079;
inline constexpr int kEraseEndEdit = 1080;
inline constexpr int kQuickEraseButton = 1081;

// Memory editor and USB identity writing.
inline constexpr int kMemoryAddressEdit = 1013;
inline constexpr int kMemoryGroup = 1016;
inline constexpr int kMemoryReadNextButton = 1018;
inline constexpr int kMemoryWriteButton = 1019;
inline constexpr int kMemoryWriteNextButton = 1020;
inline constexpr int kMemoryAddressLabel = 1021;
inline constexpr int kWriteUsbButton = 1069;

// Image files and conversions.
inline constexpr int kBinConvertButton = 1007;
inline constexpr int kAsmConvertButton = 1009;
inline constexpr int k24C128WButton = 1012;
inline constexpr int kMergeFilesButton = 1014;
inline constexpr int kCConvertButton = 1025;
inline constexpr int kMergeProgramButton = 1027;
inline constexpr int kSplit2KButton = 1034;
inline constexpr int kDatConvertButton = 1036;
inline constexpr int kCompare16KButton = 1042;
inline constexpr int kEncryptFirmwareButton = 1049;
inline constexpr int kTxtConvertButton = 1050;
inline constexpr int kDatToTxtButton = 1051;
inline constexpr int kBinToCButton = 1066;
inline constexpr int kDatToETxtButton = 1068;
inline constexpr int kBinCompareButton = 1075;

// Device command console; the frame-byte boxes stand for bytes 1 to 8 of the command report.
inline constexpr int kCommandList = 1033;
inline constexpr int kMouseCommandButton = 1038;
inline constexpr int kCommandGroup = 1046;
inline constexpr int kFrameByte1 = 1045;
inline constexpr int kFrameByte2 = 1047;
inline constexpr int kFrameByte3 = 1048;
inline constexpr int kFrameByte4 = 1052;
inline constexpr int kFrameByte5 = 1053;
inline constexpr int kFrameByte6 = 1054;
inline constexpr int kFrameByte7 = 1055;
inline constexpr int kFrameByte8 = 1056;

// Sensor registers.
inline constexpr int kSensorGroup = 1057;
inline constexpr int kSensorAddressLabel = 1058;
inline constexpr int kSensorAddressEdit = 1059;
inline constexpr int kSensorReadButton = 1060;
inline constexpr int kSensorDataLabel = 1061;
inline constexpr int kSensorDataEdit = 1062;
inline constexpr int kSensorReadNextButton = 1063;
inline constexpr int kSensorWriteButton = 1064;
inline constexpr int kSensorWriteNextButton = 1065;

// Feature report console.
inline constexpr int kFeatureInIdList = 1006;
inline constexpr int kFeatureOutIdList = 1011;
inline constexpr int kReportText = 1023;
inline constexpr int kFeatureInButton = 1035;
inline constexpr int kFeatureOutButton = 1037;
inline constexpr int kFeatureAnswerEdit = 1043;

// Macro transfer.
inline constexpr int kMacroToDeviceButton = 1082;
inline constexpr int kMacroSlotEdit = 1083;
inline constexpr int kMacroLabel = 1084;
inline constexpr int kMacroFromDeviceButton = 1085;

// Controls of the engineering window only (the plain window's template has none of them).
// What the running EEPROM run has done, and what it has left.
inline constexpr int kRunStateText = 1090;
// Ends the running EEPROM run between two bytes.
inline constexpr int kStopRunButton = 1091;
// The status line: the controller shown (or none), its chip, firmware and port.
inline constexpr int kStatusLineText = 1092;
// The log pane: what crossed the bus and every box the window showed; and its "Save log…".
inline constexpr int kLogView = 1093;
inline constexpr int kSaveLogButton = 1094;
// The memory editor's byte, labelled beside the editor.
inline constexpr int kMemoryDataLabel = 1095;
inline constexpr int kMemoryDataEdit = 1096;

}  // namespace control_ids
