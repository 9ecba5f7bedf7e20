// Where the program finds its udev rule and what it tells the user: installed with its package,
// the rule beside it under the prefix (the permission box and --help name that rule); run from
// a build folder, the rule of the source folder. And --lang on the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/access_notice.h"
#include "app/command_line.h"
#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/worker.h"
#include "tests/support/forwarding_device.h"
#include "updater/install_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::u16string_view kProduct = u"Ostrel Gaming Mouse";
constexpr std::u16string_view kReload = u"sudo udevadm control --reload && sudo udevadm trigger";
constexpr std::u16string_view kSourceCopy = u"sudo cp packaging/70-ostrel-controller.rules";
constexpr std::u16string_view kNoPermission = u"No permission to open the controller";

// An installed tree in a temporary folder: <prefix>/bin/ostrel, and the rule where the build
// installs it (lib/udev/rules.d under the prefix) when asked for.
class InstalledTree {
  public:
    explicit InstalledTree(bool withRule) {
        root_ = fs::temp_directory_path() /
                ("ostrel-installed-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "usr/bin");
        std::ofstream(root_ / "usr/bin/ostrel") << "";
        if (withRule) {
            fs::create_directories(root_ / "usr/lib/udev/rules.d");
            std::ofstream(root_ / "usr/lib/udev/rules.d" / kUdevRuleFileName) << "# rule\n";
        }
    }
    ~InstalledTree() { fs::remove_all(root_); }
    fs::path Program() const { return root_ / "usr/bin/ostrel"; }

  private:
    static inline int counter_ = 0;
    fs::path root_;
};

TEST(InstalledRule, FoundBesideAnInstalledProgramOnlyWhereTheRuleWasInstalled) {
    const InstalledTree installed(true);
    const auto rule = InstalledUdevRule(installed.Program());
    ASSERT_TRUE(rule.has_value());
    // The path that udev reads on the installed system, not the one of the scratch tree.
    EXPECT_TRUE(fs::path(*rule).is_absolute());
    EXPECT_TRUE(rule->ends_with("/lib/udev/rules.d/70-ostrel-controller.rules")) << *rule;
    EXPECT_EQ(rule->find(installed.Program().parent_path().string()), std::string::npos);

    const InstalledTree withoutRule(false);
    EXPECT_FALSE(InstalledUdevRule(withoutRule.Program()).has_value());
    EXPECT_FALSE(InstalledUdevRule(fs::path()).has_value());
    EXPECT_FALSE(InstalledUdevRule("ostrel").has_value());
    // This test program runs from the build folder: no rule is installed beside it.
    const fs::path self = RunningExecutable();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.filename(), "app_tests");
    EXPECT_FALSE(InstalledUdevRule(self).has_value());
}

TEST(InstalledRule, HelpNamesTheInstalledRuleOrTheSourceFolders) {
    const std::string source = HelpText("ostrel");
    EXPECT_NE(source.find("packaging/70-ostrel-controller.rules"), std::string::npos);
    EXPECT_NE(source.find("/etc/udev/rules.d"), std::string::npos);

    const std::string installed =
        HelpText("ostrel", std::string("/usr/lib/udev/rules.d/70-ostrel-controller.rules"));
    EXPECT_NE(installed.find("/usr/lib/udev/rules.d/70-ostrel-controller.rules"),
              std::string::npos);
    EXPECT_EQ(installed.find("packaging/"), std::string::npos);
    EXPECT_NE(installed.find("udevadm trigger"), std::string::npos);
    EXPECT_NE(installed.find("--lang"), std::string::npos);
}

// ---- the permission box of the window ----------------------------------------------------------

// A controller whose nodes never become the user's: no rule applied.
class NeverPermitted final : public test_support::ForwardingDevice {
  public:
    using ForwardingDevice::ForwardingDevice;
    std::vector<platform::SimInterface> Interfaces() override {
        auto interfaces = Inner().Interfaces();
        for (auto& ifc : interfaces) ifc.permitted = false;
        return interfaces;
    }
};

