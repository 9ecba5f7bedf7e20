/*
 * Wraps an HidBus so that every device it opens notes each feature report it sets or gets into a
 * shared BusLog, and turns those notes into log lines. LoggingBus passes listing, generation and
 * watch calls straight through. It wraps each device that Open or TryOpen returns in a
 * LoggingDevice. That device forwards every call to the device it owns, and for SetFeature and
 * GetFeature only it adds a note once the transfer has returned. BusLog holds the notes under its
 * mutex until Take hands them over, and BusNoteText formats one note with its time counted from an
 * origin.
 */
#include "platform/bus_log.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/text.h"

namespace platform {
namespace {

constexpr int64_t kMillisPerSecond = 1000;

// Called after the transfer, so for a get the kept bytes are those the inner device wrote. A null
// buffer keeps nothing. Otherwise at most kKeptBytes are copied: a 2053-byte report keeps 12 bytes
// while `length` stays 2053.
BusNote NoteOf(BusDirection direction, bool ok, const uint8_t* data, std::size_t length) {
    BusNote note;
    note.time = CurrentClock().Now();
    note.direction = direction;
    note.ok = ok;
    note.length = length;
    note.kept = data == nullptr ? 0 : std::min(length, BusNote::kKeptBytes);
    if (note.kept > 0)
        std::copy_n(data, note.kept, note.bytes.begin());
    return note;
}

class LoggingDevice final : public HidDevice {
  public:
    LoggingDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<BusLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    bool GetAttributes(HidAttributes& out) override { return inner_->GetAttributes(out); }
    bool GetProductString(char16_t* buffer, std::size_t bufferBytes) override {
        return inner_->GetProductString(buffer, bufferBytes);
    }
    bool GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) override {
        return inner_->GetManufacturerString(buffer, bufferBytes);
    }
    bool GetCaps(HidCaps& out) override { return inner_->GetCaps(out); }
    bool SetFeature(const uint8_t* data, std::size_t length) override {
        const bool ok = inner_->SetFeature(data, length);
        // The note is added whether or not the transfer went through; `ok` records which.
        log_->Add(NoteOf(BusDirection::Set, ok, data, length));
        return ok;
    }
    bool GetFeature(uint8_t* data, std::size_t length) override {
        const bool ok = inner_->GetFeature(data, length);
        log_->Add(NoteOf(BusDirection::Get, ok, data, length));
        return ok;
    }
    // Input reads are forwarded without a note, so only feature reports reach the log.
    bool ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) override {
        return inner_->ReadInput(data, capacity, got);
    }
    bool ReadInputWithin(uint8_t* data, std::size_t capacity, std::size_t& got,
                         int waitMs) override {
        return inner_->ReadInputWithin(data, capacity, got, waitMs);
    }

  private:
    std::unique_ptr<HidDevice> inner_;
    std::shared_ptr<BusLog> log_;
};

class LoggingBus final : public HidBus {
  public:
    LoggingBus(std::shared_ptr<HidBus> inner, std::shared_ptr<BusLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass cls) override {
        return inner_->ListInterfaces(cls);
    }
    std::unique_ptr<HidDevice> Open(const std::u16string& path, OpenMode mode) override {
        return Wrap(inner_->Open(path, mode));
    }
    OpenResult TryOpen(const std::u16string& path, OpenMode mode) override {
        OpenResult result = inner_->TryOpen(path, mode);
        result.device = Wrap(std::move(result.device));
        return result;
    }
    std::optional<uint64_t> ListingGeneration() override { return inner_->ListingGeneration(); }
    std::unique_ptr<DeviceWatch> Watch(InterfaceClass cls) override { return inner_->Watch(cls); }

  private:
    // A null device from a failed open is returned unwrapped, so the caller still sees the
    // failure.
    std::unique_ptr<HidDevice> Wrap(std::unique_ptr<HidDevice> device) const {
        if (!device)
            return device;
        return std::make_unique<LoggingDevice>(std::move(device), log_);
    }

    std::shared_ptr<HidBus> inner_;
    std::shared_ptr<BusLog> log_;
};

}  // namespace

void BusLog::Add(const BusNote& note) {
    std::lock_guard lock(mutex_);
    // At the cap the oldest note is dropped from the front (the rest shift down) and counted for
    // the next Take.
    if (notes_.size() >= kMaxPending) {
        notes_.erase(notes_.begin());
        ++dropped_;
    }
    notes_.push_back(note);
    pending_.store(true, std::memory_order_release);
}

std::vector<BusNote> BusLog::Take(std::size_t* dropped) {
    std::lock_guard lock(mutex_);
    std::vector<BusNote> taken;
    // The swap leaves notes_ empty for later Adds and hands back the notes oldest first. Resetting
    // dropped_ means each Take reports only the drops since the previous Take.
    taken.swap(notes_);
    if (dropped != nullptr)
        *dropped = dropped_;
    dropped_ = 0;
    pending_.store(false, std::memory_order_release);
    return taken;
}

std::shared_ptr<HidBus> MakeLoggingBus(std::shared_ptr<HidBus> inner, std::shared_ptr<BusLog> log) {
    // Without both a bus and a log there is nothing to wrap, so `inner` itself is returned,
    // possibly null.
    if (!inner || !log)
        return inner;
    return std::make_shared<LoggingBus>(std::move(inner), std::move(log));
}

std::u16string LogTimeText(Millis time) {
    const int64_t millis = time.count();
    char text[32];
    // Seconds are padded to eight columns and milliseconds to three digits: 12345 ms gives six
    // blanks, "12.345", then two blanks.
    std::snprintf(text, sizeof text, "%8lld.%03lld  ",
                  static_cast<long long>(millis / kMillisPerSecond),
                  static_cast<long long>(millis % kMillisPerSecond));
    return FromAscii(text);
}

std::u16string BusNoteText(const BusNote& note, Millis origin) {
    std::u16string text = LogTimeText(note.time - origin);
    text += note.direction == BusDirection::Set ? u"set " : u"get ";
    // The loop stops at both `kept` and the array size, so it never reads past `bytes`.
    for (std::size_t i = 0; i < note.kept && i < note.bytes.size(); ++i) {
        text += u' ';
        text += HexDigits(note.bytes[i], 2);
    }
    // The total length is shown only when bytes were left out: length 2053 with 12 kept adds " …
    // (2053 bytes)".
    if (note.length > note.kept) {
        text += u" … (";
        text += DecimalText(static_cast<int64_t>(note.length));
        text += u" bytes)";
    }
    if (!note.ok)
        text += u"  failed";
    return text;
}

}  // namespace platform
