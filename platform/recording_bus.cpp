/*
 * Wraps another HidBus and writes each of its calls as a numbered line to a file: listings, opens,
 * generation queries and watches here, and every call on an opened device or watch through
 * RecordingDevice and RecordingWatch. All of them write through one RecordingSink held by
 * shared_ptr, so a device or watch that outlives the bus still writes, under the sink's mutex.
 * Start writes the header line before anything else; Finish writes the end line and closes the
 * file, after which every write is dropped. With an anonymous header, interface paths and --port
 * arguments are replaced by numbered masks, the same text always getting the same mask within one
 * recording. The first write error is kept and stops all later lines.
 */
#include "platform/recording_bus.h"

#include <sys/utsname.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {

// What the bus, its devices and its watches share: a device or a watch may outlive the bus.
struct RecordingSink {
    std::mutex mutex;
    std::unique_ptr<LineFile> file;
    std::shared_ptr<Clock> clock;
    Millis start{0};
    bool anonymous = false;
    PathMasker masker;
    // Counts only lines appended successfully; the next line is numbered written + 1 and the end
    // line carries the total.
    std::size_t written = 0;  // operations
    // handles and watches number the wrappers from 1, incremented under the mutex.
    int handles = 0;
    int watches = 0;
    bool finished = false;
    // The first failed append or close; once set, WriteLocked writes nothing more.
    std::optional<std::error_code> writeError;

    // Milliseconds since Start, by the injected clock.
    Millis Since() const { return clock->Now() - start; }

    // Writes the operation as the next line; the caller holds the mutex.
    void WriteLocked(BusOperation& op) {
        // After Finish or a failed append the operation is dropped without a trace beyond
        // writeError.
        if (finished || writeError)
            return;
        // Masking changes the caller's operation in place before it is formatted.
        if (anonymous)
            Mask(op);
        std::error_code error;
        // Example: after three appended lines the next is numbered 4; on failure written stays at
        // 3 and every later line is dropped.
        if (!file->Append(OperationLine(op, written + 1), &error)) {
            writeError = error;
            return;
        }
        ++written;
    }

    void Write(BusOperation& op) {
        std::lock_guard lock(mutex);
        WriteLocked(op);
    }

    void Mask(BusOperation& op) {
        // An empty path is left empty, so an operation without a path adds no entry to the mask
        // table.
        if (!op.path.empty())
            op.path = masker.MaskPath(op.path);
        if (op.paths) {
            for (auto& path : *op.paths) path = masker.MaskPath(path);
        }
        for (auto& event : op.events) event.path = masker.MaskPath(event.path);
    }

    // Runs once; after an earlier write error neither the end line nor a close is attempted, and a
    // failure of either is kept as writeError.
    void Finish() {
        std::lock_guard lock(mutex);
        if (finished)
            return;
        finished = true;
        if (writeError)
            return;
        std::error_code error;
        if (!file->Append(EndLine(Since(), written), &error) || !file->Close(&error))
            writeError = error;
    }
};

namespace {

// Prefixes of the numbered masks, for instance locations and for whole paths that cannot be split.
constexpr std::u16string_view kLocationMask = u"masked-";
constexpr std::u16string_view kPathMask = u"masked-path-";
constexpr char16_t kPathSeparator = u'#';
constexpr char16_t kFieldSeparator = u'&';
constexpr int kInstancePart = 2;  // the instance is the third part of a path

// Each call takes its time in Begin before calling the inner device, so a line carries the time
// the call started.
class RecordingDevice final : public HidDevice {
  public:
    RecordingDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<RecordingSink> sink,
                    int handle)
        : inner_(std::move(inner)), sink_(std::move(sink)), handle_(handle) {}

    // The inner device is closed before the Close line is written, with the time taken before
    // closing.
    ~RecordingDevice() override {
        BusOperation op = Begin(BusOp::Close);
        inner_.reset();
        sink_->Write(op);
    }

