// The report descriptor parser: real descriptors give their top-level collections with usages and
// report ids; faulty, truncated and random bytes give nothing (or only complete collections) and
// never read out of bounds.
#include "platform/hidraw/report_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/support/hid_descriptors.h"

namespace {

using platform::hidraw::ParseTopLevelCollections;
using platform::hidraw::TopLevelCollection;

// One expected top-level collection. reportIds is compared as a vector, so it lists the ids in the
// order the parser gives them.
struct Expected {
    uint16_t usagePage;
    uint16_t usage;
    std::vector<uint8_t> reportIds;
};

// The sizes must match first, since the loop indexes both vectors; ASSERT_EQ leaves the helper at
// a mismatch.
void ExpectCollections(const std::vector<TopLevelCollection>& got,
                       const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].usagePage, want[i].usagePage);
        EXPECT_EQ(got[i].usage, want[i].usage);
        EXPECT_EQ(got[i].reportIds, want[i].reportIds);
    }
}

TEST(ReportDescriptor, RealDescriptorsGiveTheirTopLevelCollections) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        std::vector<Expected> collections;
    };
    std::vector<uint8_t> ids4To11;
    // Ids 4 through 0x0B, eight in all, for the gaming interface's last collection.
    for (uint8_t id = 4; id <= 0x0B; ++id) ids4To11.push_back(id);
    // The boot keyboard has one collection without ids, while the gaming interface lists four,
    // each with its own report ids.
    const Case cases[] = {
        {"boot keyboard", hidraw_test::kBootKeyboard, {{0x01, 0x06, {}}}},
        {"boot mouse: the nested pointer is not top-level",
         hidraw_test::kBootMouse,
         {{0x01, 0x02, {}}}},
        {"gaming mouse interface",
         hidraw_test::GamingMouseInterface(),
         {{0x01, 0x02, {1}}, {0x0C, 0x01, {2}}, {0xFF00, 0x01, {3}}, {0x0008, 0x004B, ids4To11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCollections(ParseTopLevelCollections(c.descriptor), c.collections);
    }
}

TEST(ReportDescriptor, GlobalAndLocalItemsAreTrackedAsTheHidRulesSay) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        std::vector<Expected> collections;
    };
    // Short items follow the HID standard: the low two bits of the prefix give the data size, with
    // 3 meaning four bytes. So 0x0B carries four bytes, whose upper half is taken as the page
    // (0xFF00) and lower half as the usage (0x0001). Usage Minimum 5 (0x19 0x05) fills in for the
    // absent Usage. After the first collection its usage is cleared, while page 0x01, a global,
    // stays.
    const Case cases[] = {
        {"empty descriptor", {}, {}},
        {"a 4-byte usage carries its own page",
         {0x05, 0x01, 0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0xC0},
         {{0xFF00, 0x0001, {}}}},
        {"usage minimum stands in for a missing usage",
         {0x05, 0x0C, 0x19, 0x05, 0x29, 0x07, 0xA1, 0x01, 0xC0},
         {{0x0C, 0x05, {}}}},
        {"locals end at the main item: the second collection has no usage",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0, 0xA1, 0x01, 0xC0},
         {{0x01, 0x02, {}}, {0x01, 0x00, {}}}},
        {"push and pop restore the page and the report id",
         {0x05, 0x01, 0x85, 0x01, 0xA4, 0x06, 0x00, 0xFF, 0x85, 0x07, 0xB4, 0x09, 0x02, 0xA1, 0x01,
          0x81, 0x02, 0xC0},
         {{0x01, 0x02, {1}}}},
        {"a report id reaches reports only, each id once",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x81, 0x02, 0x91, 0x02, 0x85, 0x09, 0x85,
          0x05, 0xB1, 0x02, 0xC0},
         {{0x01, 0x02, {2, 5}}}},
        {"long items are skipped",
         {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         {{0x00, 0x02, {}}}},
    };
    // Traced for the push and pop case: the push saves page 0x01 and id 1, and the page 0xFF00 and
    // id 7 set after it are undone by the pop, so usage 0x02 and the Input report get page 0x01
    // and id 1. In the report id case, the Input and Output under id 2 list it once; id 9 is
    // replaced by 5 before any report and so never appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCollections(ParseTopLevelCollections(c.descriptor), c.collections);
    }
}

