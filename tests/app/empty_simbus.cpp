// Every test of the window starts on an empty SimBus: the window polls and finds nothing, and no
// test reaches a device of this machine. A test that plugs controllers in installs its own bus.
#include <gtest/gtest.h>

#include <memory>

#include "platform/hid_bus.h"
#include "platform/simbus.h"

namespace {

class EmptySimBusPerTest final : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        platform::InstallHidBus(std::make_shared<platform::SimBus>());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { platform::InstallHidBus(nullptr); }
};

[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptySimBusPerTest);
    return true;
}();

}  // namespace
