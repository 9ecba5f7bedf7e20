// The main window on the Qt backend (offscreen): its widgets against template 102, the fit of
// its texts, the end of its modal run, and screenshots into the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "app/ostrel_dlg.h"
#include "app/resources/dialog_102.h"
#include "app/resources/dialog_103.h"
#include "app_support/control_ids.h"
#include "app_support/timer_ids.h"
#include "console_formats/report_text.h"
#include "emulator/virtual_controller.h"
#include "platform/simbus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_inspect.h"
#include "platform/worker.h"
#include "tests/ui/qt_test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::ControlKind;
using platform::ui::ControlSpec;
using platform::ui::qt::ControlWidget;
using platform::ui::qt::QtBackend;
using platform::ui::qt::WindowOf;

constexpr int kFailsafeMs = 10000;
constexpr int kHungResult = -99;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString TextOf(QWidget* widget) {
    if (auto* w = qobject_cast<QPushButton*>(widget))
        return w->text();
    if (auto* w = qobject_cast<QLabel*>(widget))
        return w->text();
    if (auto* w = qobject_cast<QLineEdit*>(widget))
        return w->text();
    if (auto* w = qobject_cast<QComboBox*>(widget))
        return w->currentText();
    if (auto* w = qobject_cast<QGroupBox*>(widget))
        return w->title();
    if (auto* w = qobject_cast<QPlainTextEdit*>(widget))
        return w->toPlainText();
    return {};
}

bool IsOfKind(QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
            return qobject_cast<QPushButton*>(widget);
        case ControlKind::StaticText:
            return qobject_cast<QLabel*>(widget);
        case ControlKind::EditBox:
            return qobject_cast<QLineEdit*>(widget);
        case ControlKind::ComboBox:
            return qobject_cast<QComboBox*>(widget);
        case ControlKind::GroupBox:
            return qobject_cast<QGroupBox*>(widget);
        case ControlKind::ProgressBar:
            return qobject_cast<QProgressBar*>(widget);
        case ControlKind::RichEdit:
            return qobject_cast<QPlainTextEdit*>(widget);
    }
    return false;
}

class MainWindowQt : public ::testing::Test {
  protected:
    QtBackend backend_{QtTestArgc(), QtTestArgv()};
};

// The plain window builds the widgets of its fifteen visible controls only: the hidden ones,
// which it never shows, get none (a window builds a hidden control when it first shows it). The
// engineering window shows every control of its own layout and builds all of them.
TEST_F(MainWindowQt, HoldsExactlyTheTemplatesControls) {
    for (const bool engineering : {false, true}) {
        SCOPED_TRACE(engineering ? "engineering" : "plain");
        COstrelDlg dialog(backend_, ProgramMode{.engineering = engineering});
        QDialog* window = WindowOf(dialog.Host());
        ASSERT_NE(window, nullptr);
        const auto& controls = dialog.Template().controls;
        int built = 0;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(i);
            const ControlSpec& spec = controls[i];
            QWidget* widget = ControlWidget(dialog.Host(), i);
            if (!spec.visible) {
                EXPECT_EQ(widget, nullptr);
                continue;
            }
            ASSERT_NE(widget, nullptr);
            ++built;
            // On the window, or on the surface that scrolls inside it when it is larger than
            // the screen.
            EXPECT_TRUE(widget->parentWidget() == window ||
                        widget->parentWidget()->objectName() == QStringLiteral("windowSurface"));
            EXPECT_TRUE(window->isAncestorOf(widget));
            EXPECT_TRUE(IsOfKind(widget, spec.kind));
            EXPECT_EQ(widget->property("controlId").toInt(), spec.id);
            EXPECT_EQ(TextOf(widget), ToQString(spec.text));
            EXPECT_FALSE(widget->isHidden());
            EXPECT_TRUE(widget->isEnabled());
        }
        EXPECT_EQ(ControlWidget(dialog.Host(), controls.size()), nullptr);
        int widgetsWithId = 0;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->property("controlId").isValid())
                ++widgetsWithId;
        }
        EXPECT_EQ(widgetsWithId, built);
        EXPECT_EQ(built, engineering ? static_cast<int>(controls.size()) : 15);
    }
}

