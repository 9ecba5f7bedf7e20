// The feature report console of the engineering window: reads ("FeatureIn", 1035) and writes
// ("FeatureOut", 1037) raw feature reports of the selected controller by report id. Report 0x00
// is the 9-byte command report (the answer in box 1043, the frame-byte boxes sent); the other
// ids are long reports on the large-report interface, read into a dump in box 1023 and the file
// "Report.bin", or sent from the numbers typed into box 1023.
#pragma once

#include <cstdint>
#include <span>

#include "app_support/program_state.h"
#include "imagefiles/image_files.h"
#include "platform/ui/routing.h"

namespace console {

class CommandConsole;

class FeatureReports {
  public:
    // The slot bytes of reports 0x04 to 0x06 are the numbers that `numbers` holds.
    FeatureReports(MainWindowContext& context, imagefiles::ImageFiles& files,
                   const CommandConsole& numbers);

    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    // Refill the report-id lists 1006 and 1011 by the family of the selected chip and select
    // their first entry.
    void FillFeatureInIds();
    void FillFeatureOutIds();

    void OnFeatureIn();
    void OnFeatureOut();
    // List 1011 changed: the frame-byte boxes serve report 0x00, box 1023 the long reports, and
    // box 1045 becomes the slot box of report 0x0A.
    void OnFeatureOutIdChange();

    // FeatureOut of report 0x00: the eight frame-byte boxes as one command report.
    bool SendFrameBoxes();
    // FeatureOut of a long report (0x04, 0x05, 0x06, 0x07 or 0x0A) from the text of box 1023.
    // True when every report sent was taken by the device.
    bool SendLongReport(uint8_t reportId);
    // Shows the bytes of a report read as a dump in box 1023.
    void ShowReportDump(int reportId, std::span<const uint8_t> bytes);

  private:
    void ReadCommandAnswer();
    void ReadLongReport(uint8_t reportId);
    // The slot byte of a long report sent: the command console's script or configuration number,
    // or frame-byte box 1045.
    uint8_t SlotOf(uint8_t reportId) const;
    // Sends the report once and shows whether the device took it.
    bool SendOnce(std::span<const uint8_t> report);

    MainWindowContext& context_;
    imagefiles::ImageFiles& files_;
    const CommandConsole& numbers_;
};

// What "FeatureOut" would overwrite as the window stands (the entry of list 1011 and, for report
// 0x0A, the slot in box 1045), for the confirmations of the engineering mode: a script slot
// (report 0x04), a configuration slot (0x05, 0x06), one flash sector (0x0A with any slot but
// 255) or sectors 0 to 15 (0x0A with slot 255). The raw frame (entry 0) and report 0x07 are none
// of these.
bool ChosenFeatureOutWritesScriptSlot(const platform::ui::Dialog& dialog);
bool ChosenFeatureOutWritesConfigurationSlot(const platform::ui::Dialog& dialog);
bool ChosenFeatureOutWritesOneSector(const platform::ui::Dialog& dialog);
bool ChosenFeatureOutWritesEverySector(const platform::ui::Dialog& dialog);

}  // namespace console
