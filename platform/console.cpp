/*
 * Maps the two standard streams to their descriptors for terminal checks, width queries and
 * unbuffered writes. It also turns SIGINT and SIGTERM into a shared counter: CountInterrupt raises
 * it from signal context, and InterruptCount reads it from normal code.
 */
#include "platform/console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");

int DescriptorOf(StandardStream stream) {
    // Any value other than Out goes to standard error.
    return stream == StandardStream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

extern "C" void CountInterrupt(int) {
    g_interrupts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool IsTerminal(StandardStream stream) {
    return isatty(DescriptorOf(stream)) == 1;
}

int TerminalColumns(StandardStream stream) {
    winsize size{};
    if (ioctl(DescriptorOf(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void WriteStandard(StandardStream stream, std::string_view text) {
    const int fd = DescriptorOf(stream);
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        // Only an interruption before anything was written is retried.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes or any other error ends the write, and the rest of the text is dropped.
        if (written <= 0)
            return;
        // A partial write drops what was sent: 100 bytes with 60 written leaves 40 for the next
        // pass.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void CountInterrupts() {
    struct sigaction count {};
    count.sa_handler = CountInterrupt;
    sigemptyset(&count.sa_mask);
    // Slow calls that a counted signal interrupts are restarted instead of failing with EINTR.
    count.sa_flags = SA_RESTART;
    sigaction(SIGINT, &count, nullptr);
    sigaction(SIGTERM, &count, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGHUP, &ignore, nullptr);
}

int InterruptCount() {
    return g_interrupts.load(std::memory_order_relaxed);
}

}  // namespace platform
