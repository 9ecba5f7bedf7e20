/*
 * Names and classifies transfer kinds and keeps a mutex-guarded, append-ordered list of transfer
 * records. Matches lets the three selector values stand for groups: Any picks every record, AnySet
 * uses IsSet, and AnyGet picks the three get kinds; every other selector matches only itself. Each
 * TransferLog query holds the lock for its whole scan and returns copies, so a reader on another
 * thread gets a snapshot that later appends do not change.
 */
#include "emulator/transfer_log.h"

#include "emulator/device_codes.h"

namespace emulator {

// AnySet is itself counted as a set, while InputRead is not.
bool IsSet(TransferKind kind) {
    return kind == TransferKind::CommandSet || kind == TransferKind::LargeSet ||
           kind == TransferKind::OtherSet || kind == TransferKind::AnySet;
}

const char* KindName(TransferKind kind) {
    switch (kind) {
        case TransferKind::CommandSet:
            return "command set";
        case TransferKind::CommandGet:
            return "command get";
        case TransferKind::LargeSet:
            return "large-report set";
        case TransferKind::LargeGet:
            return "large-report get";
        case TransferKind::OtherSet:
            return "other set";
        case TransferKind::OtherGet:
            return "other get";
        case TransferKind::InputRead:
            return "input read";
        case TransferKind::AnySet:
            return "any set";
        case TransferKind::AnyGet:
            return "any get";
        case TransferKind::Any:
            return "any transfer";
    }
    // Reached only for a value outside the enumerators.
    return "transfer";
}

bool Matches(TransferKind selector, TransferKind actual) {
    switch (selector) {
        case TransferKind::Any:
            return true;
        case TransferKind::AnySet:
            return IsSet(actual);
        case TransferKind::AnyGet:
            // InputRead is left out, so only Any picks input reads.
            return actual == TransferKind::CommandGet || actual == TransferKind::LargeGet ||
                   actual == TransferKind::OtherGet;
        default:
            return selector == actual;
    }
}

void TransferLog::Append(TransferRecord record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

void TransferLog::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

std::vector<TransferRecord> TransferLog::All() const {
    std::lock_guard lock(mutex_);
    return records_;
}

// Copies matching records under one lock, keeping their append order.
std::vector<TransferRecord> TransferLog::Of(TransferKind selector) const {
    std::lock_guard lock(mutex_);
    std::vector<TransferRecord> picked;
    for (const auto& record : records_) {
        if (Matches(selector, record.kind))
            picked.push_back(record);
    }
    return picked;
}

std::size_t TransferLog::Count(TransferKind selector) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& record : records_) count += Matches(selector, record.kind) ? 1 : 0;
    return count;
}

// With no sub given, any value at byte 2 matches. Records of three bytes or fewer are skipped so
// byte 2 can be read.
std::vector<TransferRecord> TransferLog::Commands(uint8_t code, std::optional<uint8_t> sub) const {
    constexpr std::size_t kSubByte = 2;
    std::lock_guard lock(mutex_);
    std::vector<TransferRecord> picked;
    for (const auto& record : records_) {
        if (record.kind != TransferKind::CommandSet)
            continue;
        if (record.bytes.size() <= kSubByte || record.bytes[kCommandCodeByte] != code)
            continue;
        if (sub && record.bytes[kSubByte] != *sub)
            continue;
        picked.push_back(record);
    }
    return picked;
}

std::vector<TransferRecord> TransferLog::LargeSets(uint8_t reportId) const {
    std::lock_guard lock(mutex_);
    std::vector<TransferRecord> picked;
    for (const auto& record : records_) {
        if (record.kind != TransferKind::LargeSet)
            continue;
        // Empty records are skipped before byte 0 is read.
        if (record.bytes.empty() || record.bytes[0] != reportId)
            continue;
        picked.push_back(record);
    }
    return picked;
}

}  // namespace emulator
