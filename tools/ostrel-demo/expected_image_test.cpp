// The demo's own expectation of the flash after the update, checked against the virtual
// controller's independent image check and against sums worked out by hand.
#include "tools/ostrel-demo/expected_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "emulator/flash_image.h"
#include "firmware/embedded_firmware.h"

namespace demo {
namespace {

TEST(ExpectedFlashImage, CarriedFirmwareGivesAnImageTheControllerRuns) {
    const auto firmware = firmware::EmbeddedFirmware();
    const std::vector<uint8_t> image = ExpectedFlashImage(firmware, kImageAreaBytes);
    ASSERT_EQ(image.size(), kImageAreaBytes);
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), image.begin()));
    const std::size_t checksumAt = kImageAreaBytes - kChecksumFromEnd;
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(firmware.size()),
                            image.begin() + static_cast<std::ptrdiff_t>(checksumAt),
                            [](uint8_t byte) { return byte == kImageFill; }));
    EXPECT_EQ(image.back(), kImageFill);
    EXPECT_EQ(image[checksumAt], emulator::ImageChecksum(image));
    EXPECT_TRUE(emulator::CheckImage(image).Runnable());
}

TEST(ExpectedFlashImage, ChecksumCountsTheLastByteOfEverySectorButTheFinalOne) {
    struct Case {
        const char* name;
        std::size_t firmwareBytes;
        uint8_t firmwareByte;
        uint8_t checksum;
    };
    // Sectors 0..10 end in 0x01 (firmware) or 0x3C (fill): 0 - (k * 0x01 + (11 - k) * 0x3C).
    const Case cases[] = {
        {"no firmware", 0, 0x01, 0x6C},                   // 11 x 0x3C = 0x294
        {"three sectors", 3 * kSectorBytes, 0x01, 0x1D},  // 3 + 8 x 0x3C = 0x1E3
        // Firmware up to the checksum byte: its own bytes end all eleven sectors; the checksum
        // byte is not overwritten and the last byte keeps the fill.
        {"whole area", kImageAreaBytes, 0x01, 0xF5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> firmware(c.firmwareBytes, c.firmwareByte);
        const std::vector<uint8_t> image = ExpectedFlashImage(firmware, kImageAreaBytes);
        ASSERT_EQ(image.size(), kImageAreaBytes);
        EXPECT_EQ(image[kImageAreaBytes - kChecksumFromEnd], c.checksum);
        EXPECT_EQ(image.back(), kImageFill);
    }
}

TEST(FirstDifference, FindsTheFirstDifferingOffsetOrALengthDifference) {
    const std::vector<uint8_t> base{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        std::vector<uint8_t> actual;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"equal", base, std::nullopt},         {"last byte", {1, 2, 3, 4, 5, 7}, 5},
        {"first byte", {0, 2, 3, 4, 5, 6}, 0}, {"shorter", {1, 2, 3}, 3},
        {"longer", {1, 2, 3, 4, 5, 6, 7}, 6},  {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstDifference(c.actual, base), c.expected);
    }
    EXPECT_EQ(FirstDifference(std::vector<uint8_t>{}, std::vector<uint8_t>{}), std::nullopt);
}

}  // namespace
}  // namespace demo
