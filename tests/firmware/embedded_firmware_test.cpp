// The carried firmware image: the compiled-in bytes, its size, its vector table and the identity
// block that ends the shipped image.
#include "firmware/embedded_firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Vector table of the shipped Cortex-M0 image: 16 architecture slots, then 32 device interrupts.
constexpr std::size_t kSystemVectorCount = 16;
constexpr std::size_t kExternalIrqCount = 32;
constexpr std::size_t kVectorCount = kSystemVectorCount + kExternalIrqCount;
constexpr std::size_t kVectorTableBytes = kVectorCount * 4;
constexpr std::size_t kStackPointerSlot = 0;
constexpr std::size_t kResetSlot = 1;
// Slots the Cortex-M0 reserves; they hold 0.
constexpr std::array<std::size_t, 9> kReservedSlots = {4, 5, 6, 7, 8, 9, 10, 12, 13};
constexpr uint32_t kThumbBit = 1;
constexpr uint32_t kStackAlignment = 8;

// Identity block: the last 32 bytes of the shipped image.
constexpr std::size_t kIdentitySize = 32;
constexpr std::size_t kIdentityMagicOffset = 0;
constexpr std::size_t kIdentityChipIdsOffset = 12;
constexpr std::size_t kIdentityImageSizeOffset = 16;
constexpr std::size_t kIdentityCodeEndOffset = 20;
constexpr std::string_view kIdentityMagic = "OSTRELFW";
constexpr uint8_t kErasedFlash = 0xFF;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t ReadLe32(std::span<const uint8_t> bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) {
        ADD_FAILURE() << "word at " << offset << " lies outside " << bytes.size() << " bytes";
        return 0;
    }
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

uint16_t ReadLe16(std::span<const uint8_t> bytes, std::size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

bool IsReserved(std::size_t slot) {
    for (std::size_t reserved : kReservedSlots) {
        if (reserved == slot) {
            return true;
        }
    }
    return false;
}

// Tests that read the layout of the shipped image; an image given at configure time has its own.
class ShippedImage : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!firmware::IsDefaultEmbeddedFirmware()) {
            GTEST_SKIP() << "built with another image (OSTREL_FIRMWARE_IMAGE)";
        }
        image_ = firmware::EmbeddedFirmware();
        ASSERT_EQ(image_.size(), firmware::kDefaultEmbeddedFirmwareSize);
        identity_ = image_.subspan(image_.size() - kIdentitySize);
    }

    // Address the code and initialised data end at, from the identity block.
    uint32_t CodeEnd() const { return ReadLe32(identity_, kIdentityCodeEndOffset); }

    std::span<const uint8_t> image_;
    std::span<const uint8_t> identity_;
};

TEST(EmbeddedFirmware, CompiledBytesEqualTheImageFile) {
    std::vector<uint8_t> file = ReadFile(OSTREL_FIRMWARE_IMAGE_FILE);
    ASSERT_FALSE(file.empty()) << "cannot read " << OSTREL_FIRMWARE_IMAGE_FILE;
    std::span<const uint8_t> compiled = firmware::EmbeddedFirmware();
    ASSERT_EQ(compiled.size(), file.size());
    EXPECT_TRUE(std::equal(compiled.begin(), compiled.end(), file.begin()));
}

TEST(EmbeddedFirmware, SizeFitsBeforeTheChecksumBytes) {
    std::size_t size = firmware::EmbeddedFirmware().size();
    EXPECT_GE(size, 1u);
    EXPECT_LE(size, firmware::kMaxEmbeddedFirmwareSize);
    if (firmware::IsDefaultEmbeddedFirmware()) {
        EXPECT_EQ(size, 23940u);
    }
}

TEST_F(ShippedImage, StackPointerIsAlignedInsideSram) {
    uint32_t sp = ReadLe32(image_, kStackPointerSlot * 4);
    EXPECT_GT(sp, firmware::kSramBase);
    // The stack grows down from here, so the top of SRAM itself is a valid start.
    EXPECT_LE(sp, firmware::kSramBase + firmware::kSramSize);
    EXPECT_EQ(sp % kStackAlignment, 0u) << std::hex << sp;
}

TEST_F(ShippedImage, EveryHandlerIsThumbCodeInsideTheImage) {
    ASSERT_GT(CodeEnd(), kVectorTableBytes);
    for (std::size_t slot = kResetSlot; slot < kVectorCount; ++slot) {
        SCOPED_TRACE("vector slot " + std::to_string(slot));
        uint32_t vector = ReadLe32(image_, slot * 4);
        if (IsReserved(slot)) {
            EXPECT_EQ(vector, 0u);
            continue;
        }
        EXPECT_EQ(vector & kThumbBit, kThumbBit) << std::hex << vector;
        uint32_t address = vector & ~kThumbBit;
        // Handlers lie in the code after the vector table, not in the fill or the identity.
        EXPECT_GE(address, firmware::kImageFlashBase + kVectorTableBytes) << std::hex << vector;
        EXPECT_LT(address, CodeEnd()) << std::hex << vector;
    }
}

TEST_F(ShippedImage, ResetVectorPointsIntoTheImage) {
    uint32_t reset = ReadLe32(image_, kResetSlot * 4);
    EXPECT_EQ(reset & kThumbBit, kThumbBit);
    EXPECT_LT(reset & ~kThumbBit, image_.size());
}

TEST_F(ShippedImage, EndsWithItsIdentityBlock) {
    std::string magic(identity_.begin() + kIdentityMagicOffset,
                      identity_.begin() + kIdentityMagicOffset + kIdentityMagic.size());
    EXPECT_EQ(magic, kIdentityMagic);
    EXPECT_EQ(ReadLe16(identity_, kIdentityChipIdsOffset), 0x3300);
    EXPECT_EQ(ReadLe16(identity_, kIdentityChipIdsOffset + 2), 0x3301);
    EXPECT_EQ(ReadLe32(identity_, kIdentityImageSizeOffset), image_.size());
}

TEST_F(ShippedImage, FillBetweenCodeAndIdentityIsErasedFlash) {
    std::size_t fill_start = CodeEnd();
    std::size_t fill_end = image_.size() - kIdentitySize;
    ASSERT_LT(fill_start, fill_end);
    for (std::size_t offset = fill_start; offset < fill_end; ++offset) {
        ASSERT_EQ(image_[offset], kErasedFlash) << "at offset " << offset;
    }
}

}  // namespace
