// Which controllers a command takes, `list`, the usage errors and the exit statuses.
#include <gtest/gtest.h>

#include "tests/cli/cli_rig.h"

namespace cli_test {
namespace {

// Substring test; used where a message has a fixed part inside text that varies.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Nothing but listings and queries reached the controller: no boot request, no sector.
void ExpectUntouched(const VirtualController& controller) {
    EXPECT_EQ(controller.Log().Commands(0xC4, 0x05).size(), 0u);
    EXPECT_EQ(controller.Log().Count(TransferKind::LargeSet), 0u);
    EXPECT_EQ(controller.Flash().erases, 0);
}

// One refused command line and the part of the refusal that stderr must hold after the program's
// name prefix.
struct UsageCase {
    std::vector<std::string> arguments;
    const char* says;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// The rig holds one attached controller, so a listing would have found something; a zero ListCount
// therefore shows the refusal came before any listing.
TEST_P(UsageErrors, AreRefusedWithStatusTwoBeforeTheBusIsAsked) {
    CliRig rig;
    const VirtualController& controller = rig.Add(ControllerAt(1));
    EXPECT_EQ(rig.Run(GetParam().arguments), 2);
    EXPECT_TRUE(Contains(rig.Err(), std::string("ostrel-flash: ") + GetParam().says)) << rig.Err();
    EXPECT_TRUE(Contains(rig.Err(), "Try 'ostrel-flash --help' for more information."));
    // The refusal and its hint go to stderr only.
    EXPECT_EQ(rig.Out(), "");
    EXPECT_EQ(rig.bus->ListCount(), 0);
    EXPECT_EQ(controller.Log().Count(TransferKind::Any), 0u);
}

// The "-q" case is named by its long form '--quiet'. "--json" without a command is refused as "no
// command given". In the last case the argument's newline is written as the four characters \x0a,
// and the expected text ends in "\n", so the message has to end right after the list of commands.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{{}, "no command given (list, update or station)"},
        UsageCase{{"flash"}, "unknown command 'flash'"},
        UsageCase{{"update", "list"}, "unexpected argument 'list'"},
        UsageCase{{"update", "--all", "--port", "3-1.1"}, "give either --all or --port, not both"},
        UsageCase{{"update", "--port"}, "option '--port' requires an argument"},
        UsageCase{{"update", "--port="}, "option '--port' requires a port"},
        UsageCase{{"update", "--wait", "soon"}, "invalid number of seconds 'soon' for --wait"},
        UsageCase{{"update", "--wait=-1"}, "invalid number of seconds '-1' for --wait"},
        UsageCase{{"update", "--wait", "86401"}, "invalid number of seconds '86401'"},
        UsageCase{{"update", "--recording", "bus.jsonl"}, "unrecognized option '--recording'"},
        UsageCase{{"update", "--json=yes"}, "option '--json' takes no value"},
        UsageCase{{"list", "--all"}, "option '--all' does not go with 'list'"},
        UsageCase{{"list", "-q"}, "option '--quiet' does not go with 'list'"},
        UsageCase{{"station", "--port", "3-1.1"}, "option '--port' does not go with 'station'"},
        UsageCase{{"station", "--wait", "5"}, "option '--wait' does not go with 'station'"},
        UsageCase{{"--json"}, "no command given"},
        // A refusal stays one line, whatever the argument holds.
        UsageCase{{"up\ndate"}, "unknown command 'up\\x0adate' (list, update or station)\n"}));

// --help after a command still exits 0 and prints the usage for every command, including list;
// neither run lists controllers.
TEST(Usage, HelpAndVersionAskNothingOfTheBus) {
    CliRig rig;
    EXPECT_EQ(rig.Run({"update", "--help"}), 0);
    EXPECT_TRUE(Contains(rig.Out(), "Usage: ostrel-flash list [--json] [--wait SECONDS]"));
    EXPECT_TRUE(Contains(rig.Out(), "Exit status: 0 every controller finished"));
    CliRig second;
    EXPECT_EQ(second.Run({"--version"}), 0);
    EXPECT_EQ(second.Out(), "ostrel-flash 1.1.0\n");
    EXPECT_EQ(rig.bus->ListCount() + second.bus->ListCount(), 0);
}

// With nothing attached, update and list both exit 3, write only the one message to stderr and
// print nothing on stdout.
TEST(Selection, NoControllerIsStatusThree) {
    for (const char* command : {"update", "list"}) {
        CliRig rig;
        EXPECT_EQ(rig.Run({command}), 3) << command;
        EXPECT_EQ(rig.Err(), "ostrel-flash: no controller found\n") << command;
        EXPECT_EQ(rig.Out(), "");
    }
}

TEST(Selection, WaitTakesAControllerPluggedInMeanwhile) {
    CliRig rig;
    // false builds the controller without attaching it; the callback attaches it at 2 s on the
    // rig's clock, inside the 5 s wait.
    VirtualController& late = rig.Add(ControllerAt(1), false);
    rig.At(2s, [&] { rig.Attach(late); });
    EXPECT_EQ(rig.Run({"update", "--wait", "5", "-q"}), 0) << rig.Err();
    EXPECT_TRUE(CliRig::HoldsImage(late));
}

TEST(Selection, WaitEndsWithStatusThreeWhenNoneCame) {
    CliRig rig;
    VirtualController& late = rig.Add(ControllerAt(1), false);
    rig.At(2s, [&] { rig.Attach(late); });
    EXPECT_EQ(rig.Run({"update", "--wait=1"}), 3);
    EXPECT_EQ(rig.Err(), "ostrel-flash: no controller found within 1 s\n");
    // The wait gave up at 1 s, before the attach scheduled at 2 s, so the clock stops between the
    // two.
    EXPECT_GE(rig.clock->Now(), 1s);
    EXPECT_LT(rig.clock->Now(), 2s);
    ExpectUntouched(late);
}

// Two controllers with neither --all nor --port is a usage error (status 2). The message lists the
// ports in order, and neither controller is touched.
TEST(Selection, WithoutAllOrPortTwoControllersAreAUsageError) {
    CliRig rig;
    const VirtualController& a = rig.Add(ControllerAt(1));
    const VirtualController& b = rig.Add(ControllerAt(2));
    EXPECT_EQ(rig.Run({"update"}), 2);
    EXPECT_EQ(rig.Err(),
              "ostrel-flash: 2 controllers are attached (ports 3-1.1, 3-1.2): name them with "
              "--port, or give --all\n");
    ExpectUntouched(a);
    ExpectUntouched(b);
}

// --port may be repeated, in the spaced and the "=" form; only the named controllers are written,
// and each gets one JSON result.
TEST(Selection, PortsNameTheControllersToUpdateAndNoOther) {
    CliRig rig;
    const VirtualController& a = rig.Add(ControllerAt(1));
    const VirtualController& b = rig.Add(ControllerAt(2));
    const VirtualController& c = rig.Add(ControllerAt(3));
    EXPECT_EQ(rig.Run({"update", "--port", "3-1.3", "--port=3-1.1", "--json", "-q"}), 0);
    EXPECT_TRUE(CliRig::HoldsImage(a));
    EXPECT_TRUE(CliRig::HoldsImage(c));
    ExpectUntouched(b);
    EXPECT_EQ(rig.JsonObjects().size(), 2u);
}

// One unknown port makes the command fail with status 3 before anything is written, even to the
// controller at the port that was found.
TEST(Selection, AMissingPortWritesNothingAndIsStatusThree) {
    CliRig rig;
    const VirtualController& a = rig.Add(ControllerAt(1));
    EXPECT_EQ(rig.Run({"update", "--port", "3-1.1", "--port", "3-1.9"}), 3);
    EXPECT_EQ(rig.Err(), "ostrel-flash: no controller at port 3-1.9 (attached: 3-1.1)\n");
    ExpectUntouched(a);
}

// ---- list --------------------------------------------------------------------------------------

TEST(List, ShowsEachControllerWithItsFirmwareAndModeAndWritesNothing) {
    CliRig rig;
    emulator::Config application = ControllerAt(1);
    application.product = u"Ostrel M3 Gaming Mouse";
    application.manufacturer = u"Ostrel Peripherals";
    const VirtualController& a = rig.Add(application);
    emulator::Config bootLoader = ControllerAt(2);
    // Starting in its boot loader, the second controller reports chip 3300 and mode "boot-loader"
    // instead of 3301 and "application".
    bootLoader.startInBootLoader = true;
    const VirtualController& b = rig.Add(bootLoader);

    EXPECT_EQ(rig.Run({"list", "--json"}), 0) << rig.Err();

    const JsonValue first = rig.ResultOf(PortOf(1));
    EXPECT_EQ(first["type"].String(), "controller");
    EXPECT_EQ(first["vendor_id"].String(), "1a2b");
    EXPECT_EQ(first["product_id"].String(), "0331");
    EXPECT_EQ(first["chip_id"].String(), "3301");
    EXPECT_EQ(first["product"].String(), "Ostrel M3 Gaming Mouse");
    EXPECT_EQ(first["manufacturer"].String(), "Ostrel Peripherals");
    EXPECT_EQ(first["firmware"].Number(), 21);
    EXPECT_EQ(first["mode"].String(), "application");
    EXPECT_EQ(first["access"].String(), "granted");
    EXPECT_EQ(first["path"].String(),
              "\\\\?\\hid#vid_1a2b&pid_0331&mi_00#1&3-1.1&0000#{4d1e55b2-f16f-11cf-88cb-"
              "001111000030}");
    const JsonValue second = rig.ResultOf(PortOf(2));
    EXPECT_EQ(second["chip_id"].String(), "3300");
    EXPECT_EQ(second["mode"].String(), "boot-loader");
    ExpectUntouched(a);
    ExpectUntouched(b);
}

// Columns are padded to fixed widths. The boot loader row shows firmware 0, and both rows carry
// the config's default product and manufacturer.
TEST(List, TheTableHasAHeaderAndALinePerController) {
    CliRig rig;
    rig.Add(ControllerAt(1));
    emulator::Config bootLoader = ControllerAt(2);
    bootLoader.startInBootLoader = true;
    rig.Add(bootLoader);
    EXPECT_EQ(rig.Run({"list"}), 0);
    EXPECT_EQ(
        rig.Out(),
        "PORT          VID:PID    CHIP  FIRMWARE  MODE         PRODUCT (MANUFACTURER)\n"
        "3-1.1         1a2b:0331  3301  21        application  Ostrel Gaming Mouse (Ostrel)\n"
        "3-1.2         1a2b:0331  3300  0         boot-loader  Ostrel Gaming Mouse (Ostrel)\n");
}

// ---- Access ------------------------------------------------------------------------------------

TEST(Access, ARefusalThatOutlastsUdevNamesTheControllerAndTheRule) {
    CliRig rig;
    const VirtualController& controller = rig.Add(ControllerAt(1), false);
    // Attached through the bus inside a UdevDelay rather than with rig.Attach, so opening it is
    // refused until the delay passes; kNever keeps it refused.
    rig.bus->Attach(std::make_shared<UdevDelay>(controller.Device(), kNever));

    EXPECT_EQ(rig.Run({"update", "--json", "-q"}), 1);

    const JsonValue result = rig.ResultOf(PortOf(1));
    EXPECT_EQ(result["failure"]["stage"].String(), "access");
    EXPECT_EQ(result["failure"]["outcome"].String(), "NoAccess");
    const std::string message = result["failure"]["message"].String();
    EXPECT_TRUE(Contains(message, "No permission to open the controller \"Ostrel Gaming Mouse\""));
    EXPECT_TRUE(Contains(message, "sudo udevadm control --reload && sudo udevadm trigger"));
    // The tool waited at least 1.5 s on the virtual clock before giving up on access.
    EXPECT_GE(result["seconds"].Number(), 1.5);
    // No transfer reached the controller while access was refused.
    EXPECT_EQ(controller.Log().Count(TransferKind::Any), 0u);
}

TEST(Access, ARefusalThatEndsWhileUdevAppliesTheRuleIsNoFailure) {
    CliRig rig;
    const VirtualController& controller = rig.Add(ControllerAt(1), false);
    // An 800 ms refusal ends before the tool gives up, which takes at least 1.5 s in the test
    // above, so the update finishes with status 0.
    rig.bus->Attach(std::make_shared<UdevDelay>(controller.Device(), 800ms));
    EXPECT_EQ(rig.Run({"update", "-q"}), 0);
    EXPECT_TRUE(CliRig::HoldsImage(controller));
}

TEST(Access, ListShowsTheRefusedControllerAndTellsTheRule) {
    CliRig rig;
    const VirtualController& controller = rig.Add(ControllerAt(1), false);
    rig.bus->Attach(std::make_shared<UdevDelay>(controller.Device(), kNever));
    // A refused controller does not make list fail: it exits 0, shows access "denied", firmware
    // null and mode "unknown", and explains the refusal on stderr.
    EXPECT_EQ(rig.Run({"list", "--json"}), 0);
    const JsonValue listed = rig.ResultOf(PortOf(1));
    EXPECT_EQ(listed["access"].String(), "denied");
    EXPECT_TRUE(listed["firmware"].IsNull());
    EXPECT_EQ(listed["mode"].String(), "unknown");
    EXPECT_TRUE(Contains(rig.Err(),
                         "ostrel-flash: port 3-1.1: No permission to open the "
                         "controller \"Ostrel Gaming Mouse\""))
        << rig.Err();
}

}  // namespace
}  // namespace cli_test
