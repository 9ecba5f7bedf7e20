// Placeholder until the hidraw backend lands: a bus that lists nothing.
#include "platform/hidraw_bus.h"

namespace platform {
namespace {
class EmptyBus final : public HidBus {
public:
    std::optional<std::vector<std::u16string>> ListInterfaces(InterfaceClass) override {
        return std::vector<std::u16string>{};
    }
    std::unique_ptr<HidDevice> Open(const std::u16string&, OpenMode) override { return nullptr; }
};
}  // namespace

std::shared_ptr<HidBus> MakeHidrawBus() { return std::make_shared<EmptyBus>(); }

}  // namespace platform
