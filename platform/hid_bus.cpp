#include "platform/hid_bus.h"

#include <mutex>

#include "platform/hidraw_bus.h"

namespace platform {
namespace {

std::mutex g_busMutex;
bool g_busMade = false;
std::shared_ptr<HidBus> g_bus;

}  // namespace

std::shared_ptr<HidBus> CurrentHidBus() {
    std::lock_guard lock(g_busMutex);
    if (!g_busMade) {
        g_bus = MakeHidrawBus();
        g_busMade = true;
    }
    return g_bus;
}

void InstallHidBus(std::shared_ptr<HidBus> bus) {
    std::lock_guard lock(g_busMutex);
    g_bus = std::move(bus);
    g_busMade = g_bus != nullptr;
}

}  // namespace platform