    bool GetAttributes(HidAttributes& out) override {
        BusOperation op = Begin(BusOp::Attributes);
        op.ok = inner_->GetAttributes(out);
        op.attributes = out;
        sink_->Write(op);
        return op.ok;
    }
    bool GetProductString(char16_t* buffer, std::size_t bufferBytes) override {
        return String(BusOp::Product, buffer, bufferBytes);
    }
    bool GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) override {
        return String(BusOp::Manufacturer, buffer, bufferBytes);
    }
    bool GetCaps(HidCaps& out) override {
        BusOperation op = Begin(BusOp::Caps);
        op.ok = inner_->GetCaps(out);
        op.caps = out;
        sink_->Write(op);
        return op.ok;
    }
    bool SetFeature(const uint8_t* data, std::size_t length) override {
        BusOperation op = Begin(BusOp::SetFeature);
        // The bytes sent are recorded whether or not the send succeeds; a null buffer records
        // none.
        if (data != nullptr)
            op.out.assign(data, data + length);
        op.ok = inner_->SetFeature(data, length);
        sink_->Write(op);
        return op.ok;
    }
    bool GetFeature(uint8_t* data, std::size_t length) override {
        BusOperation op = Begin(BusOp::GetFeature);
        // The report id is the first byte the caller placed in the buffer before the call; 0
        // without a buffer.
        op.reportId = data != nullptr && length > 0 ? data[0] : 0;
        op.length = length;
        op.ok = inner_->GetFeature(data, length);
        // Received bytes are recorded only on success, the whole requested length.
        if (op.ok && data != nullptr)
            op.in.assign(data, data + length);
        sink_->Write(op);
        return op.ok;
    }
    bool ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) override {
        BusOperation op = Begin(BusOp::ReadInput);
        op.length = capacity;
        op.ok = inner_->ReadInput(data, capacity, got);
        Delivered(op, data, got);
        sink_->Write(op);
        return op.ok;
    }
    bool ReadInputWithin(uint8_t* data, std::size_t capacity, std::size_t& got,
                         int waitMs) override {
        BusOperation op = Begin(BusOp::ReadInput);
        op.length = capacity;
        op.waitMs = waitMs;
        op.ok = inner_->ReadInputWithin(data, capacity, got, waitMs);
        Delivered(op, data, got);
        sink_->Write(op);
        return op.ok;
    }

  private:
    BusOperation Begin(BusOp kind) const {
        BusOperation op;
        op.op = kind;
        op.handle = handle_;
        op.time = sink_->Since();
        return op;
    }

    // The count is bounded by the capacity: capacity 64 and got 80 record 64 bytes.
    static void Delivered(BusOperation& op, const uint8_t* data, std::size_t got) {
        if (op.ok && data != nullptr)
            op.in.assign(data, data + std::min(got, op.length));
    }

    bool String(BusOp kind, char16_t* buffer, std::size_t bufferBytes) {
        BusOperation op = Begin(kind);
        op.size = bufferBytes;
        op.ok = kind == BusOp::Product ? inner_->GetProductString(buffer, bufferBytes)
                                       : inner_->GetManufacturerString(buffer, bufferBytes);
        if (op.ok && buffer != nullptr) {
            // bufferBytes counts bytes: a 64-byte buffer holds 32 char16_t units, the bound passed
            // to BoundedLength.
            const std::size_t units = bufferBytes / sizeof(char16_t);
            op.text.assign(buffer, BoundedLength(buffer, units));
        }
        sink_->Write(op);
        return op.ok;
    }

    std::unique_ptr<HidDevice> inner_;
    std::shared_ptr<RecordingSink> sink_;
    int handle_;
};

// Descriptor and Ended pass through unrecorded; only Take and destruction write lines.
class RecordingWatch final : public DeviceWatch {
  public:
    RecordingWatch(std::unique_ptr<DeviceWatch> inner, std::shared_ptr<RecordingSink> sink,
                   int watch)
        : inner_(std::move(inner)), sink_(std::move(sink)), watch_(watch) {}
    ~RecordingWatch() override {
        BusOperation op = Begin(BusOp::Unwatch);
        inner_.reset();
        sink_->Write(op);
    }

