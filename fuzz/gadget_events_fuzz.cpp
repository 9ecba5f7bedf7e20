// The USB gadget bridge's reader of what the kernel hands it on ep0: FunctionFS events and their
// control requests, answered from a virtual controller. The input is the event bytes, followed by
// the data stages the requests that take data read (each takes its length from the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/clock.h"
#include "tools/ostrel-gadget/control_requests.h"

namespace {

constexpr std::size_t kMaxEvents = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::size_t eventBytes = std::min(size, kMaxEvents * gadget::kEventBytes);
    const auto events = gadget::ParseEvents(input.first(eventBytes));
    if (events.size() > eventBytes / gadget::kEventBytes)
        std::abort();
    std::span<const uint8_t> rest = input.subspan(eventBytes);

    emulator::Config config;
    config.clock = std::make_shared<platform::VirtualClock>();
    const auto layout = gadget::MakeGadgetLayout(config);
    if (!layout)
        std::abort();
    emulator::VirtualController controller(config);
    gadget::ControlRequests requests(*layout, controller.Device());
    requests.SetStallFault({0x0A, 2});
    for (const gadget::Event& event : events) {
        if (event.type != gadget::EventType::Setup)
            continue;
        const gadget::ControlAnswer answer = requests.OnSetup(event.setup);
        if (answer.kind == gadget::ControlAnswer::Kind::Reply &&
            answer.bytes.size() > event.setup.length)
            std::abort();  // never more than the host asked for
        if (answer.kind != gadget::ControlAnswer::Kind::TakeData)
            continue;
        const std::size_t take = std::min<std::size_t>(event.setup.length, rest.size());
        (void)requests.OnData(event.setup, rest.first(take));
        rest = rest.subspan(take);
    }
    return 0;
}
