/*
 * Gives each USB interface of the layout a thread that looks for input reports the controller has
 * queued for that interface's collections, reads each one, puts it into its wire form with
 * InputReportOnWire and writes it to the interface's endpoint file. The wake handler is installed
 * before any thread starts. The destructor raises stop_, then signals each thread until it sets
 * done, so that a write held by the host ends at once; only then does it join the thread and close
 * the endpoint.
 */
#include "tools/ostrel-gadget/input_pump.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gadget {
namespace {

// The endpoint's packet size: an input report is one packet.
constexpr std::size_t kMaxInputBytes = 64;
// How long a worker sleeps after a pass in which it sent nothing.
constexpr std::chrono::milliseconds kLookPeriod{5};
// The gap between wake signals while a worker has not yet set done.
constexpr std::chrono::milliseconds kWakePeriod{10};
// Wakes a thread out of a write that waits for the host: the handler does nothing, and without
// SA_RESTART the write ends with EINTR. A real-time signal, so that the signals a test sends the
// bridge (SIGUSR1, SIGUSR2) stay its own.
int WakeSignal() {
    return SIGRTMIN;
}

// The handler must exist, because the default action of a real-time signal ends the process.
void Ignore(int) {}

void InstallWakeHandler() {
    struct sigaction wake {};
    wake.sa_handler = Ignore;
    sigemptyset(&wake.sa_mask);
    sigaction(WakeSignal(), &wake, nullptr);
}

}  // namespace

InputPump::InputPump(const std::filesystem::path& ffsDir, const GadgetLayout& layout,
                     emulator::VirtualController& controller)
    : layout_(layout), controller_(controller) {
    InstallWakeHandler();
    // Interface i writes to ep(i+1), so the first interface uses ep1. An endpoint that cannot be
    // opened leaves its interface without a thread and out of workers_, so the destructor never
    // waits for it.
    for (std::size_t i = 0; i < layout_.interfaces.size(); ++i) {
        auto worker = std::make_unique<Worker>();
        const auto endpoint = ffsDir / ("ep" + std::to_string(i + 1));
        worker->fd = ::open(endpoint.c_str(), O_RDWR | O_CLOEXEC);
        if (worker->fd < 0) {
            std::fprintf(stderr, "ostrel-gadget: cannot open %s: %s\n", endpoint.c_str(),
                         std::strerror(errno));
            continue;
        }
        // The thread holds references to the heap Worker and to the interface inside layout_. The
        // unique_ptr keeps the Worker's address fixed as workers_ grows, and the layout must
        // outlive the pump.
        Worker& running = *worker;
        const UsbInterface& usb = layout_.interfaces[i];
        worker->thread = std::thread([this, &running, &usb] { Run(running, usb); });
        workers_.push_back(std::move(worker));
    }
}

InputPump::~InputPump() {
    stop_ = true;
    for (auto& worker : workers_) {
        while (!worker->done) {
            pthread_kill(worker->thread.native_handle(), WakeSignal());
            std::this_thread::sleep_for(kWakePeriod);
        }
        worker->thread.join();
        ::close(worker->fd);
    }
}

// stop_ is checked again before each collection, so a stop is noticed between two reports and not
// only once per pass.
void InputPump::Run(Worker& worker, const UsbInterface& usb) {
    while (!stop_) {
        bool sent = false;
        for (const CollectionReports& collection : usb.collections) {
            if (stop_ || controller_.QueuedInputReports(collection.index) == 0)
                continue;
            // One packet's worth of room; it is cut to the length the read returns.
            std::vector<uint8_t> report(kMaxInputBytes);
            std::size_t got = 0;
            if (!controller_.Device()->ReadInput(collection.index, report.data(), report.size(),
                                                 got))
                continue;
            report.resize(got);
            const auto wire = InputReportOnWire(usb, std::move(report));
            // A report that has no wire form for this interface is dropped.
            if (!wire)
                continue;
            // After stop_ is set, a failed write is the wake signal's EINTR, so it is not reported
            // as a lost report.
            if (::write(worker.fd, wire->data(), wire->size()) < 0 && !stop_)
                std::fprintf(stderr, "ostrel-gadget: input report of interface %u lost: %s\n",
                             usb.number, std::strerror(errno));
            else if (std::getenv("OSTREL_GADGET_TRACE") != nullptr)
                std::fprintf(stderr, "ostrel-gadget: input report of %zu bytes on interface %u\n",
                             wire->size(), usb.number);
            // Set even when the write failed, so the worker goes straight on to the next pass
            // without sleeping.
            sent = true;
        }
        if (!sent)
            std::this_thread::sleep_for(kLookPeriod);
    }
    // Set only after the loop, so once the destructor sees it no further write can start.
    worker.done = true;
}

}  // namespace gadget