TEST_F(MainWindowQt, WindowHasCaptionSizeIconAndMinimiseBox) {
    COstrelDlg dialog(backend_);
    const auto font = QtBackend::FontInfo(MainDialogTemplate());
    dialog.AddInitStep([&] { dialog.EndDialog(platform::ui::kIdCancel); });
    dialog.DoModal();  // sets the icon
    QDialog* window = WindowOf(dialog.Host());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FW Update V1.1"));
    EXPECT_EQ(window->size(), QSize(platform::ui::DialogUnitsToPixelsX(245, font.baseX),
                                    platform::ui::DialogUnitsToPixelsY(178, font.baseY)));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

// The dialog font makes every visible text fit its box. The "VID: ??" and "PID: ??" labels are
// narrower than their text with any face: they wrap after "VID:" and "PID:", which must fit.
TEST_F(MainWindowQt, VisibleTextsFitTheirBoxes) {
    COstrelDlg dialog(backend_);
    const auto& controls = MainDialogTemplate().controls;
    constexpr int kButtonPadding = 4;  // a button's frame on each side
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlSpec& spec = controls[i];
        if (!spec.visible || spec.text.empty())
            continue;
        SCOPED_TRACE(spec.id);
        QWidget* widget = ControlWidget(dialog.Host(), i);
        const QFontMetrics metrics(widget->font());
        QString text = ToQString(spec.text);
        if (text.endsWith(QStringLiteral(" ??")))
            text.chop(3);
        int room = widget->width();
        if (spec.kind == ControlKind::PushButton)
            room -= 2 * kButtonPadding;
        EXPECT_LE(metrics.horizontalAdvance(text), room) << text.toStdString();
        EXPECT_LE(metrics.height(), widget->height());
    }
}

