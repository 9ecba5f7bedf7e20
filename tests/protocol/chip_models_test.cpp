// The chip models: Reset, SetChipModel, the image areas, the EEPROM signatures and every rule
// keyed on a chip id.
#include "protocol/chip_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "protocol_fixture.h"

namespace protocol_test {
namespace {

// Names the cases of a table by their chip id ("Chip3301").
struct ChipCaseNameFn {
    // The operator is generic over gtest's param-info type, so one functor names any suite whose
    // parameter has a chip field. %04X prints four upper-case hex digits, so 0x2201 becomes
    // Chip2201.
    template <class Info>
    std::string operator()(const Info& info) const {
        // A uint16_t never needs more than four hex digits, so "Chip" plus the digits and the NUL
        // always fit in 16 bytes.
        char name[16];
        std::snprintf(name, sizeof name, "Chip%04X", info.param.chip);
        return std::string(name);
    }
};
// An inline constexpr object, so it can be passed straight to INSTANTIATE_TEST_SUITE_P as the name
// generator.
inline constexpr ChipCaseNameFn ChipCaseName{};

using namespace protocol;

// ---- SetChipModel and Reset ----

struct ModelCase {
    uint16_t chip;
    // Whether SetChipModel should accept the id. For a rejected id the model selected before must
    // survive unchanged.
    bool known;
    int eepromSize;  // when known
};

class SetChipModelTest : public ProtocolFixture, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SetChipModelTest, SelectsKnownModelsAndLeavesTheRest) {
    const ModelCase& c = GetParam();
    // Start from model 0x2600, whose EEPROM is 8192 bytes, so a rejected id can be told apart from
    // the 4032-byte default model.
    ASSERT_TRUE(tovik->SetChipModel(0x2600));  // a model to keep or replace
    // Pacing is cleared first, so the test can see that only a successful selection turns it back
    // on.
    TovikFields::Pacing(*tovik) = false;

    EXPECT_EQ(tovik->SetChipModel(c.chip), c.known);

    if (c.known) {
        EXPECT_EQ(TovikFields::ChipId(*tovik), c.chip);
        EXPECT_EQ(TovikFields::EepromSize(*tovik), c.eepromSize);
        EXPECT_TRUE(TovikFields::Pacing(*tovik));
    } else {
        // A rejected id leaves the chip id, the EEPROM size and pacing exactly as they were.
        EXPECT_EQ(TovikFields::ChipId(*tovik), 0x2600u);
        EXPECT_EQ(TovikFields::EepromSize(*tovik), 8192);
        EXPECT_FALSE(TovikFields::Pacing(*tovik));
    }
}

// The rejected ids sit next to known ones (0x2400, 0x2900, 0x2203, 0x3302). This shows the lookup
// matches exact ids, not whole families.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetChipModelTest,
    ::testing::Values(
        ModelCase{0x0100, true, 8192}, ModelCase{0x0200, true, 8192}, ModelCase{0x2200, true, 4032},
        ModelCase{0x2201, true, 4032}, ModelCase{0x2202, true, 4032}, ModelCase{0x2300, true, 4032},
        ModelCase{0x2301, true, 4032}, ModelCase{0x2302, true, 4032}, ModelCase{0x2401, true, 4032},
        ModelCase{0x2402, true, 4032}, ModelCase{0x2403, true, 4032}, ModelCase{0x2600, true, 8192},
        ModelCase{0x2601, true, 8192}, ModelCase{0x2700, true, 8192}, ModelCase{0x2800, true, 4032},
        ModelCase{0x2801, true, 4032}, ModelCase{0x2901, true, 8192}, ModelCase{0x3300, true, 8192},
        ModelCase{0x3301, true, 8192}, ModelCase{0xFFFF, false, 0}, ModelCase{0x0000, false, 0},
        ModelCase{0x2400, false, 0}, ModelCase{0x2900, false, 0}, ModelCase{0x3302, false, 0},
        ModelCase{0x2203, false, 0}),
    ChipCaseName);

