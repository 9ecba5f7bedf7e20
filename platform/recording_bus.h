// A bus in front of another that writes every operation that crosses it into a recording file
// (bus_recording.h, docs/recording.md), with its time since the start on the program's clock:
// `--record FILE` of the programs. The program sees the inner bus unchanged; the recording holds
// nothing but what crossed the bus (no file contents, no environment).
//
// The file is chosen by the user and written by the rules of the program's other output files
// (a symbolic link is followed to its file, only a regular file that this process may write is
// replaced, never a folder or a device), one line at a time as each operation ends, so that a
// crash leaves every line written so far. A failed write does not disturb the run: the
// recording stops there and says so (WriteError).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/bus_recording.h"
#include "platform/clock.h"
#include "platform/hid_bus.h"

namespace platform {

struct RecordingSink;

class RecordingBus final : public HidBus {
  public:
    // Creates the file and writes its first line (the kernel is filled in here); nothing, with
    // the cause in `error`, when the file cannot be written. With header.anonymous the machine's
    // parts of every interface path (the USB location) are masked, the same location by the same
    // mask, and so are the --port values among the arguments.
    static std::shared_ptr<RecordingBus> Start(std::shared_ptr<HidBus> inner,
                                               std::shared_ptr<Clock> clock,
                                               const std::u16string& file, RecordingHeader header,
                                               std::error_code* error = nullptr);
    ~RecordingBus() override;
    RecordingBus(const RecordingBus&) = delete;
    RecordingBus& operator=(const RecordingBus&) = delete;

    const std::u16string& File() const { return file_; }
    // Writes the last line and flushes the file to disk; later operations are not recorded.
    // The destructor does it when nobody did.
    void Finish();
    // The first write that failed; the lines after it are missing.
    std::optional<std::error_code> WriteError() const;

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override;
    std::unique_ptr<HidDevice> Open(const std::u16string& path, OpenMode mode) override;
    OpenResult TryOpen(const std::u16string& path, OpenMode mode) override;
    std::optional<uint64_t> ListingGeneration() override;
    std::unique_ptr<DeviceWatch> Watch(InterfaceClass cls) override;

  private:
    RecordingBus(std::shared_ptr<HidBus> inner, std::shared_ptr<RecordingSink> sink,
                 std::u16string file);

    std::shared_ptr<HidBus> inner_;
    std::shared_ptr<RecordingSink> sink_;
    std::u16string file_;
};

// The recording file of the process's bus (CurrentHidBus) when the program records; nothing
// otherwise. The error boxes of a failed update name it.
std::optional<std::u16string> CurrentRecordingFile();

// "Linux 6.1.0-13-amd64 x86_64": the kernel's name, release and machine (never the host name).
std::string KernelDescription();

// The masks of --record-anonymous, for the recording bus and its tests.
class PathMasker {
  public:
    // The path with its location (the part of the instance between the port character and the
    // collection index) replaced by "masked-N"; a path of another form wholly by
    // "masked-path-N". The same text gives the same mask.
    std::u16string MaskPath(const std::u16string& path);
    // A location alone (a --port value), masked as in the paths.
    std::string MaskLocation(const std::string& location);

  private:
    std::u16string MaskOf(std::vector<std::pair<std::u16string, std::u16string>>& table,
                          const std::u16string& text, std::u16string_view prefix);
    std::vector<std::pair<std::u16string, std::u16string>> locations_;
    std::vector<std::pair<std::u16string, std::u16string>> paths_;
};

}  // namespace platform
