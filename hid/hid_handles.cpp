// The process's table of open interfaces behind CHidClient's device handles.
//
// A handle names a place in the table and the generation of the open that filled it: the place's
// number plus one in the low 32 bits, the generation above them. Each open of a place counts its
// generation up, so a handle that was closed names nothing, also after its place was filled again,
// and a value that was never given names nothing either. No handle is 0 or kInvalidHandle.
#include <cstdint>
#include <mutex>
#include <vector>

#include "hid/hid_client_internal.h"

namespace ostrel::hid {
namespace {

static_assert(sizeof(CHidClient::DeviceHandle) >= sizeof(uint64_t),
              "a handle holds a place and a generation of 32 bits each");

constexpr unsigned kPlaceBits = 32;
constexpr uint64_t kPlaceMask = (uint64_t{1} << kPlaceBits) - 1;
// The generation stays below the sign bit; after the highest it starts again at 1.
constexpr uint64_t kMaxGeneration = (uint64_t{1} << 31) - 1;
// Open handles at most: each holds an open device node.
constexpr std::size_t kMaxOpenHandles = 65536;

class HandleTable {
  public:
    CHidClient::DeviceHandle Add(std::shared_ptr<platform::HidDevice> device) {
        std::lock_guard lock(mutex_);
        std::size_t place = FreePlace();
        if (place == places_.size()) {
            if (places_.size() >= kMaxOpenHandles)
                return CHidClient::kInvalidHandle;
            places_.emplace_back();
        }
        CHidClient::OpenInterface& open = places_[place];
        open.generation = open.generation >= kMaxGeneration ? 1 : open.generation + 1;
        open.device = std::move(device);
        return static_cast<CHidClient::DeviceHandle>((open.generation << kPlaceBits) | (place + 1));
    }

    std::shared_ptr<platform::HidDevice> Find(CHidClient::DeviceHandle handle) {
        std::lock_guard lock(mutex_);
        CHidClient::OpenInterface* open = PlaceOf(handle);
        return open == nullptr ? nullptr : open->device;
    }

    // The device of the handle taken out of the table; null when the handle is not open.
    std::shared_ptr<platform::HidDevice> Remove(CHidClient::DeviceHandle handle) {
        std::lock_guard lock(mutex_);
        CHidClient::OpenInterface* open = PlaceOf(handle);
        if (open == nullptr)
            return nullptr;
        return std::move(open->device);
    }

  private:
    std::size_t FreePlace() const {
        for (std::size_t place = 0; place < places_.size(); ++place) {
            if (!places_[place].device)
                return place;
        }
        return places_.size();
    }

    // The place that an open handle names; null for any other value.
    CHidClient::OpenInterface* PlaceOf(CHidClient::DeviceHandle handle) {
        if (handle <= 0)
            return nullptr;
        const auto bits = static_cast<uint64_t>(handle);
        const uint64_t placeNumber = bits & kPlaceMask;
        const uint64_t generation = bits >> kPlaceBits;
        if (placeNumber == 0 || placeNumber > places_.size())
            return nullptr;
        CHidClient::OpenInterface& open = places_[placeNumber - 1];
        if (!open.device || open.generation != generation)
            return nullptr;
        return &open;
    }

    std::mutex mutex_;
    std::vector<CHidClient::OpenInterface> places_;
};

HandleTable& Table() {
    // Made once and never destroyed: a read that still runs on another thread when the program
    // ends keeps using the device it found.
    static HandleTable* const table = new HandleTable;
    return *table;
}

}  // namespace

CHidClient::DeviceHandle AddHandle(std::unique_ptr<platform::HidDevice> device) {
    if (!device)
        return CHidClient::kInvalidHandle;
    try {
        return Table().Add(std::shared_ptr<platform::HidDevice>(std::move(device)));
    } catch (...) {
        // No memory for the table: no handle.
        return CHidClient::kInvalidHandle;
    }
}

std::shared_ptr<platform::HidDevice> DeviceOfHandle(CHidClient::DeviceHandle handle) {
    try {
        return Table().Find(handle);
    } catch (...) {
        return nullptr;
    }
}

bool CloseHandle(CHidClient::DeviceHandle handle) {
    try {
        // The node is closed here, outside the table's lock, unless a read still uses it.
        return Table().Remove(handle) != nullptr;
    } catch (...) {
        return false;
    }
}

}  // namespace ostrel::hid