// The table holds exactly the 19 ids marked known above, in ascending chipId order.
TEST_F(ProtocolFixture, KnownModelsAreExactlyTheTable) {
    EXPECT_EQ(KnownChipModels().size(), 19u);
    EXPECT_TRUE(
        std::is_sorted(KnownChipModels().begin(), KnownChipModels().end(),
                       [](const ChipModel& a, const ChipModel& b) { return a.chipId < b.chipId; }));
}

// Every field Reset should restore is dirtied first: the path, last error, model and pacing. Both
// ends of the EEPROM cache are dirtied too; 8191 is the last slot of an 8192-byte model.
TEST_F(ProtocolFixture, ResetReturnsToTheDefaultsAndMakesTheObjectCurrent) {
    AttachController();
    ASSERT_TRUE(tovik->SetDevicePath(kCommandPath));
    ASSERT_TRUE(tovik->SetChipModel(0x3301));
    TovikFields::LastError(*tovik) = protocol::kErrorSetFeatureFailed;
    TovikFields::Pacing(*tovik) = false;
    TovikFields::EepromCache(*tovik)[0] = {1, 1, 0x12};
    TovikFields::EepromCache(*tovik)[8191] = {1, 0, 0xFF};

    tovik->Reset();

    EXPECT_TRUE(tovik->DevicePathText().empty());
    EXPECT_EQ(TovikFields::LastError(*tovik), protocol::kErrorNone);
    EXPECT_EQ(TovikFields::ChipId(*tovik), 0x2201u);
    EXPECT_EQ(TovikFields::EepromSize(*tovik), 4032);
    EXPECT_TRUE(TovikFields::Pacing(*tovik));
    EXPECT_TRUE(std::all_of(TovikFields::EepromCache(*tovik).begin(),
                            TovikFields::EepromCache(*tovik).end(), [](const EepromCacheEntry& e) {
                                return e.Known == 0 && e.ForceWrite == 0 && e.Value == 0;
                            }));
    // Reset, not construction, is what registers the object as CurrentDevice.
    EXPECT_EQ(CurrentDevice(), tovik.get());
}

// Reset reselects the default model. A rejected id afterwards therefore leaves 0x2201 with 4032
// bytes.
TEST_F(ProtocolFixture, AnUnknownIdAfterResetKeepsTheDefaultModel) {
    tovik->Reset();
    EXPECT_FALSE(tovik->SetChipModel(0xFFFF));
    EXPECT_EQ(TovikFields::ChipId(*tovik), 0x2201u);
    EXPECT_EQ(TovikFields::EepromSize(*tovik), 4032);
}

// CurrentDevice follows the object reset last. Destroying the current object clears it to null
// instead of leaving a dangling pointer.
TEST_F(ProtocolFixture, DestroyingTheCurrentDeviceEmptiesCurrentDevice) {
    auto other = std::make_unique<CIcTovik>();
    tovik->Reset();
    other->Reset();
    EXPECT_EQ(CurrentDevice(), other.get());
    tovik.reset();  // not current: changes nothing
    EXPECT_EQ(CurrentDevice(), other.get());
    other.reset();
    EXPECT_EQ(CurrentDevice(), nullptr);
}

// ---- Image areas and signatures ----

struct AreaCase {
    uint16_t chip;
    // Expected image area in bytes for the id.
    int area;
};

class ImageAreaTest : public ::testing::TestWithParam<AreaCase> {};

// The sector count is the area divided by 2048: 0x6000 gives 12 sectors and 0x8000 gives 16.
TEST_P(ImageAreaTest, FollowsTheFamily) {
    EXPECT_EQ(ImageAreaSize(GetParam().chip), GetParam().area);
    EXPECT_EQ(ImageSectorCount(GetParam().chip), GetParam().area / 2048);
}