TEST_F(MainWindowQt, ExitEscAndCloseEndTheRunWhileTheWindowPolls) {
    const std::function<void(COstrelDlg&)> ways[] = {
        [](COstrelDlg& d) { static_cast<QPushButton*>(ControlWidget(d.Host(), 14))->click(); },
        [](COstrelDlg& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(WindowOf(d.Host()), &escape);
        },
        [](COstrelDlg& d) { WindowOf(d.Host())->close(); },
    };
    constexpr int kFreeTimer = 4098;  // no part of the window registers it
    for (const auto& end : ways) {
        COstrelDlg dialog(backend_);
        ASSERT_EQ(MainDialogTemplate().controls[14].id, control_ids::kExit);
        int polls = 0;
        dialog.Timers().Add(kFreeTimer, [&] {
            dialog.SetTimer(kFreeTimer, 20ms);
            if (++polls == 3)
                end(dialog);
        });
        dialog.AddInitStep([&] {
            QTimer::singleShot(kFailsafeMs, WindowOf(dialog.Host()),
                               [&] { dialog.EndDialog(kHungResult); });
            dialog.SetTimer(kFreeTimer, 20ms);
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
        EXPECT_EQ(polls, 3);
        EXPECT_FALSE(dialog.KillTimer(kFreeTimer));
    }
}

// A window larger than the screen (the engineering window at scale factor 2 on 1366 x 768, or on
// the 800 x 600 screen of the offscreen platform) fits the screen and scrolls over every control;
// a window that fits (the plain one) has no scroll area.
TEST_F(MainWindowQt, AWindowLargerThanTheScreenFitsItAndScrolls) {
    for (const bool engineering : {false, true}) {
        SCOPED_TRACE(engineering ? "engineering" : "plain");
        COstrelDlg dialog(backend_, ProgramMode{.engineering = engineering});
        QDialog* window = WindowOf(dialog.Host());
        ASSERT_NE(window, nullptr);
        const QSize room = window->screen()->availableSize();
        EXPECT_LE(window->width(), room.width());
        EXPECT_LE(window->height(), room.height());
        const auto font = QtBackend::FontInfo(dialog.Template());
        const QSize needed(
            platform::ui::DialogUnitsToPixelsX(dialog.Template().width, font.baseX),
            platform::ui::DialogUnitsToPixelsY(dialog.Template().height, font.baseY));
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("windowScroll"));
        if (needed.width() > room.width() || needed.height() > room.height()) {
            ASSERT_NE(scroll, nullptr) << "a window larger than the screen";
        }
        if (scroll == nullptr) {
            EXPECT_EQ(window->size(), needed);
            continue;
        }
        ASSERT_NE(scroll->widget(), nullptr);
        EXPECT_EQ(scroll->widget()->size(), needed);
        // Every control lies on the surface, inside it.
        const QRect surface(QPoint(0, 0), needed);
        for (std::size_t i = 0; i < dialog.Template().controls.size(); ++i) {
            QWidget* widget = ControlWidget(dialog.Host(), i);
            if (widget == nullptr)
                continue;
            EXPECT_EQ(widget->parentWidget(), scroll->widget()) << i;
            EXPECT_TRUE(surface.contains(widget->geometry())) << i;
        }
    }
}

// The feature reports' dump shows its lines whole: the longest line (its offset and eight values)
// fits the report box beside its vertical scroll bar, without scrolling sideways.
TEST_F(MainWindowQt, AReportDumpLineFitsTheReportBox) {
    COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
    const auto index = platform::ui::FindControlIndex(dialog.Template(), control_ids::kReportText);
    ASSERT_TRUE(index);
    auto* box = qobject_cast<QPlainTextEdit*>(ControlWidget(dialog.Host(), *index));
    ASSERT_NE(box, nullptr);
    const std::vector<uint8_t> bytes(2052, 0xb0);
    const QString dump = QString::fromStdU16String(console::ReportDumpText(4, bytes));
    int widest = 0;
    const QFontMetrics metrics(box->font());
    for (const QString& line : dump.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int scrollBar = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int room = box->width() - scrollBar - 2 * box->frameWidth() -
                     2 * static_cast<int>(box->document()->documentMargin());
    EXPECT_LE(widest, room) << "a dump line is " << widest << " px, the box has " << room;
}

// The plain window opens with no control focused, so that no text cursor blinks in an identity
// box (and wakes the program) while it waits for a controller; the engineering window focuses its
// first control that takes the focus, as windows do.
TEST_F(MainWindowQt, OnlyTheEngineeringWindowOpensWithAFocusedControl) {
    auto bus = std::make_shared<platform::SimBus>();  // nothing attached: the window waits
    platform::InstallHidBus(bus);
    for (const bool engineering : {false, true}) {
        SCOPED_TRACE(engineering ? "engineering" : "plain");
        COstrelDlg dialog(backend_, ProgramMode{.engineering = engineering});
        int focused = platform::ui::kNoControlId;
        QWidget* focusWidget = nullptr;
        dialog.AddInitStep([&] {
            QDialog* window = WindowOf(dialog.Host());
            QTimer::singleShot(kFailsafeMs, window, [&] { dialog.EndDialog(kHungResult); });
            // Once the window is shown and active.
            QTimer::singleShot(50, window, [&, window] {
                focused = dialog.FocusedItem();
                focusWidget = window->focusWidget();
                dialog.EndDialog(platform::ui::kIdOk);
            });
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
        if (engineering) {
            EXPECT_NE(focused, platform::ui::kNoControlId);
        } else {
            EXPECT_EQ(focused, platform::ui::kNoControlId);
            EXPECT_EQ(qobject_cast<QLineEdit*>(focusWidget), nullptr);
        }
    }
    platform::InstallHidBus(nullptr);
}

// Presses and releases the key where the window sends it: its focused widget, else the window.
void PressKey(QDialog* window, int key, const QString& text) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The user has clicked into an identity field when the controller is plugged in; filling the
// identity disables that field. Enter and Space pressed during the update that follows press no
// button: the window stays and the update goes on writing sectors.
TEST_F(MainWindowQt, EnterAndSpaceDuringARunningUpdateChangeNothing) {
    constexpr uint8_t kSectorReportId = 0x0A;
    constexpr int kPollMs = 20;
    auto bus = std::make_shared<platform::SimBus>();
    platform::InstallHidBus(bus);
    emulator::VirtualController controller{emulator::Config{}};  // on the real clock
    const auto sectors = [&] {
        int count = 0;
        for (const auto& record : controller.Log().LargeSets(kSectorReportId)) count += record.ok;
        return count;
    };
    {
        COstrelDlg dialog(backend_);
        std::vector<int> cancels;
        dialog.Commands().Add(control_ids::kExit, platform::ui::Notification::Clicked, [&] {
            cancels.push_back(control_ids::kExit);
            dialog.EndDialog(platform::ui::kIdCancel);
        });
        int sectorsAtKeys = -1;
        QTimer driver;
        dialog.AddInitStep([&] {
            QDialog* window = WindowOf(dialog.Host());
            QTimer::singleShot(kFailsafeMs, window, [&] { dialog.EndDialog(kHungResult); });
            QTimer::singleShot(0, window, [&] {
                dialog.FocusItem(control_ids::kVendorIdEdit);
                EXPECT_EQ(dialog.FocusedItem(), control_ids::kVendorIdEdit);
                bus->Attach(controller.Device());
                driver.start(kPollMs);
            });
            QObject::connect(&driver, &QTimer::timeout, window, [&, window] {
                if (sectorsAtKeys < 0 && sectors() >= 1) {
                    EXPECT_FALSE(dialog.IsItemEnabled(control_ids::kVendorIdEdit));
                    EXPECT_EQ(dialog.FocusedItem(), platform::ui::kNoControlId);
                    sectorsAtKeys = sectors();
                    for (int i = 0; i < 2; ++i) {
                        PressKey(window, Qt::Key_Return, QStringLiteral("\r"));
                        PressKey(window, Qt::Key_Space, QStringLiteral(" "));
                    }
                    return;
                }
                if (sectorsAtKeys >= 0 && sectors() > sectorsAtKeys) {
                    driver.stop();
                    dialog.EndDialog(platform::ui::kIdOk);  // the run went on: the test ends it
                }
            });
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
        EXPECT_TRUE(cancels.empty());
        EXPECT_GT(sectorsAtKeys, 0);
        EXPECT_GT(sectors(), sectorsAtKeys);
    }
    controller.Release();
    platform::WaitForWorkers();
    platform::InstallHidBus(nullptr);
}

// Esc typed into an edit box of the engineering window stays in the box; the window runs on.
TEST_F(MainWindowQt, EscInAnEditBoxKeepsTheEngineeringWindow) {
    COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
    int escapes = 0;
    dialog.AddInitStep([&] {
        QDialog* window = WindowOf(dialog.Host());
        QTimer::singleShot(kFailsafeMs, window, [&] { dialog.EndDialog(kHungResult); });
        QTimer::singleShot(0, window, [&, window] {
            // Without a controller the boxes wait disabled; the test enables them as a
            // selection would.
            for (int box : {control_ids::kMemoryAddressEdit, control_ids::kSensorAddressEdit}) {
                dialog.EnableItem(box, true);
                dialog.FocusItem(box);
                EXPECT_EQ(dialog.FocusedItem(), box);
                PressKey(window, Qt::Key_Escape, QString());
                ++escapes;
            }
            dialog.EndDialog(platform::ui::kIdOk);  // still running: the test ends it
        });
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
    EXPECT_EQ(escapes, 2);
}

// Esc in the middle of the update, on the real backend: the window asks first (a question whose
// default button is No) and, answered No, stays while the update goes on writing sectors. The
// question is saved to the build folder's screenshots/ for a look.
TEST_F(MainWindowQt, EscDuringTheUpdateAsksFirstAndNoKeepsTheRun) {
    constexpr uint8_t kSectorReportId = 0x0A;
    constexpr int kPollMs = 20;
    auto bus = std::make_shared<platform::SimBus>();
    platform::InstallHidBus(bus);
    emulator::VirtualController controller{emulator::Config{}};  // on the real clock
    const auto sectors = [&] {
        int count = 0;
        for (const auto& record : controller.Log().LargeSets(kSectorReportId)) count += record.ok;
        return count;
    };
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    {
        COstrelDlg dialog(backend_);
        int sectorsAtEsc = -1;
        QString question;
        bool defaultNo = false;
        bool saved = false;
        QTimer driver;
        QTimer boxWatch;
        dialog.AddInitStep([&] {
            QDialog* window = WindowOf(dialog.Host());
            QTimer::singleShot(kFailsafeMs, window, [&] { dialog.EndDialog(kHungResult); });
            QTimer::singleShot(0, window, [&] {
                bus->Attach(controller.Device());
                driver.start(kPollMs);
            });
            QObject::connect(&boxWatch, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr)
                    return;
                boxWatch.stop();
                question = box->text();
                defaultNo = box->defaultButton() == box->button(QMessageBox::No);
                saved =
                    box->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/stop_question.png"));
                box->button(QMessageBox::No)->click();
            });
            QObject::connect(&driver, &QTimer::timeout, window, [&, window] {
                if (sectorsAtEsc < 0 && sectors() >= 1) {
                    sectorsAtEsc = sectors();
                    boxWatch.start(kPollMs);
                    PressKey(window, Qt::Key_Escape, QString());  // returns once answered
                    return;
                }
                if (sectorsAtEsc >= 0 && sectors() > sectorsAtEsc) {
                    driver.stop();
                    dialog.EndDialog(platform::ui::kIdOk);  // the run went on: the test ends it
                }
            });
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
        EXPECT_TRUE(question.contains(QStringLiteral("正在將韌體寫入控制器的 Flash")))
            << question.toStdString();
        EXPECT_TRUE(defaultNo);
        EXPECT_TRUE(saved);
        EXPECT_GT(sectors(), sectorsAtEsc);
    }
    controller.Release();
    platform::WaitForWorkers();
    platform::InstallHidBus(nullptr);
}

// "檔案合併" runs the merge dialog (template 103) modally over the engineering window: a window
// of its own with the template's caption and buttons, which blocks the main window while it runs;
// "取消" ends it and the main window goes on.
TEST_F(MainWindowQt, MergeDialogRunsModallyOverTheEngineeringWindow) {
    COstrelDlg dialog(backend_, ProgramMode{.engineering = true});
    QString caption;
    QStringList buttons;
    bool mainBlocked = false;
    bool mergeEnded = false;
    const auto buttonWithId = [](QWidget* window, int id) -> QPushButton* {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->property("controlId").toInt() == id)
                return button;
        }
        return nullptr;
    };
    dialog.AddInitStep([&] {
        QTimer::singleShot(kFailsafeMs, WindowOf(dialog.Host()),
                           [&] { dialog.EndDialog(kHungResult); });
        QTimer::singleShot(0, [&] {
            // Runs inside the merge dialog's modal loop.
            QTimer::singleShot(0, [&] {
                QWidget* merge = QApplication::activeModalWidget();
                if (merge == nullptr || merge == WindowOf(dialog.Host()))
                    return;
                caption = merge->windowTitle();
                for (QPushButton* button : merge->findChildren<QPushButton*>())
                    buttons << button->text();
                mainBlocked = WindowOf(dialog.Host())->isVisible() &&
                              QApplication::activeModalWidget() != WindowOf(dialog.Host());
                if (QPushButton* cancel = buttonWithId(merge, platform::ui::kIdCancel))
                    cancel->click();
            });
            QPushButton* merge =
                buttonWithId(WindowOf(dialog.Host()), control_ids::kMergeFilesButton);
            ASSERT_NE(merge, nullptr);
            merge->click();  // returns when the merge dialog has ended
            mergeEnded = true;
            dialog.EndDialog(platform::ui::kIdCancel);
        });
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
    EXPECT_TRUE(mergeEnded);
    EXPECT_EQ(caption, QStringLiteral("合併檔案"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("加入檔案"), QStringLiteral("確定"),
                                    QStringLiteral("取消")}));
    EXPECT_TRUE(mainBlocked);
    const auto font = QtBackend::FontInfo(MergeDialogTemplate());
    EXPECT_EQ(font.baseX, 6);
}

// Screenshots of the real window: as it starts (no device) and with a device shown during an
// update. Written to the build folder's screenshots/ for a look.
TEST_F(MainWindowQt, Screenshots) {
    struct Shot {
        const char* file;
        std::function<void(COstrelDlg&)> fill;
    };
    const Shot shots[] = {
        {"main_window.png",
         [](COstrelDlg& d) {
             d.EnableItem(control_ids::kDeviceList, false);
             for (int id : {control_ids::kFirmwareVersionButton, control_ids::kFirmwareVersionLabel,
                            control_ids::kFirmwareVersionEdit, control_ids::kVendorIdLabel,
                            control_ids::kProductIdLabel, control_ids::kManufacturerLabel,
                            control_ids::kDeviceNameLabel}) {
                 d.EnableItem(id, false);
             }
         }},
        {"main_window_device.png",
         [](COstrelDlg& d) {
             d.ComboAdd(control_ids::kDeviceList, u"[0]: Ostrel Gaming Mouse");
             d.ComboSelect(control_ids::kDeviceList, 0);
             d.EnableItem(control_ids::kDeviceList, false);
             d.SetItemText(control_ids::kVendorIdEdit, u"0x1d57");
             d.SetItemText(control_ids::kProductIdEdit, u"0xfa60");
             d.SetItemText(control_ids::kProductEdit, u"Ostrel Gaming Mouse");
             d.SetItemText(control_ids::kManufacturerEdit, u"Ostrel Peripherals Co., Ltd.");
             d.SetItemText(control_ids::kFirmwareVersionEdit, u"21");
             for (int id : {control_ids::kVendorIdEdit, control_ids::kProductIdEdit,
                            control_ids::kProductEdit, control_ids::kManufacturerEdit,
                            control_ids::kVendorIdLabel, control_ids::kProductIdLabel,
                            control_ids::kManufacturerLabel, control_ids::kDeviceNameLabel}) {
                 d.EnableItem(id, false);
             }
             d.ProgressSetRange(control_ids::kProgress, 0, 12);
             d.ProgressSetPosition(control_ids::kProgress, 5);
         }},
    };
    const auto font = QtBackend::FontInfo(MainDialogTemplate());
    std::printf("dialog font: %s %d pt, base units %d x %d px\n",
                QString::fromStdU16String(font.family).toUtf8().constData(), font.points,
                font.baseX, font.baseY);
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        COstrelDlg dialog(backend_);
        bool saved = false;
        dialog.AddInitStep([&] {
            shot.fill(dialog);
            QTimer::singleShot(0, [&] {
                const QPixmap pixmap = WindowOf(dialog.Host())->grab();
                saved = pixmap.save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/") +
                                    QString::fromLatin1(shot.file));
                dialog.EndDialog(platform::ui::kIdCancel);
            });
        });
        dialog.DoModal();
        EXPECT_TRUE(saved);
    }
}

}  // namespace