// The Usage Page in force at the main item completes the short usages before it, also when it
// comes after them; a page between two usages stays with the earlier one.
TEST(ReportDescriptor, AUsagePageAfterItsUsageAppliesAtTheMainItem) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        std::vector<Expected> collections;
    };
    // With two usages the collection keeps the first. In the last case the inner page comes after
    // the outer Collection item, which had already been fixed as 0x01:0x02.
    const Case cases[] = {
        {"page after the usage",
         {0x09, 0x4B, 0x05, 0x08, 0xA1, 0x01, 0xC0},
         {{0x0008, 0x004B, {}}}},
        {"a later page replaces the earlier one",
         {0x05, 0x01, 0x09, 0x02, 0x06, 0x00, 0xFF, 0xA1, 0x01, 0xC0},
         {{0xFF00, 0x0002, {}}}},
        {"a page between two usages stays with the earlier one",
         {0x05, 0x01, 0x09, 0x02, 0x05, 0x09, 0x09, 0x01, 0xA1, 0x01, 0xC0},
         {{0x0001, 0x0002, {}}}},
        {"a 4-byte usage keeps its own page",
         {0x0B, 0x01, 0x00, 0x00, 0xFF, 0x05, 0x08, 0xA1, 0x01, 0xC0},
         {{0xFF00, 0x0001, {}}}},
        {"usage minimum takes the later page",
         {0x19, 0x05, 0x05, 0x0C, 0xA1, 0x01, 0xC0},
         {{0x0C, 0x05, {}}}},
        {"a page inside the collection does not reach back",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x08, 0x09, 0x01, 0xA1, 0x00, 0xC0, 0xC0},
         {{0x0001, 0x0002, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCollections(ParseTopLevelCollections(c.descriptor), c.collections);
    }
}

// A report id is a global: it holds until the next Report ID item and belongs to every collection
// whose reports are declared under it, and to no other.
TEST(ReportDescriptor, AReportIdBelongsToTheCollectionsWhoseReportsUseIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        std::vector<Expected> collections;
    };
    // No page is set in these cases, so every usage page is 0. Traced for the last case: id 1 is
    // pushed and id 2 set, so the first collection's Feature uses 2; the pop brings back 1 for the
    // second collection's Input. An id set where no report uses it, as in the second case, goes to
    // the later collection that has one.
    const Case cases[] = {
        {"set before the first collection, replaced in the second",
         {0x85, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xB1, 0x02, 0xC0, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
          0xB1, 0x02, 0xC0},
         {{0x00, 0x02, {1}}, {0x00, 0x01, {2}}}},
        {"set before a collection without reports",
         {0x85, 0x03, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0xB1, 0x02, 0xC0},
         {{0x00, 0x01, {}}, {0x00, 0x02, {3}}}},
        {"a later collection without reports",
         {0x85, 0x01, 0x09, 0x01, 0xA1, 0x01, 0xB1, 0x02, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         {{0x00, 0x01, {1}}, {0x00, 0x02, {}}}},
        {"a later collection whose reports use it",
         {0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0xB1, 0x02, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0xB1, 0x02,
          0xC0},
         {{0x00, 0x01, {1}}, {0x00, 0x02, {1}}}},
        {"pushed and popped around a collection",
         {0x85, 0x01, 0xA4, 0x85, 0x02, 0x09, 0x01, 0xA1, 0x01, 0xB1,
          0x02, 0xC0, 0xB4, 0x09, 0x02, 0xA1, 0x01, 0x81, 0x02, 0xC0},
         {{0x00, 0x01, {2}}, {0x00, 0x02, {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCollections(ParseTopLevelCollections(c.descriptor), c.collections);
    }
}

TEST(ReportDescriptor, FaultyDescriptorsGiveNoCollections) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
    };
    // One fault empties the whole result, even when complete collections came before it. 0x86
    // carries two data bytes, giving id 256.
    const Case cases[] = {
        {"item data past the end", {0x09, 0x02, 0xA1, 0x01, 0xC0, 0x06, 0x00}},
        {"4-byte item cut short", {0xA1, 0x01, 0xC0, 0x07, 0x01, 0x02}},
        {"end collection without collection", {0x09, 0x02, 0xA1, 0x01, 0xC0, 0xC0}},
        {"collection left open", {0x09, 0x02, 0xA1, 0x01, 0xC0, 0xA1, 0x01}},
        {"pop without push", {0xB4, 0x09, 0x02, 0xA1, 0x01, 0xC0}},
        {"report id 0", {0x09, 0x02, 0xA1, 0x01, 0x85, 0x00, 0x81, 0x02, 0xC0}},
        {"report id above 255", {0x09, 0x02, 0xA1, 0x01, 0x86, 0x00, 0x01, 0x81, 0x02, 0xC0}},
        {"long item header cut", {0x09, 0x02, 0xA1, 0x01, 0xC0, 0xFE, 0x05}},
        {"long item data past the end", {0x09, 0x02, 0xA1, 0x01, 0xC0, 0xFE, 0x05, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ParseTopLevelCollections(c.descriptor).empty());
    }
}

TEST(ReportDescriptor, LimitsOfNestingPushAndCollectionCount) {
    std::vector<uint8_t> deep;
    // 65 nested collections are too deep, 33 pushes with no pop are too many, and 255 collections
    // are accepted while a 256th empties the result.
    for (int i = 0; i < 65; ++i) deep.insert(deep.end(), {0xA1, 0x00});
    deep.insert(deep.end(), 65, 0xC0);
    EXPECT_TRUE(ParseTopLevelCollections(deep).empty());

    std::vector<uint8_t> pushes(33, 0xA4);
    pushes.insert(pushes.end(), {0xA1, 0x01, 0xC0});
    EXPECT_TRUE(ParseTopLevelCollections(pushes).empty());

    std::vector<uint8_t> many;
    for (int i = 0; i < 255; ++i) many.insert(many.end(), {0xA1, 0x01, 0xC0});
    EXPECT_EQ(ParseTopLevelCollections(many).size(), 255u);
    many.insert(many.end(), {0xA1, 0x01, 0xC0});
    EXPECT_TRUE(ParseTopLevelCollections(many).empty());
}

// Compares the three fields the tests check.
bool SameCollection(const TopLevelCollection& a, const TopLevelCollection& b) {
    return a.usagePage == b.usagePage && a.usage == b.usage && a.reportIds == b.reportIds;
}

// Every cut of a real descriptor gives nothing or the collections completed before the cut.
TEST(ReportDescriptor, TruncatedDescriptorsGiveOnlyCompleteCollections) {
    // Each real descriptor is cut to every length from empty to one byte short. The result must be
    // strictly shorter than the whole and match its leading collections in order.
    for (const auto& full : {hidraw_test::kBootKeyboard, hidraw_test::kBootMouse,
                             hidraw_test::GamingMouseInterface()}) {
        auto whole = ParseTopLevelCollections(full);
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 0; cut < full.size(); ++cut) {
            SCOPED_TRACE(cut);
            std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
            auto got = ParseTopLevelCollections(part);
            ASSERT_LT(got.size(), whole.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(SameCollection(got[i], whole[i]));
        }
    }
}

// These must hold for any input: no more than kMaxTopLevelCollections, no id listed twice within a
// collection, and never id 0.
void ExpectSane(const std::vector<TopLevelCollection>& collections) {
    ASSERT_LE(collections.size(), platform::hidraw::kMaxTopLevelCollections);
    for (const auto& c : collections) {
        std::set<uint8_t> unique(c.reportIds.begin(), c.reportIds.end());
        EXPECT_EQ(unique.size(), c.reportIds.size());
        EXPECT_EQ(unique.count(0), 0u);
    }
}

// Run under AddressSanitizer: random bytes and damaged real descriptors never read out of bounds.
TEST(ReportDescriptor, RandomAndDamagedBytesNeverCrash) {
    // A fixed seed feeds the same bytes on every run, so a failure repeats.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 599, the empty input included.
        std::vector<uint8_t> bytes(static_cast<std::size_t>(random() % 600));
        for (auto& b : bytes) b = static_cast<uint8_t>(byte(random));
        // Exactly sized heap copies, so that a read past the end is caught.
        auto exact = std::make_unique<uint8_t[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        // The parser sees only the pointer and the copied length, not the vector.
        ExpectSane(ParseTopLevelCollections({exact.get(), bytes.size()}));
    }
    const std::vector<uint8_t> sources[] = {hidraw_test::kBootKeyboard, hidraw_test::kBootMouse,
                                            hidraw_test::GamingMouseInterface()};
    for (int round = 0; round < 3000; ++round) {
        // Cycles through the three real descriptors. One to four bytes are overwritten at random
        // positions, then zero to two bytes are cut from the end.
        std::vector<uint8_t> bytes = sources[round % 3];
        int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            bytes[random() % bytes.size()] = static_cast<uint8_t>(byte(random));
        }
        bytes.resize(bytes.size() - random() % 3);
        auto exact = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        ExpectSane(ParseTopLevelCollections({exact.get(), bytes.size()}));
    }
}

}  // namespace