// The area is chosen by family, not by exact model. The 0x01, 0x02, 0x27, 0x29 and 0x33 families
// get 0x6000 whether the id is known or not. The other ids listed get 0x8000, including 0x0300 and
// 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageAreaTest,
    ::testing::Values(AreaCase{0x0100, 0x6000}, AreaCase{0x0200, 0x6000}, AreaCase{0x2700, 0x6000},
                      AreaCase{0x2901, 0x6000},
                      AreaCase{0x2955, 0x6000},  // unknown id of a small family
                      AreaCase{0x3300, 0x6000}, AreaCase{0x3301, 0x6000}, AreaCase{0x33FF, 0x6000},
                      AreaCase{0x2200, 0x8000}, AreaCase{0x2301, 0x8000}, AreaCase{0x2402, 0x8000},
                      AreaCase{0x2500, 0x8000},  // no model, large family
                      AreaCase{0x2601, 0x8000}, AreaCase{0x2801, 0x8000}, AreaCase{0x0300, 0x8000},
                      AreaCase{0xFFFF, 0x8000}),
    ChipCaseName);

// Two address/value pairs read from the EEPROM to check the chip. When checkable is false, no pair
// is defined for the id.
struct SignatureCase {
    uint16_t chip;
    bool checkable;
    int firstAddress;
    int firstValue;
    int secondAddress;
    int secondValue;
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, GivesTheBytesToCompare) {
    const SignatureCase& c = GetParam();
    EepromSignature s = EepromSignatureOf(c.chip);
    EXPECT_EQ(s.checkable, c.checkable);
    EXPECT_EQ(s.firstAddress, c.firstAddress);  // read even when the check must fail
    // For an uncheckable id only the first address is pinned; the value fields of such cases are
    // not compared.
    if (!c.checkable)
        return;
    EXPECT_EQ(s.firstValue, c.firstValue);
    EXPECT_EQ(s.secondAddress, c.secondAddress);
    EXPECT_EQ(s.secondValue, c.secondValue);
}

// Families 0x22, 0x23, 0x24 and 0x28 compare addresses 4030 and 4031, the last two bytes of a
// 4032-byte EEPROM. 0x2901 and 0x3301 use 238 and 239. The second value differs between families,
// though 0x24 shares 0x22. 0x2402 and 0x3300 are not checkable even though their siblings are.
INSTANTIATE_TEST_SUITE_P(Cases, SignatureTest,
                         ::testing::Values(SignatureCase{0x2200, true, 4030, 0x46, 4031, 0x22},
                                           SignatureCase{0x2202, true, 4030, 0x46, 4031, 0x22},
                                           SignatureCase{0x2301, true, 4030, 0x46, 4031, 0x23},
                                           SignatureCase{0x2401, true, 4030, 0x46, 4031, 0x22},
                                           SignatureCase{0x2403, true, 4030, 0x46, 4031, 0x22},
                                           SignatureCase{0x2402, false, 4030, 0, 0, 0},
                                           SignatureCase{0x2800, true, 4030, 0x46, 4031, 0x28},
                                           SignatureCase{0x2801, true, 4030, 0x46, 4031, 0x28},
                                           SignatureCase{0x2901, true, 238, 0x6D, 239, 0x29},
                                           SignatureCase{0x3301, true, 238, 0x6D, 239, 0x29},
                                           SignatureCase{0x3300, false, 4030, 0, 0, 0},
                                           SignatureCase{0x2600, false, 4030, 0, 0, 0},
                                           SignatureCase{0x2700, false, 4030, 0, 0, 0},
                                           SignatureCase{0x0100, false, 4030, 0, 0, 0},
                                           SignatureCase{0xFFFF, false, 4030, 0, 0, 0}),
                         ChipCaseName);

// ---- The rules keyed on the chip id ----

struct RuleCase {
    uint16_t chip;
    bool queriesVersion;
    bool bootWithoutQuery;
    bool treatAsBoot;
    int maxSector;
    bool engineering;
    bool rfSromWithoutVersion;
    // Empty when the chip has no DFU minimum version. It is compared directly against the optional
    // that DfuMinimumVersion returns.
    std::optional<int> dfuMinimum;
    bool dfuPair06;
    bool dfuVersionFromName;
    // Expected EepromStepInterval in whole milliseconds.
    int eepromStepMs;
    bool tableA;
};

class ChipRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ChipRulesTest, AnswerForTheChip) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(QueriesFirmwareVersion(c.chip), c.queriesVersion);
    EXPECT_EQ(BootModeWithoutQuery(c.chip), c.bootWithoutQuery);
    EXPECT_EQ(TreatAsBootMode(c.chip), c.treatAsBoot);
    EXPECT_EQ(MaxSectorNumber(c.chip), c.maxSector);
    // SectorWritable is checked at the edge: maxSector is writable and maxSector + 1 is not. An
    // off-by-one in either direction fails.
    EXPECT_TRUE(SectorWritable(c.chip, c.maxSector));
    EXPECT_FALSE(SectorWritable(c.chip, c.maxSector + 1));
    EXPECT_EQ(EngineeringAllowed(c.chip), c.engineering);
    EXPECT_EQ(RfSromUpdatesWithoutVersion(c.chip), c.rfSromWithoutVersion);
    EXPECT_EQ(DfuMinimumVersion(c.chip), c.dfuMinimum);
    EXPECT_EQ(UsesDfuPair06(c.chip), c.dfuPair06);
    // The start and abort commands must follow the same pair that UsesDfuPair06 reports, so the
    // three functions stay consistent.
    EXPECT_EQ(DfuStartCommand(c.chip), c.dfuPair06 ? kDfuStartPair06 : kDfuStartPair05);
    EXPECT_EQ(DfuAbortCommand(c.chip), c.dfuPair06 ? kDfuAbortPair06 : kDfuAbortPair05);
    EXPECT_EQ(DfuVersionFromFileName(c.chip), c.dfuVersionFromName);
    EXPECT_EQ(EepromStepInterval(c.chip).count(), c.eepromStepMs);
    EXPECT_EQ(UsesSystemParameterTableA(c.chip), c.tableA);
}

// chip, version query, boot w/o query, treat as boot, max sector, engineering, RF/SROM,
// DFU minimum, DFU pair 0x06, version from name, EEPROM step, table A
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipRulesTest,
    ::testing::Values(
        RuleCase{0x0100, false, false, false, 15, false, false, {}, false, false, 30, false},
        RuleCase{0x0200, false, false, false, 15, false, false, {}, false, false, 30, false},
        RuleCase{0x2200, false, false, false, 15, true, false, 32, false, false, 30, false},
        RuleCase{0x2201, true, false, false, 15, true, false, 32, false, false, 30, false},
        RuleCase{0x2302, true, false, false, 15, true, false, 32, false, false, 30, true},
        RuleCase{0x2402, true, false, false, 15, true, false, {}, false, false, 30, true},
        RuleCase{0x25FF, true, false, false, 15, true, false, {}, false, false, 30, true},
        RuleCase{0x2600, true, false, false, 62, true, true, 6, true, false, 30, true},
        RuleCase{0x2601, true, false, false, 62, true, true, 6, true, false, 30, true},
        RuleCase{0x2700, true, false, true, 62, true, false, {}, false, false, 30, true},
        RuleCase{0x2801, true, false, false, 62, true, false, {}, false, false, 30, true},
        RuleCase{0x2901, true, false, false, 62, true, false, {}, true, true, 60, true},
        RuleCase{0x3300, true, true, false, 62, false, false, {}, false, false, 30, true},
        RuleCase{0x3301, true, false, false, 62, false, false, {}, false, false, 60, true}),
    ChipCaseName);

// At selection, DFU is disabled below version 32 for the 0x22 and 0x23 families: 31 disables it
// and 32 does not. The other families tried return false at the versions given.
TEST(ChipRules, TheSelectionDisablesDfuOnlyForOldFirmwareOfFamilies22And23) {
    EXPECT_TRUE(DfuDisabledAtSelection(0x2201, 31));
    EXPECT_FALSE(DfuDisabledAtSelection(0x2201, 32));
    EXPECT_TRUE(DfuDisabledAtSelection(0x2302, 0));
    EXPECT_FALSE(DfuDisabledAtSelection(0x2601, 1));  // family 0x26 is judged by the update
    EXPECT_FALSE(DfuDisabledAtSelection(0x3301, 0));
}

