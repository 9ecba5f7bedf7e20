// One open hidraw interface. A query handle (OpenMode::Query) holds no file descriptor: it serves
// attributes, strings and the collection from what sysfs said, so that listing needs no access to
// the node. The other modes hold the node's descriptor for feature and input reports.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/hid_bus.h"
#include "platform/hidraw/sysfs_scan.h"

namespace platform::hidraw {

// Owns a file descriptor; closes it when destroyed.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();

  private:
    int fd_ = -1;
};

// A feature-report request on a node: ioctl(2) unless the bus was given another one.
using FeatureIoctl = std::function<int(int fd, unsigned long request, uint8_t* buffer)>;

class HidrawDevice final : public HidDevice {
  public:
    HidrawDevice(InterfaceRecord record, UniqueFd fd, FeatureIoctl featureIoctl = {});

    bool GetAttributes(HidAttributes& out) override;
    bool GetProductString(char16_t* buffer, std::size_t bufferBytes) override;
    bool GetManufacturerString(char16_t* buffer, std::size_t bufferBytes) override;
    bool GetCaps(HidCaps& out) override;
    bool SetFeature(const uint8_t* data, std::size_t length) override;
    // The kernel tells how many bytes the device answered (the report id byte included); the
    // bytes after them were not sent by the device and are cleared to 0, so nothing of what the
    // buffer held before passes as part of the answer.
    bool GetFeature(uint8_t* data, std::size_t length) override;
    // Waits at most kInputWait for an input report of this collection. Byte 0 is the report id
    // also for a node without report ids (then 0), as every report buffer holds it.
    bool ReadInput(uint8_t* data, std::size_t capacity, std::size_t& got) override;
    // The same with a wait of its own; a negative wait waits until a report comes.
    bool ReadInputWithin(uint8_t* data, std::size_t capacity, std::size_t& got,
                         int waitMs) override;

  private:
    // A report of this path carries one of the collection's report ids, or 0 on a node without
    // report ids; reports of the node's other collections belong to their own paths.
    bool OwnsReportId(uint8_t id) const;
    bool FeatureArgumentsValid(const uint8_t* data, std::size_t length) const;
    int FeatureRequest(unsigned long request, uint8_t* buffer) const;

    InterfaceRecord record_;
    UniqueFd fd_;
    FeatureIoctl featureIoctl_;
};

}  // namespace platform::hidraw
