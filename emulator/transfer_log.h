// Every transfer that reached the virtual controller, in order, for tests to assert on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace emulator {

enum class Mode { Application, BootLoader };

// What a transfer was: its direction and the interface role it went to. The last three values
// are selectors for faults and filters, never the kind of a record.
enum class TransferKind {
    CommandSet,  // a set-feature on the command interface
    CommandGet,  // a get-feature on the command interface
    LargeSet,    // a set-feature on the large-report interface
    LargeGet,    // a get-feature on the large-report interface
    OtherSet,    // a set-feature on any other interface
    OtherGet,    // a get-feature on any other interface
    InputRead,   // an input report read
    AnySet,
    AnyGet,
    Any,
};

// The kind in words, for traces and test messages ("command set", "large-report get", ...).
const char* KindName(TransferKind kind);

// True when a record of kind `actual` is picked by `selector`.
bool Matches(TransferKind selector, TransferKind actual);
bool IsSet(TransferKind kind);

struct TransferRecord {
    TransferKind kind = TransferKind::CommandSet;
    std::size_t interfaceIndex = 0;
    std::u16string path;
    // A set: the bytes the host sent. A get or input read: the bytes the host got back (for a
    // failed transfer, the buffer as the host handed it in).
    std::vector<uint8_t> bytes;
    bool ok = false;
    platform::Millis time{0};  // on the device's clock, when the device finished the transfer
    Mode mode = Mode::Application;
    std::string note;  // why the device failed it or left it alone ("fault: fail", "hung", ...)
};

class TransferLog {
  public:
    void Append(TransferRecord record);
    void Clear();

    std::vector<TransferRecord> All() const;
    std::vector<TransferRecord> Of(TransferKind selector) const;
    std::size_t Count(TransferKind selector) const;
    // Command reports that were set with this command code (and control sub-command, when given).
    std::vector<TransferRecord> Commands(uint8_t code,
                                         std::optional<uint8_t> sub = std::nullopt) const;
    // Large reports that were set with this report id.
    std::vector<TransferRecord> LargeSets(uint8_t reportId) const;

  private:
    mutable std::mutex mutex_;
    std::vector<TransferRecord> records_;
};

}  // namespace emulator
