// Some interfaces of a device, as a device of their own on the bus: two slices of one controller
// attached apart put another controller's interfaces between them in the listing, as hidraw nodes
// of two controllers plugged in at once can interleave. Presence, epoch and transfers are the
// inner device's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/simbus.h"

namespace test_support {

class InterfaceSlice final : public platform::SimDevice {
  public:
    InterfaceSlice(std::shared_ptr<platform::SimDevice> inner, std::vector<std::size_t> indexes)
        : inner_(std::move(inner)), indexes_(std::move(indexes)) {}

    std::vector<platform::SimInterface> Interfaces() override {
        const auto all = inner_->Interfaces();
        std::vector<platform::SimInterface> slice;
        for (std::size_t index : indexes_) {
            if (index < all.size())
                slice.push_back(all[index]);
        }
        return slice;
    }
    bool Present() override { return inner_->Present(); }
    uint64_t Epoch() override { return inner_->Epoch(); }
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override {
        const auto inner = Inner(index);
        return inner && inner_->SetFeature(*inner, data, length);
    }
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override {
        const auto inner = Inner(index);
        return inner && inner_->GetFeature(*inner, data, length);
    }
    bool ReadInput(std::size_t index, uint8_t* data, std::size_t capacity,
                   std::size_t& got) override {
        const auto inner = Inner(index);
        return inner && inner_->ReadInput(*inner, data, capacity, got);
    }

  private:
    // The inner device's index of interface `index` of the slice; nothing outside the slice.
    std::optional<std::size_t> Inner(std::size_t index) const {
        if (index >= indexes_.size())
            return std::nullopt;
        return indexes_[index];
    }

    std::shared_ptr<platform::SimDevice> inner_;
    std::vector<std::size_t> indexes_;
};

}  // namespace test_support
