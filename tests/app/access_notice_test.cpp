// A supported controller that is listed but that this user may not open: the window tells it once
// in a box naming the controller and the udev rule's commands. A refusal that ends while udev
// applies its access rules (a node that just appeared) brings no box, and the update goes on.
#include "app/access_notice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/worker.h"
#include "tests/support/forwarding_device.h"

namespace {

using namespace std::chrono_literals;
using platform::Millis;
using platform::ui::headless::HeadlessBackend;
using platform::ui::headless::HeadlessWindow;

constexpr Millis kNever = Millis::max();
constexpr std::u16string_view kProduct = u"Ostrel Gaming Mouse";
constexpr std::u16string_view kCopyRule =
    u"sudo cp packaging/70-ostrel-controller.rules /etc/udev/rules.d/";
constexpr std::u16string_view kReloadRules =
    u"sudo udevadm control --reload && sudo udevadm trigger";

// A controller whose nodes belong to root until `grantedAt` on the window's clock, as udev hands
// a new node to the user at the seat a moment after it appeared (or never, without the rule).
class UdevDelay final : public test_support::ForwardingDevice {
  public:
    UdevDelay(std::shared_ptr<platform::SimDevice> inner, Millis grantedAt)
        : ForwardingDevice(std::move(inner)), grantedAt_(grantedAt) {}

    std::vector<platform::SimInterface> Interfaces() override {
        auto interfaces = Inner().Interfaces();
        const bool granted = platform::CurrentClock().Now() >= grantedAt_;
        for (auto& ifc : interfaces) ifc.permitted = granted;
        return interfaces;
    }

  private:
    Millis grantedAt_;
};

// The main window on the headless backend with one controller behind a UdevDelay.
struct Rig {
    // The controller is there from the start, or (`plugLater`) attached by PlugIn.
    explicit Rig(Millis grantedAt, bool plugLater = false) {
        platform::InstallHidBus(bus);
        emulator::Config config;
        config.clock = platform::SharedCurrentClock();  // the window's virtual clock
        controller = std::make_unique<emulator::VirtualController>(std::move(config));
        device = std::make_shared<UdevDelay>(controller->Device(), grantedAt);
        if (!plugLater)
            PlugIn();
        dialog = std::make_unique<COstrelDlg>(backend);
    }
    void PlugIn() { bus->Attach(device); }
    ~Rig() {
        dialog.reset();
        controller->Release();
        platform::WaitForWorkers();
        platform::InstallHidBus(nullptr);
    }

    // The user lets `time` pass, does `during` when given, and presses "Exit".
    void Run(Millis time, const std::function<void(HeadlessWindow&)>& during = {}) {
        backend.SetUser(kMainDialogTemplateId, [&](HeadlessWindow& window) {
            window.RunFor(time);
            if (during)
                during(window);
            window.Click(control_ids::kExit);
        });
        dialog->DoModal();
    }
    std::vector<platform::ui::headless::RecordedBox> PermissionBoxes() const {
        std::vector<platform::ui::headless::RecordedBox> found;
        for (const auto& box : backend.Boxes()) {
            if (box.request.text.find(kCopyRule) != std::u16string::npos)
                found.push_back(box);
        }
        return found;
    }
    bool ControllerAnswered() const {
        return controller->Log().Count(emulator::TransferKind::CommandGet) > 0;
    }

    HeadlessBackend backend;
    std::shared_ptr<platform::SimBus> bus = std::make_shared<platform::SimBus>();
    std::unique_ptr<emulator::VirtualController> controller;
    std::shared_ptr<UdevDelay> device;
    std::unique_ptr<COstrelDlg> dialog;
};

TEST(AccessNotice, ARefusalThatOutlastsTheSettleTimeIsToldOnceNamingTheController) {
    Rig rig(kNever);
    rig.Run(1s, [](HeadlessWindow& window) {
        // Asking again (ReScan, a new selection) tells nothing new.
        window.DeliverCommand(control_ids::kRescanButton, platform::ui::Notification::Clicked);
        window.DeliverCommand(control_ids::kRescanButton, platform::ui::Notification::Clicked);
        window.RunFor(5s);
        EXPECT_TRUE(window.IsRunning());
    });
    const auto boxes = rig.PermissionBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const platform::BoxRequest& box = boxes[0].request;
    EXPECT_EQ(box.caption, kMessageCaption);
    EXPECT_EQ(box.icon, platform::BoxIcon::Error);
    EXPECT_TRUE(box.ownedByMainWindow);
    EXPECT_NE(box.text.find(kProduct), std::u16string::npos);
    EXPECT_NE(box.text.find(kReloadRules), std::u16string::npos);
    EXPECT_EQ(box.text, AccessNotice::Text(kProduct));
    // It came after the whole settle time, not at the first refusal.
    EXPECT_GE(boxes[0].shownAt, AccessNotice::kAccessSettleTime);
    EXPECT_FALSE(rig.ControllerAnswered());  // nothing reached it
}

TEST(AccessNotice, RightsThatComeWhileUdevAppliesTheRulesBringNoBox) {
    struct Case {
        const char* name;
        Millis grantedAt;
    };
    const Case cases[] = {
        {"at once", Millis(0)},
        {"after a few hundred milliseconds", Millis(300)},
        {"just inside the settle time",
         AccessNotice::kAccessSettleTime - AccessNotice::kAccessRetryPause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.grantedAt);
        rig.Run(3s);
        // "Exit" during the update that began asks first; nothing tells of missing rights.
        EXPECT_TRUE(rig.PermissionBoxes().empty());
        for (const auto& box : rig.backend.Boxes())
            EXPECT_EQ(box.request.buttons, platform::BoxButtons::YesNo);
        // The selection waited for the rights and the update began: the controller answered
        // the version query.
        ASSERT_TRUE(rig.ControllerAnswered());
        EXPECT_GE(rig.controller->Log().All().front().time, c.grantedAt);
    }
}

// Plugged in while the window waits on the bus's events: the node is told of at once (before udev
// gave access, as the device folder tells of it), and the selection still waits for the rights,
// trying again every retry pause, and stops trying once they came.
TEST(AccessNotice, AControllerToldOfBeforeItsRightsCameIsSelectedOnceTheyCome) {
    constexpr Millis kPlugAt{200};
    constexpr Millis kGrantedAt{520};
    Rig rig(kGrantedAt, /*plugLater=*/true);
    rig.Run(kPlugAt, [&](HeadlessWindow& window) {
        rig.PlugIn();
        window.RunFor(1s);
    });
    EXPECT_TRUE(rig.PermissionBoxes().empty());
    ASSERT_TRUE(rig.ControllerAnswered());
    const Millis first = rig.controller->Log().All().front().time;
    EXPECT_GE(first, kGrantedAt);
    EXPECT_LT(first, kGrantedAt + AccessNotice::kAccessRetryPause);
}

TEST(AccessNotice, RightsThatComeAfterTheSettleTimeComeTooLate) {
    Rig rig(AccessNotice::kAccessSettleTime + 500ms);
    rig.Run(3s);
    EXPECT_EQ(rig.PermissionBoxes().size(), 1u);
}

}  // namespace
