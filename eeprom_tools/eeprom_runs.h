// The whole-EEPROM runs of the main window: "燒錄" burns a ".Dat" image, "驗證" compares the
// EEPROM with one and reports the differing addresses, "存檔" and "Tovik存檔" read 8192 or 4032
// bytes and save them as a ".Dat" image, "清除" erases an address range to 0xFF and "簡易清除"
// erases the addresses of the last burn again.
//
// Each run is started by its button, which handles the first record, and then handles one
// record per tick of its timer (4096 for the writing runs, 4097 for the verify, 4099 for the
// reads), so that the window stays responsive and the progress bar advances. Every run owns the
// list it works on: a file conversion, or the start of another run, never changes a running one,
// and the addresses of the last burn are kept apart for "簡易清除". The writing runs go through
// the protocol object's EEPROM cache, so a repeated burn sends nothing for the bytes it knows
// while the controller stayed on the bus, and they write a controller whose EEPROM signature did
// not match only after a question (eeprom_tools/signature_question.h).
//
// In the engineering window a line under the progress bar tells the address of the run, how many
// of its records are done and about how long the rest takes, and "停止" ends the run between two
// bytes, telling where it stopped: bytes written so far stay written, a read saves nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_support/program_state.h"
#include "eeprom_tools/run_messages.h"
#include "imagefiles/image_files.h"
#include "platform/clock.h"

namespace eeprom {

// One EEPROM byte of a run: its address (bit 15 may mark a write past the cache) and value.
struct RunRecord {
    int address = 0;
    int value = 0;
};

// An address where a verify found the EEPROM unlike the file: the value the file gives and the
// one read (nothing when the read failed).
struct Mismatch {
    int address = 0;
    int expected = 0;
    std::optional<int> read;
};

class EepromRuns {
  public:
    // Bytes that "存檔" and "Tovik存檔" read.
    static constexpr int kSaveBytes = 8192;
    static constexpr int kTovikSaveBytes = 4032;
    // Retries of a record that failed in a burn step, each after the retry message.
    static constexpr int kBurnRetries = 10;
    // Period of the read timer, whatever the chip.
    static constexpr platform::Millis kReadStepPeriod{30};
    // Period of the burn and verify timers before the first run sets it by the chip.
    static constexpr platform::Millis kDefaultStepInterval{30};

    // `files` is the image-file layer of the main window (".Dat" loads and saves).
    EepromRuns(MainWindowContext& context, imagefiles::ImageFiles& files);

    // Registers the six buttons and the timers 4096, 4097 and 4099.
    void Register(platform::ui::CommandTable& commands, platform::ui::TimerTable& timers);

    void OnBurn();
    void OnVerify();
    void OnSaveEeprom();
    void OnSaveTovikEeprom();
    void OnErase();
    void OnSimpleErase();

    void BurnStep();
    void VerifyStep();
    void ReadStep();
    // "停止": ends the running burn, erase, verify or read between two records.
    void OnStopRun();
    // No run: the line under the progress bar is empty and "停止" disabled (also as the window
    // opens).
    void ShowRunEnded();

    // Period of the burn and verify timers: 60 ms for the chips 0x2901 and 0x3301, 30 ms for
    // the others, set by every run start but the simple erase.
    platform::Millis StepInterval() const { return stepInterval_; }
    // The addresses that "簡易清除" erases: those of the last burn.
    std::span<const int> LastBurnAddresses() const { return lastBurnAddresses_; }

    // The report of a verify that found differences: a heading with their count and a line of
    // column titles, then one line per address ("0x" and at least three hexadecimal digits),
    // with the value of the file and the value read ("--" for a failed read).
    static std::u16string MismatchReport(std::span<const Mismatch> mismatches);
    // The line under the progress bar: the address of the record in hand, the records done of
    // all, and the seconds left at the pace so far (rounded up).
    static std::u16string RunStateText(int address, std::size_t done, std::size_t total,
                                       int secondsLeft);

  private:
    enum class WriteKind { Burn, Erase, SimpleErase };
    struct WriteTexts;
    static const WriteTexts& TextsOf(WriteKind kind);
    // When a run started its steps, to tell the time it has left.
    struct Pace {
        platform::Millis firstDoneAt{0};  // the first record was handled
        platform::Millis period{0};       // the run's timer period
    };
    // A run that writes one record per tick of timer 4096.
    struct WriteRun {
        WriteKind kind = WriteKind::Burn;
        std::vector<RunRecord> records;
        std::size_t next = 0;
    };
    // The verify: its records and the addresses that differed.
    struct VerifyRun {
        std::vector<RunRecord> records;
        std::size_t next = 0;
        std::vector<Mismatch> mismatches;
    };
    // A read of the EEPROM from address 0: the values come into the records.
    struct ReadRun {
        std::vector<RunRecord> records;
        std::size_t next = 0;
    };

    // The device-table entry of the run, from the device list's selection, and its path (empty
    // for no valid entry).
    std::u16string TakeRunDevice();
    // Selects the run's device (the outcome is judged by the runs that write) and sets the step
    // interval by its chip.
    void SelectRunDevice();
    void StartProgress(std::size_t count);
    void SetProgress(std::size_t position);
    // The line under the progress bar and "停止": `next` of the records handled; the run's pace
    // starts when `next` is 1.
    void ShowRunState(std::span<const RunRecord> records, std::size_t next,
                      platform::Millis period);
    // Shows the verify report; when the user asks, saves it as a text file.
    void ShowVerifyReport(std::span<const Mismatch> mismatches);
    // Loads a ".Dat" file into a list of the run's own; empty when nothing was loaded.
    std::vector<RunRecord> LoadRecords();

    // Burn, erase and simple erase: the first record in the handler, the rest on timer 4096.
    void StartWriteRun(WriteRun run);
    void StopWriteRun();
    void StopVerifyRun();
    void StopReadRun();
    bool WriteFirstRecord(const WriteRun& run);
    // The record write rule: below the chip's EEPROM size through the cache; a marked address
    // straight to the device (and forgotten by the cache); anything else is refused.
    bool WriteRecord(const RunRecord& record);
    void ContinueWriteRun();

    bool CompareRecord(const RunRecord& record);
    void ContinueVerifyRun();

    void StartReadRun(int bytes);
    bool ReadRecord(RunRecord& record);
    // The read run's end: its values become ConversionList, which is saved where the user says.
    void SaveReadRun();

    MainWindowContext& context_;
    imagefiles::ImageFiles& files_;
    platform::Millis stepInterval_ = kDefaultStepInterval;
    Pace pace_;
    WriteRun write_;
    VerifyRun verify_;
    ReadRun read_;
    std::vector<int> lastBurnAddresses_;
};

}  // namespace eeprom