// ---- The feature report console ----

std::vector<std::u16string> Texts(std::span<const std::u16string_view> ids) {
    // Copies each view into an owned string. Whole lists then compare with vector equality and
    // print readably on failure.
    return {ids.begin(), ids.end()};
}

// Families 0x24, 0x25 and 0x26 share one in/out pair. 0x23 and 0x29 each have their own. The other
// families tried use one list for both directions. The default lists equal the 0x23 lists.
TEST(FeatureConsoleRules, ReportIdListsByFamily) {
    const std::vector<std::u16string> in242526{u"0x00", u"0x04", u"0x05", u"0x06",
                                               u"0x07", u"0x08", u"0x09", u"0x0A"};
    const std::vector<std::u16string> out242526{u"0x00", u"0x04", u"0x05",
                                                u"0x06", u"0x07", u"0x0A"};
    const std::vector<std::u16string> in23{u"0x00", u"0x04", u"0x05", u"0x06",
                                           u"0x07", u"0x08", u"0x0A"};
    const std::vector<std::u16string> out23{u"0x00", u"0x04", u"0x05", u"0x0A"};
    const std::vector<std::u16string> in29{u"0x00", u"0x04", u"0x05", u"0x06", u"0x07", u"0x0B"};
    const std::vector<std::u16string> out29{u"0x00", u"0x04", u"0x05", u"0x06"};
    const std::vector<std::u16string> other{u"0x00", u"0x04", u"0x05", u"0x06", u"0x07", u"0x0A"};
    for (uint16_t chip : {0x2401, 0x2500, 0x2601}) {
        EXPECT_EQ(Texts(FeatureInReportIds(chip)), in242526);
        EXPECT_EQ(Texts(FeatureOutReportIds(chip)), out242526);
    }
    EXPECT_EQ(Texts(FeatureInReportIds(0x2301)), in23);
    EXPECT_EQ(Texts(FeatureOutReportIds(0x2301)), out23);
    EXPECT_EQ(Texts(FeatureInReportIds(0x2901)), in29);
    EXPECT_EQ(Texts(FeatureOutReportIds(0x2901)), out29);
    for (uint16_t chip : {0x2201, 0x2801, 0x3301, 0x0100}) {
        EXPECT_EQ(Texts(FeatureInReportIds(chip)), other);
        EXPECT_EQ(Texts(FeatureOutReportIds(chip)), other);
    }
    EXPECT_EQ(Texts(DefaultFeatureInReportIds()), in23);
    EXPECT_EQ(Texts(DefaultFeatureOutReportIds()), out23);
}

struct LengthCase {
    uint16_t chip;
    uint8_t report;
    // The cases have a 0 for reports missing from the family's out list, such as 0x08, 0x09 and
    // 0x0B. Some in-lengths are 0 as well.
    int inLength;
    int outLength;
};

class FeatureLengthTest : public ::testing::TestWithParam<LengthCase> {};

// Lengths depend on both the family and the report id. For example, report 0x05 is 154 on 0x2201,
// 132 on 0x2300 and 0x2401, and 68 on 0x2901.
TEST_P(FeatureLengthTest, ByFamilyAndRange) {
    const LengthCase& c = GetParam();
    EXPECT_EQ(FeatureInLength(c.chip, c.report), c.inLength);
    EXPECT_EQ(FeatureOutLength(c.chip, c.report), c.outLength);
}

