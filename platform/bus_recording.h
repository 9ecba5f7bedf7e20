// A recording of what crossed the HID bus in one run of a program: every listing, open, string
// and attribute query, feature and input report, close, and every arrival and removal that a
// watch handed over, each with its time since the start. One JSON object per line (docs/
// recording.md): a first line naming the format version, the program, its version and the
// kernel, then one line per operation, and a last line when the run ended normally.
//
// The recording bus (recording_bus.h) writes it; the replay bus (replay_bus.h) answers a program
// from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/hid_bus.h"

namespace platform {

// Raised when a field changes its meaning or goes away; a reader refuses other versions.
inline constexpr int kRecordingFormatVersion = 1;
// The value of the first line's "recording" field.
inline constexpr std::string_view kRecordingFormatName = "ostrel-hid-bus";

// What a reader takes at most, so that a damaged or hostile file cannot exhaust the memory.
inline constexpr std::size_t kMaxRecordingBytes = 64u << 20;
inline constexpr std::size_t kMaxReportBytes = 65536;  // of one feature or input report
// Of one text (a path, a string, the hexadecimal digits of a report).
inline constexpr std::size_t kMaxRecordedTextUnits = 2 * kMaxReportBytes;
inline constexpr std::size_t kMaxRecordedListEntries =
    4096;  // paths of a listing, events of a take
inline constexpr std::size_t kMaxRecordedArguments = 64;

enum class BusOp {
    List,          // HidBus::ListInterfaces
    Generation,    // HidBus::ListingGeneration
    Open,          // HidBus::Open / TryOpen
    Attributes,    // HidDevice::GetAttributes
    Product,       // HidDevice::GetProductString
    Manufacturer,  // HidDevice::GetManufacturerString
    Caps,          // HidDevice::GetCaps
    SetFeature,    // HidDevice::SetFeature
    GetFeature,    // HidDevice::GetFeature
    ReadInput,     // HidDevice::ReadInput / ReadInputWithin
    Close,         // the HidDevice destroyed
    Watch,         // HidBus::Watch
    Take,          // DeviceWatch::Take
    Unwatch,       // the DeviceWatch destroyed
};

// One operation: what the program asked (the fields of its kind) and what the bus answered.
struct BusOperation {
    BusOp op = BusOp::List;
    Millis time{0};        // since the start of the recording
    std::size_t line = 0;  // the line of the file it was read from (0: not read from a file)

    // Asked.
    InterfaceClass cls = InterfaceClass::Hid;  // List, Watch
    std::u16string path;                       // Open
    OpenMode mode = OpenMode::Query;           // Open
    int handle = 0;  // the device: its number in the order of the opens that gave one, from 1
    int watch = 0;   // the watch: its number in the order of the watches started, from 1
    std::vector<uint8_t> out;   // SetFeature: the report sent
    uint8_t reportId = 0;       // GetFeature: byte 0 of the buffer
    std::size_t length = 0;     // GetFeature: the length; ReadInput: the capacity
    std::size_t size = 0;       // Product, Manufacturer: the caller's buffer in bytes
    std::optional<int> waitMs;  // ReadInput: the wait of ReadInputWithin; none: ReadInput

    // Answered.
    bool ok = false;                                   // the result of a device operation
    OpenError openError = OpenError::None;             // Open (handle 0 when it failed)
    std::optional<std::vector<std::u16string>> paths;  // List; none: the listing failed
    std::optional<uint64_t> generation;                // Generation; none: the bus cannot tell
    HidAttributes attributes;
    HidCaps caps;
    std::u16string text;                    // Product, Manufacturer: the units copied
    std::vector<uint8_t> in;                // GetFeature, ReadInput: the bytes delivered
    std::vector<DeviceChangeEvent> events;  // Take
    bool ended = false;                     // Take: DeviceWatch::Ended afterwards
    bool started = false;                   // Watch: the bus gave a watch
};

struct RecordingHeader {
    int version = kRecordingFormatVersion;
    std::string program;         // "ostrel", "ostrel-flash", ...
    std::string programVersion;  // the program's version
    std::string kernel;          // sysname, release and machine of uname
    bool anonymous = false;      // the machine's paths are masked
    // The program's command line without the program name and the recording's own options.
    std::vector<std::string> arguments;
};

// The first line of a program's recording; the recording bus fills in the kernel.
RecordingHeader HeaderOf(std::string program, std::string programVersion,
                         std::vector<std::string> arguments = {}, bool anonymous = false);

struct Recording {
    RecordingHeader header;
    std::vector<BusOperation> operations;
    // The run ended normally and wrote its last line; a crash leaves it out.
    std::optional<Millis> end;
};

// The lines as the recording bus writes them, each with its newline. `number` counts the
// operations from 1.
std::string HeaderLine(const RecordingHeader& header);
std::string OperationLine(const BusOperation& operation, std::size_t number);
std::string EndLine(Millis time, std::size_t operations);

// Reads a whole recording; nothing, with "line N: what is wrong" in `error`, when a line is not
// one that the recording bus writes. Bounded by the limits above.
std::optional<Recording> ParseRecording(std::string_view text, std::string* error = nullptr);

// The operation's name as the file spells it ("set-feature").
std::string_view OpName(BusOp op);
// One line for a person: the kind and what the program asked ("set-feature on device 3: 2053
// bytes 0a 03 08 ..."), without the answer.
std::string DescribeRequest(const BusOperation& operation);
// Nothing when the program asked the same as the recorded operation; otherwise what differs
// ("the bytes differ from byte 2 on: 0x08 where the recording has 0x09").
std::optional<std::string> RequestDifference(const BusOperation& program,
                                             const BusOperation& recorded);

}  // namespace platform
