// A simulated device in front of another that changes only what it lists: presence, epoch and
// transfers are the inner device's. Tests derive from it to make the listing tell a story (access
// that udev grants late, a node that appears late).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/simbus.h"

namespace test_support {

class ForwardingDevice : public platform::SimDevice {
  public:
    explicit ForwardingDevice(std::shared_ptr<platform::SimDevice> inner)
        : inner_(std::move(inner)) {}

    std::vector<platform::SimInterface> Interfaces() override { return inner_->Interfaces(); }
    bool Present() override { return inner_->Present(); }
    uint64_t Epoch() override { return inner_->Epoch(); }
    bool SetFeature(std::size_t index, const uint8_t* data, std::size_t length) override {
        return inner_->SetFeature(index, data, length);
    }
    bool GetFeature(std::size_t index, uint8_t* data, std::size_t length) override {
        return inner_->GetFeature(index, data, length);
    }

  protected:
    platform::SimDevice& Inner() { return *inner_; }

  private:
    std::shared_ptr<platform::SimDevice> inner_;
};

}  // namespace test_support