// Report 0x08 reads with 57 on 0x2400, 0x25FF and 0x2600, with 43 on 0x2300, and with 0 on 0x2700
// and 0x2201. So some rules span ranges of ids rather than single models.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureLengthTest,
    ::testing::Values(LengthCase{0x3301, 0x04, 2053, 2053}, LengthCase{0x2201, 0x0A, 2053, 2053},
                      LengthCase{0x2801, 0x05, 81, 132},  // read with 81, sent with 132
                      LengthCase{0x2901, 0x05, 68, 68}, LengthCase{0x2401, 0x05, 132, 132},
                      LengthCase{0x2201, 0x05, 154, 154}, LengthCase{0x2300, 0x05, 132, 132},
                      LengthCase{0x2201, 0x06, 70, 70}, LengthCase{0x2801, 0x06, 70, 70},
                      LengthCase{0x2601, 0x06, 52, 52}, LengthCase{0x2901, 0x06, 52, 52},
                      LengthCase{0x2401, 0x06, 70, 70}, LengthCase{0x3301, 0x06, 70, 70},
                      LengthCase{0x2301, 0x06, 19, 19}, LengthCase{0x0100, 0x06, 19, 19},
                      LengthCase{0x2201, 0x07, 19, 19}, LengthCase{0x2901, 0x07, 19, 19},
                      LengthCase{0x2401, 0x07, 19, 19}, LengthCase{0x2301, 0x07, 55, 19},
                      LengthCase{0x2400, 0x08, 57, 0}, LengthCase{0x25FF, 0x08, 57, 0},
                      LengthCase{0x2600, 0x08, 57, 0}, LengthCase{0x2700, 0x08, 0, 0},
                      LengthCase{0x2300, 0x08, 43, 0}, LengthCase{0x2201, 0x08, 0, 0},
                      LengthCase{0x2400, 0x09, 43, 0}, LengthCase{0x3301, 0x09, 43, 0},
                      LengthCase{0x2301, 0x09, 0, 0}, LengthCase{0x2901, 0x0B, 349, 0},
                      LengthCase{0x2801, 0x0B, 0, 0}, LengthCase{0x3301, 0x03, 0, 0}),
    [](const auto& info) {
        // A chip id appears in several cases here, and gtest refuses duplicate test names, so the
        // report id joins the name. 32 bytes fits Chip, four digits, Report, two digits and the
        // NUL.
        char name[32];
        std::snprintf(name, sizeof name, "Chip%04XReport%02X", info.param.chip, info.param.report);
        return std::string(name);
    });

// The out-header size depends only on the report id: 4 for 0x04, 0x05, 0x06 and 0x0A, 2 for 0x07,
// and 0 for 0x08.
TEST(FeatureConsoleRules, HeaderSizesAndTheSlotBoxEntry) {
    EXPECT_EQ(FeatureOutHeaderSize(0x04), 4);
    EXPECT_EQ(FeatureOutHeaderSize(0x05), 4);
    EXPECT_EQ(FeatureOutHeaderSize(0x06), 4);
    EXPECT_EQ(FeatureOutHeaderSize(0x0A), 4);
    EXPECT_EQ(FeatureOutHeaderSize(0x07), 2);
    EXPECT_EQ(FeatureOutHeaderSize(0x08), 0);
    // The index points into the chip's out list. In the 0x23 list (0x00, 0x04, 0x05, 0x0A), index
    // 3 is 0x0A. In the 0x2201 and 0x24-0x26 lists, index 5 is 0x0A and index 3 is 0x06. The 0x29
    // list has no 0x0A, so no index qualifies.
    EXPECT_TRUE(FeatureOutEntryUsesSlotBox(0x2301, 3));
    EXPECT_FALSE(FeatureOutEntryUsesSlotBox(0x2201, 3));
    EXPECT_TRUE(FeatureOutEntryUsesSlotBox(0x2201, 5));
    // The entry that shows "0x0A", on every family; never one that shows another report.
    EXPECT_TRUE(FeatureOutEntryUsesSlotBox(0x2401, 5));
    EXPECT_FALSE(FeatureOutEntryUsesSlotBox(0x2401, 3));
    EXPECT_FALSE(FeatureOutEntryUsesSlotBox(0x2901, 3));
    EXPECT_FALSE(FeatureOutEntryUsesSlotBox(0x2301, 9));
    // Indexes past either end of the list are rejected.
    EXPECT_FALSE(FeatureOutEntryUsesSlotBox(0x2301, -1));
    EXPECT_TRUE(FeatureOutEntryUsesSlotBox(0x2601, 5));
    EXPECT_FALSE(FeatureOutEntryUsesSlotBox(0x2601, 4));
}

}  // namespace
}  // namespace protocol_test