    int Descriptor() const override { return inner_->Descriptor(); }
    std::vector<DeviceChangeEvent> Take() override {
        BusOperation op = Begin(BusOp::Take);
        std::vector<DeviceChangeEvent> events = inner_->Take();
        op.events = events;
        // Read after Take, so the line shows whether the watch ended with these events.
        op.ended = inner_->Ended();
        sink_->Write(op);
        return events;
    }
    bool Ended() const override { return inner_->Ended(); }

  private:
    BusOperation Begin(BusOp kind) const {
        BusOperation op;
        op.op = kind;
        op.watch = watch_;
        op.time = sink_->Since();
        return op;
    }

    std::unique_ptr<DeviceWatch> inner_;
    std::shared_ptr<RecordingSink> sink_;
    int watch_;
};

// Masks both the "--port X" and "--port=X" forms with the location table that path instances use,
// so a port named in both gets the same mask.
void MaskArguments(std::vector<std::string>& arguments, PathMasker& masker) {
    constexpr std::string_view kPort = "--port";
    constexpr std::string_view kPortJoined = "--port=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string& argument = arguments[i];
        // A trailing "--port" without a value is left as it is.
        if (argument == kPort && i + 1 < arguments.size()) {
            arguments[i + 1] = masker.MaskLocation(arguments[i + 1]);
            // Skips the value so it is not examined as an option itself.
            ++i;
        } else if (argument.starts_with(kPortJoined)) {
            argument =
                std::string(kPortJoined) + masker.MaskLocation(argument.substr(kPortJoined.size()));
        }
    }
}

}  // namespace

// Gives nullptr, with error filled by LineFile, when the file cannot be created or the header line
// cannot be written.
std::shared_ptr<RecordingBus> RecordingBus::Start(std::shared_ptr<HidBus> inner,
                                                  std::shared_ptr<Clock> clock,
                                                  const std::u16string& file,
                                                  RecordingHeader header, std::error_code* error) {
    auto sink = std::make_shared<RecordingSink>();
    sink->file = LineFile::Create(file, error);
    if (!sink->file)
        return nullptr;
    sink->clock = std::move(clock);
    sink->start = sink->clock->Now();
    sink->anonymous = header.anonymous;
    // The version is always the format's own, whatever the caller passed.
    header.version = kRecordingFormatVersion;
    if (header.kernel.empty())
        header.kernel = KernelDescription();
    // Masked before the header is written, so argument locations take the first location numbers.
    if (header.anonymous)
        MaskArguments(header.arguments, sink->masker);
    if (!sink->file->Append(HeaderLine(header), error))
        return nullptr;
    return std::shared_ptr<RecordingBus>(new RecordingBus(std::move(inner), std::move(sink), file));
}

RecordingBus::RecordingBus(std::shared_ptr<HidBus> inner, std::shared_ptr<RecordingSink> sink,
                           std::u16string file)
    : inner_(std::move(inner)), sink_(std::move(sink)), file_(std::move(file)) {}

// Finishing here writes the end line; devices and watches still alive afterwards write nothing.
RecordingBus::~RecordingBus() {
    Finish();
}

void RecordingBus::Finish() {
    sink_->Finish();
}

std::optional<std::error_code> RecordingBus::WriteError() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->writeError;
}

std::optional<std::vector<std::u16string>> RecordingBus::ListInterfaces(InterfaceClass cls) {
    BusOperation op;
    op.op = BusOp::List;
    op.cls = cls;
    op.time = sink_->Since();
    auto paths = inner_->ListInterfaces(cls);
    op.paths = paths;
    sink_->Write(op);
    return paths;
}

std::unique_ptr<HidDevice> RecordingBus::Open(const std::u16string& path, OpenMode mode) {
    return TryOpen(path, mode).device;
}