// The window on the headless backend with such a controller: the permission box it showed.
std::vector<std::u16string> PermissionBoxTexts() {
    platform::ui::headless::HeadlessBackend backend;
    auto bus = std::make_shared<platform::SimBus>();
    platform::InstallHidBus(bus);
    emulator::Config config;
    config.clock = platform::SharedCurrentClock();
    auto controller = std::make_unique<emulator::VirtualController>(std::move(config));
    bus->Attach(std::make_shared<NeverPermitted>(controller->Device()));
    std::vector<std::u16string> texts;
    {
        COstrelDlg dialog(backend);
        backend.SetUser(kMainDialogTemplateId, [](platform::ui::headless::HeadlessWindow& window) {
            window.RunFor(3s);
            window.Click(control_ids::kExit);
        });
        dialog.DoModal();
    }
    controller->Release();
    platform::WaitForWorkers();
    platform::InstallHidBus(nullptr);
    for (const auto& box : backend.Boxes()) {
        if (box.request.text.find(kNoPermission) != std::u16string::npos)
            texts.push_back(box.request.text);
    }
    return texts;
}

TEST(InstalledRule, ThePermissionBoxNamesTheRuleWhereItIs) {
    struct Case {
        const char* name;
        std::u16string rule;  // as the program found it; empty: a build from source
        bool copies;          // the box tells to copy the rule into /etc/udev/rules.d
    };
    const Case cases[] = {
        {"build from source", u"", true},
        {"package", u"/usr/lib/udev/rules.d/70-ostrel-controller.rules", false},
        {"installed where udev does not look",
         u"/usr/local/lib/udev/rules.d/70-ostrel-controller.rules", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessNotice::SetInstalledUdevRule(c.rule);
        const auto texts = PermissionBoxTexts();
        AccessNotice::SetInstalledUdevRule({});
        ASSERT_EQ(texts.size(), 1u);
        const std::u16string& text = texts[0];
        EXPECT_NE(text.find(kProduct), std::u16string::npos);
        EXPECT_NE(text.find(kReload), std::u16string::npos);
        EXPECT_EQ(text.find(kSourceCopy) != std::u16string::npos, c.rule.empty());
        if (!c.rule.empty()) {
            EXPECT_NE(text.find(c.rule), std::u16string::npos);
        }
        EXPECT_EQ(text.find(u"sudo cp ") != std::u16string::npos, c.copies);
    }
}

// ---- --lang
// --------------------------------------------------------------------------------------

TEST(CommandLineLanguage, LangTakesZhTwOrEnInBothForms) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::string language;
        std::string error;
    };
    const Case cases[] = {
        {{}, Action::Run, "", ""},
        {{"--lang", "en"}, Action::Run, "en", ""},
        {{"--lang=zh_TW"}, Action::Run, "zh_TW", ""},
        {{"--engineering", "--lang", "en"}, Action::Run, "en", ""},
        {{"--lang", "en", "--lang=zh_TW"}, Action::Run, "zh_TW", ""},
        {{"--lang"}, Action::Refuse, "", "option '--lang' requires an argument (zh_TW or en)"},
        {{"--lang", "fr"}, Action::Refuse, "", "unknown language 'fr' for --lang (zh_TW or en)"},
        {{"--lang="}, Action::Refuse, "", "unknown language '' for --lang (zh_TW or en)"},
        {{"--lang", "en_US"},
         Action::Refuse,
         "",
         "unknown language 'en_US' for --lang (zh_TW or en)"},
        // The value is taken as the language, never as another option.
        {{"--lang", "--engineering"},
         Action::Refuse,
         "",
         "unknown language '--engineering' for --lang (zh_TW or en)"},
        {{"--language=en"}, Action::Refuse, "", "unrecognized option '--language=en'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : std::string(c.arguments.back()));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.language, c.language);
        EXPECT_EQ(line.error, c.error);
    }
}

}  // namespace
