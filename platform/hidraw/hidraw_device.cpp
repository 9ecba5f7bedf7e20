/*
 * Serves one hidraw interface. Attributes, strings and capabilities are answered from the
 * InterfaceRecord captured when the handle was made. Feature and input reports go through the
 * node's descriptor held in a UniqueFd. Feature requests are checked first, then sent through
 * FeatureRequest, which uses the injected FeatureIoctl when one was given and ioctl otherwise,
 * retrying on EINTR. Input reads poll against a deadline and drop reports whose id belongs to
 * another collection of the same node.
 */
#include "platform/hidraw/hidraw_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform::hidraw {
namespace {

// The ioctl encodes the length in 14 bits.
constexpr std::size_t kMaxFeatureLength = (1u << 14) - 1;
// An input report that does not come within this time is not coming.
constexpr std::chrono::milliseconds kInputWait{5000};
constexpr int kPollForever = -1;
constexpr std::size_t kReportIdBytes = 1;
constexpr uint8_t kNoReportId = 0;

// Repeats the call while it fails with EINTR, so a signal during ioctl or poll does not look like
// a failure; any other result is returned with errno as the call left it.
template <typename Call>
int RetryOnInterrupt(Call call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Self-assignment is skipped because closing fd_ and then releasing it from itself would leave
    // the object holding a closed descriptor.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

int UniqueFd::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

HidrawDevice::HidrawDevice(InterfaceRecord record, UniqueFd fd, FeatureIoctl featureIoctl)
    : record_(std::move(record)), fd_(std::move(fd)), featureIoctl_(std::move(featureIoctl)) {}

bool HidrawDevice::GetAttributes(HidAttributes& out) {
    out = record_.attributes;
    return true;
}

bool HidrawDevice::GetProductString(char16_t* buffer, std::size_t bufferBytes) {
    return CopyString(record_.product, buffer, bufferBytes);
}

bool HidrawDevice::GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) {
    return CopyString(record_.manufacturer, buffer, bufferBytes);
}

bool HidrawDevice::GetCaps(HidCaps& out) {
    out = record_.caps;
    return true;
}

bool HidrawDevice::OwnsReportId(uint8_t id) const {
    // Without report ids every report counts as id 0; otherwise a linear search of the
    // collection's ids, e.g. ids {1, 2} own id 2 but not id 0.
    if (!record_.nodeUsesReportIds)
        return id == kNoReportId;
    return std::find(record_.reportIds.begin(), record_.reportIds.end(), id) !=
           record_.reportIds.end();
}

bool HidrawDevice::FeatureArgumentsValid(const uint8_t* data, std::size_t length) const {
    return fd_.Valid() && data != nullptr && length >= kReportIdBytes &&
           length <= kMaxFeatureLength && OwnsReportId(data[0]);
}

int HidrawDevice::FeatureRequest(unsigned long request, uint8_t* buffer) const {
    return RetryOnInterrupt([&] {
        return featureIoctl_ ? featureIoctl_(fd_.Get(), request, buffer)
                             : ::ioctl(fd_.Get(), request, buffer);
    });
}

bool HidrawDevice::SetFeature(const uint8_t* data, std::size_t length) {
    if (!FeatureArgumentsValid(data, length))
        return false;
    // The kernel only reads the buffer of a set request.
    auto* buffer = const_cast<uint8_t*>(data);
    // HIDIOCSFEATURE packs the length into the request number, which is why FeatureArgumentsValid
    // caps it at kMaxFeatureLength.
    return FeatureRequest(HIDIOCSFEATURE(length), buffer) >= 0;
}

bool HidrawDevice::GetFeature(uint8_t* data, std::size_t length) {
    if (!FeatureArgumentsValid(data, length))
        return false;
    // The count includes the report id byte (also on a node without report ids); 0 means that
    // nothing came back.
    const int got = FeatureRequest(HIDIOCGFEATURE(length), data);
    if (got <= 0)
        return false;
    // The min keeps a count larger than the buffer from overrunning it; e.g. length 65 and got 9
    // keep bytes 0 to 8 and zero bytes 9 to 64.
    const std::size_t answered = std::min(static_cast<std::size_t>(got), length);
    std::fill(data + answered, data + length, uint8_t{0});
    return true;
}

bool HidrawDevice::ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) {
    return ReadInputWithin(data, capacity, got, static_cast<int>(kInputWait.count()));
}

bool HidrawDevice::ReadInputWithin(uint8_t* data, std::size_t capacity, std::size_t& got,
                                   int waitMs) {
    got = 0;
    // hidraw delivers the report id byte only on a node with numbered reports.
    std::size_t skip = record_.nodeUsesReportIds ? 0 : kReportIdBytes;
    if (!fd_.Valid() || data == nullptr || capacity <= skip)
        return false;
    const bool forever = waitMs < 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int pollWait = kPollForever;
        if (!forever) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // A deadline already passed ends the wait; a remaining 0 ms still polls once without
            // blocking.
            if (left.count() < 0)
                return false;
            pollWait = static_cast<int>(left.count());
        }
        pollfd wait{fd_.Get(), POLLIN, 0};
        int ready = RetryOnInterrupt([&] { return ::poll(&wait, 1, pollWait); });
        // A timeout, a poll error, or readiness without POLLIN (only POLLHUP or POLLERR) ends the
        // read with nothing.
        if (ready <= 0 || (wait.revents & POLLIN) == 0)
            return false;
        ssize_t n = ::read(fd_.Get(), data + skip, capacity - skip);
        // Readiness can still meet an empty non-blocking read; the loop then polls again with
        // whatever time is left.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        // A report of a sibling collection is dropped and the wait continues toward the same
        // deadline rather than restarting it.
        if (skip == 0 && !OwnsReportId(data[0]))
            continue;  // another collection's report
        if (skip != 0)
            data[0] = kNoReportId;
        // got counts the inserted id byte, e.g. a 7-byte read on a node without report ids gives
        // got 8.
        got = static_cast<std::size_t>(n) + skip;
        return true;
    }
}

}  // namespace platform::hidraw
