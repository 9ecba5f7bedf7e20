// The Linux hidraw backend of HidBus.
#pragma once

#include <memory>

#include "platform/hid_bus.h"

namespace platform {

// The bus over /sys/class/hidraw and /dev/hidrawN.
std::shared_ptr<HidBus> MakeHidrawBus();

}  // namespace platform
