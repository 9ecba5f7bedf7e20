/*
 * Keeps the process-wide bus and the description root behind one mutex. CurrentHidBus makes the
 * bus from the default factory on first use and then keeps it. InstallHidBus replaces that bus, or
 * with nothing lets the factory run again. DescriptionRoot prefers a root that was set and
 * otherwise asks the default source.
 */
#include "platform/hid_bus.h"

#include <algorithm>
#include <mutex>

namespace platform {

bool CopyString(const std::optional<std::u16string>& text, char16_t* buffer,
                std::size_t bufferBytes) {
    if (!text || buffer == nullptr)
        return false;
    const std::size_t units = bufferBytes / sizeof(char16_t);
    // The buffer holds the floor of bytes over two units: 7 bytes hold 3, so a 5-unit string fills
    // all 3 and gets no terminator.
    const std::size_t n = std::min(units, text->size());
    std::copy_n(text->data(), n, buffer);
    if (n < units)
        buffer[n] = 0;
    return true;
}
namespace {

std::mutex g_busMutex;
bool g_busMade = false;
std::shared_ptr<HidBus> g_bus;
// Constant-initialised, so that a default chosen by a static initialiser is never lost.
HidBusFactory g_defaultFactory = nullptr;
std::optional<std::filesystem::path> g_descriptionRoot;
// Constant-initialised, as the bus factory.
DescriptionRootSource g_descriptionRootSource = nullptr;

}  // namespace

std::shared_ptr<HidBus> CurrentHidBus() {
    std::lock_guard lock(g_busMutex);
    // Without a factory g_busMade stays false, so a factory set later is still used.
    if (!g_busMade && g_defaultFactory) {
        g_bus = g_defaultFactory();
        g_busMade = true;
    }
    return g_bus;
}

void InstallHidBus(std::shared_ptr<HidBus> bus) {
    std::lock_guard lock(g_busMutex);
    g_bus = std::move(bus);
    // Installing nothing clears g_busMade, so the next CurrentHidBus builds from the default
    // factory again.
    g_busMade = g_bus != nullptr;
}

void SetDefaultHidBusFactory(HidBusFactory factory) {
    std::lock_guard lock(g_busMutex);
    g_defaultFactory = factory;
}

std::optional<std::filesystem::path> DescriptionRoot() {
    DescriptionRootSource source = nullptr;
    {
        std::lock_guard lock(g_busMutex);
        if (g_descriptionRoot)
            return g_descriptionRoot;
        source = g_descriptionRootSource;
    }
    // The source runs after the lock is released, so it may call these setters without deadlocking
    // on the mutex.
    return source == nullptr ? std::nullopt : source();
}

void SetDescriptionRoot(std::optional<std::filesystem::path> root) {
    std::lock_guard lock(g_busMutex);
    g_descriptionRoot = std::move(root);
}

void SetDefaultDescriptionRootSource(DescriptionRootSource source) {
    std::lock_guard lock(g_busMutex);
    g_descriptionRootSource = source;
}

}  // namespace platform