OpenResult RecordingBus::TryOpen(const std::u16string& path, OpenMode mode) {
    BusOperation op;
    op.op = BusOp::Open;
    op.path = path;
    op.mode = mode;
    op.time = sink_->Since();
    OpenResult result = inner_->TryOpen(path, mode);
    // A device always counts as success in both the result and the line.
    if (result.device && result.error != OpenError::None)
        result.error = OpenError::None;
    op.openError = result.device ? OpenError::None : result.error;
    // Only the recorded line turns a missing device with no error into Failed; the returned result
    // keeps its error.
    if (!result.device && op.openError == OpenError::None)
        op.openError = OpenError::Failed;
    // Held across numbering, wrapping and writing, so handle numbers appear in the file in the
    // order they were given.
    std::lock_guard lock(sink_->mutex);
    if (result.device) {
        op.handle = ++sink_->handles;
        result.device =
            std::make_unique<RecordingDevice>(std::move(result.device), sink_, op.handle);
    }
    sink_->WriteLocked(op);
    return result;
}

std::optional<uint64_t> RecordingBus::ListingGeneration() {
    BusOperation op;
    op.op = BusOp::Generation;
    op.time = sink_->Since();
    op.generation = inner_->ListingGeneration();
    sink_->Write(op);
    return op.generation;
}

std::unique_ptr<DeviceWatch> RecordingBus::Watch(InterfaceClass cls) {
    BusOperation op;
    op.op = BusOp::Watch;
    op.cls = cls;
    op.time = sink_->Since();
    std::unique_ptr<DeviceWatch> watch = inner_->Watch(cls);
    std::lock_guard lock(sink_->mutex);
    op.started = watch != nullptr;
    if (watch) {
        op.watch = ++sink_->watches;
        watch = std::make_unique<RecordingWatch>(std::move(watch), sink_, op.watch);
    }
    sink_->WriteLocked(op);
    return watch;
}

std::optional<std::u16string> CurrentRecordingFile() {
    const std::shared_ptr<HidBus> bus = CurrentHidBus();
    // Found only when the installed bus is itself a RecordingBus.
    const auto* recording = dynamic_cast<const RecordingBus*>(bus.get());
    if (recording == nullptr)
        return std::nullopt;
    return recording->File();
}

std::string KernelDescription() {
    struct utsname name {};
    // "unknown" when uname fails; otherwise the system name, release and machine separated by
    // spaces.
    if (::uname(&name) != 0)
        return "unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

// Linear search: the first new text gets prefix plus 1, the next new one prefix plus 2, and a
// repeated text its earlier mask; paths_ and locations_ number separately.
std::u16string PathMasker::MaskOf(std::vector<std::pair<std::u16string, std::u16string>>& table,
                                  const std::u16string& text, std::u16string_view prefix) {
    for (const auto& [original, mask] : table) {
        if (original == text)
            return mask;
    }
    std::u16string mask = std::u16string(prefix) + FromAscii(std::to_string(table.size() + 1));
    table.emplace_back(text, mask);
    return mask;
}

// Example: "a#b#c&d&e#f" keeps "a#b#c&", masks "d" as "masked-1" and keeps "&e#f". Fewer than
// three '#', or fewer than two '&' inside the instance, mask the whole path as "masked-path-N".
std::u16string PathMasker::MaskPath(const std::u16string& path) {
    // The instance: between the second and the third '#'.
    std::size_t start = 0;
    for (int part = 0; part < kInstancePart; ++part) {
        start = path.find(kPathSeparator, start);
        if (start == std::u16string::npos)
            return MaskOf(paths_, path, kPathMask);
        ++start;
    }
    const std::size_t end = path.find(kPathSeparator, start);
    const std::size_t first = path.find(kFieldSeparator, start);
    // Searches backward from just before the third '#', so the last '&' found lies inside the
    // instance.
    const std::size_t last =
        path.rfind(kFieldSeparator, end == std::u16string::npos ? end : end - 1);
    if (end == std::u16string::npos || first == std::u16string::npos || first >= end ||
        last <= first)
        return MaskOf(paths_, path, kPathMask);
    const std::u16string location = path.substr(first + 1, last - first - 1);
    return path.substr(0, first + 1) + MaskOf(locations_, location, kLocationMask) +
           path.substr(last);
}

std::string PathMasker::MaskLocation(const std::string& location) {
    // Converted through UTF-16 so that arguments share the location table with path instances.
    return ToUtf8(MaskOf(locations_, FromUtf8(location), kLocationMask));
}

}  // namespace platform
