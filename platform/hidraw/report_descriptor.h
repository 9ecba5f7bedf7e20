// The top-level collections of a HID report descriptor: what the hidraw backend needs to split one
// hidraw node into one interface per collection (usage page, usage, and the report ids that the
// collection's reports carry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::hidraw {

struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Report ids of the input, output and feature reports declared inside the collection, in
    // order of first appearance, without repeats. Empty when the descriptor uses no report ids.
    std::vector<uint8_t> reportIds;
};

// A descriptor holds at most this many top-level collections; a longer list is taken as garbage.
inline constexpr std::size_t kMaxTopLevelCollections = 255;

// Walks every item of the descriptor with its bounds checked. Any fault (an item running past the
// end, an End Collection without its Collection, a collection still open at the end, a Pop without
// Push, a report id of 0 or above 255, more than kMaxTopLevelCollections collections) gives no
// collections at all: a descriptor that cannot be trusted is not split.
std::vector<TopLevelCollection> ParseTopLevelCollections(std::span<const uint8_t> descriptor);

}  // namespace platform::hidraw
