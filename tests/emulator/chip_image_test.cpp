/*
 * Checks the emulator's per-chip tables and its flash-image helpers. The tables give each model
 * its EEPROM size, its signature bytes, its image area, and the get and set lengths of its large
 * reports; each table test loops over its cases with a trace of the chip. The image tests cover
 * the negated byte sum and the image checksum. A sample image is built for both areas, then one
 * word is spoiled, with the checksum refreshed or left stale, to show each flag of the image check
 * and the runnable verdict.
 */
#include <gtest/gtest.h>

#include "emulator/chip_family.h"
#include "emulator/flash_image.h"

namespace emulator {
namespace {

// One model and what the tables must give for it; an empty signature means the model has none to
// check.
struct ChipCase {
    uint16_t chipId;
    std::size_t eepromSize;
    std::size_t imageArea;
    std::vector<SignatureByte> signature;
};

// Model 0x2403 expects the 0x22 mark, and 0x2402 of the same family has no signature. The unknown
// 0x3302 still gets the size and area of its family.
TEST(ChipFamily, EepromSizeSignatureAndImageAreaPerChip) {
    const std::vector<ChipCase> cases = {
        {0x0100, 8192, 0x6000, {}},
        {0x2201, 4032, 0x8000, {{4030, 0x46}, {4031, 0x22}}},
        {0x2302, 4032, 0x8000, {{4030, 0x46}, {4031, 0x23}}},
        {0x2403, 4032, 0x8000, {{4030, 0x46}, {4031, 0x22}}},  // family 0x24 signs as 0x22
        {0x2402, 4032, 0x8000, {}},
        {0x2601, 8192, 0x8000, {}},
        {0x2700, 8192, 0x6000, {}},
        {0x2801, 4032, 0x8000, {{4030, 0x46}, {4031, 0x28}}},
        {0x2901, 8192, 0x6000, {{238, 0x6D}, {239, 0x29}}},
        {0x3300, 8192, 0x6000, {}},
        {0x3301, 8192, 0x6000, {{238, 0x6D}, {239, 0x29}}},
        {0x3302, 8192, 0x6000, {}},  // unknown id: the family gives the area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chipId);
        EXPECT_EQ(EepromSizeFor(c.chipId), c.eepromSize);
        EXPECT_EQ(ImageAreaFor(c.chipId), c.imageArea);
        const auto signature = SignatureFor(c.chipId);
        ASSERT_EQ(signature.size(), c.signature.size());
        for (std::size_t i = 0; i < signature.size(); ++i) {
            EXPECT_EQ(signature[i].address, c.signature[i].address);
            EXPECT_EQ(signature[i].value, c.signature[i].value);
        }
    }
}

// The get and set lengths of one large report id on one model.
struct LengthCase {
    uint16_t chipId;
    uint8_t reportId;
    std::size_t get;
    std::size_t set;
};

// The two lengths can differ for the same report, as with 0x2801 id 5 (81 and 132) or 0x2301 id 7
// (55 and 19).
TEST(ChipFamily, LargeReportLengthsPerFamily) {
    const std::vector<LengthCase> cases = {
        {0x3301, 0x04, 2053, 2053}, {0x3301, 0x0A, 2053, 2053}, {0x3301, 0x05, 132, 132},
        {0x3301, 0x06, 70, 70},     {0x3301, 0x07, 19, 19},     {0x3301, 0x08, 0, 0},
        {0x3301, 0x09, 43, 43},     {0x3301, 0x0B, 0, 0},       {0x2801, 0x05, 81, 132},
        {0x2901, 0x05, 68, 68},     {0x2901, 0x06, 52, 52},     {0x2901, 0x0B, 349, 349},
        {0x2201, 0x05, 154, 154},   {0x2201, 0x06, 70, 70},     {0x2301, 0x06, 19, 19},
        {0x2301, 0x07, 55, 19},     {0x2301, 0x08, 43, 43},     {0x2301, 0x09, 0, 0},
        {0x2501, 0x08, 57, 57},     {0x2601, 0x06, 52, 52},     {0x3301, 0x03, 0, 0},
        {0x2601, 0x08, 57, 57},     {0x2701, 0x08, 0, 0},       {0x3301, 0x0C, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.chipId << " id " << int(c.reportId));
        const ReportLengths lengths = LargeReportLengths(c.chipId, c.reportId);
        EXPECT_EQ(lengths.get, c.get);
        EXPECT_EQ(lengths.set, c.set);
    }
}

// 0x61 + 0x62 + 0x63 = 0x126, whose low byte 0x26 negated is 0x100 - 0x26 = 0xDA. An all-zero or
// empty input gives 0.
TEST(FlashImage, NegatedSumAndImageChecksum) {
    const std::vector<uint8_t> abc = {0x61, 0x62, 0x63};
    EXPECT_EQ(NegatedSum(abc), 0xDA);
    EXPECT_EQ(NegatedSum(std::vector<uint8_t>(2048, 0)), 0);
    EXPECT_EQ(NegatedSum({}), 0);

    // Eleven summed bytes of 0x3C: 11 * 0x3C = 0x294, so the checksum is 0x100 - 0x94.
    std::vector<uint8_t> area(0x6000, 0x00);
    // The area is twelve 2048-byte sectors, all zero except the last byte of each of the first
    // eleven, so the checksum depends on those bytes alone.
    for (std::size_t k = 0; k < 11; ++k) area[2048 * k + 2047] = 0x3C;
    area[0x5FFF] = 0x77;  // the final sector does not count
    EXPECT_EQ(ImageChecksum(area), 0x6C);
}

// Both areas must yield an image that passes every check, with the stack pointer at the top of
// SRAM and an odd (Thumb) reset vector.
TEST(FlashImage, SampleImageIsRunnableForBothAreas) {
    for (std::size_t area : {kSmallImageArea, kLargeImageArea}) {
        const auto image = MakeSampleImage(area);
        ASSERT_EQ(image.size(), area);
        const ImageCheck check = CheckImage(image);
        EXPECT_TRUE(check.Runnable()) << area;
        EXPECT_EQ(check.stackPointer, kSramStart + kSramBytes);
        EXPECT_EQ(check.resetVector & 1u, 1u);
    }
}

// Stores the word little-endian, lowest byte first, as the vector words are read.
void PutWord(std::vector<uint8_t>& image, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One spoiled image and the three flags expected of the check.
struct BrokenImage {
    const char* what;
    std::size_t offset;
    uint32_t word;  // written at offset; the checksum is fixed up afterwards unless noted
    bool fixChecksum;
    bool checksumOk, stackOk, resetOk;
};

// Stack pointers fail above SRAM, at its start, off 8-byte alignment or in flash. Reset vectors
// fail when even, past the image, inside the vector words or erased. The last case changes bytes
// around the end of the first sector and leaves the checksum stale.
TEST(FlashImage, CheckFindsEachFault) {
    const std::vector<BrokenImage> cases = {
        {"stack above SRAM", 0, 0x20004008, true, true, false, true},
        {"stack at SRAM start", 0, 0x20000000, true, true, false, true},
        {"stack not 8-byte aligned", 0, 0x20003FFC, true, true, false, true},
        {"stack in flash", 0, 0x00004000, true, true, false, true},
        {"stack below SRAM top is fine", 0, 0x20002000, true, true, true, true},
        {"reset without Thumb bit", 4, 0x000000C0, true, true, true, false},
        {"reset outside the image", 4, 0x00006001, true, true, true, false},
        {"reset into the vector words", 4, 0x00000005, true, true, true, false},
        {"reset erased", 4, 0xFFFFFFFF, true, true, true, false},
        {"sector end changed, checksum stale", 2047, 0x3C3C3C00, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = MakeSampleImage(kSmallImageArea);
        PutWord(image, c.offset, c.word);
        // The checksum byte sits second from the end, and recomputing it leaves the planted word
        // as the only fault.
        if (c.fixChecksum)
            image[kSmallImageArea - 2] = ImageChecksum(image);
        const ImageCheck check = CheckImage(image);
        EXPECT_EQ(check.checksumOk, c.checksumOk);
        EXPECT_EQ(check.stackPointerOk, c.stackOk);
        EXPECT_EQ(check.resetVectorOk, c.resetOk);
        EXPECT_EQ(check.Runnable(), c.checksumOk && c.stackOk && c.resetOk);
    }
}

// An erased image, a four-byte image and one of 3000 bytes, which is not a whole number of
// 2048-byte sectors, are all refused.
TEST(FlashImage, ErasedOrShortAreasAreNotRunnable) {
    EXPECT_FALSE(CheckImage(std::vector<uint8_t>(0x6000, 0xFF)).Runnable());
    EXPECT_FALSE(CheckImage(std::vector<uint8_t>(4, 0x00)).Runnable());
    EXPECT_FALSE(CheckImage(std::vector<uint8_t>(3000, 0x00)).Runnable());  // not whole sectors
}

}  // namespace
}  // namespace emulator
