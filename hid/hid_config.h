// The vendor and product ids that the HID library is configured with.
#pragma once

#include <array>
#include <cstdint>

namespace ostrel::hid {

// The maker's family of USB vendor ids (IsVelmorProduct).
inline constexpr std::array<uint16_t, 6> kVelmorVendorIds = {0x1A2B, 0x1A2C, 0x1A2D,
                                                             0x1A2E, 0x1A2F, 0x1A30};

// The partner product whose device descriptions ModifyDeviceRegistry writes.
inline constexpr uint16_t kPartnerVendorId = 0x1A2C;
inline constexpr uint16_t kPartnerProductId = 0xC031;
inline constexpr const char* kPartnerManufacturer = "Corvane";
inline constexpr const char* kPartnerDescription = "Corvane Gaming Mosue";

}  // namespace ostrel::hid
