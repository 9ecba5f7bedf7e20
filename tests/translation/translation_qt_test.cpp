// The main window on the Qt backend (offscreen) in the language the program chooses from the
// locale, as `ostrel` does without --lang: ctest runs this program under English and Chinese
// locales (LANG, LANGUAGE) and names the language expected in OSTREL_EXPECTED_LANGUAGE. Under
// English the window, its list lines and its boxes show the English texts; under Chinese (and
// the C locale) the program's own; the program reads its own texts back either way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/ostrel_dlg.h"
#include "app/resources/engineering_layout.h"
#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_inspect.h"
#include "tests/ui/qt_test_support.h"

namespace {

namespace ids = control_ids;
using platform::ui::qt::Language;
using platform::ui::qt::QtBackend;
using platform::ui::qt::WindowOf;

constexpr int kFailsafeMs = 10000;
constexpr int kHungResult = -99;

std::string ExpectedName() {
    const char* name = std::getenv("OSTREL_EXPECTED_LANGUAGE");
    return name ? name : "";
}

// The language that `ostrel` with these arguments chooses (app/main.cpp).
Language ProgramLanguage(std::initializer_list<std::string_view> arguments) {
    const std::vector<std::string_view> list(arguments);
    const CommandLine line = ParseCommandLine(list);
    return platform::ui::qt::ChosenLanguage(line.language);
}

struct Shown {
    const char* what;
    int id;  // a control of the window, or 0 for the window's caption
    std::u16string_view source;
    std::u16string_view english;
};

// A few texts of the engineering window: the caption, buttons, labels and a frame.
constexpr std::array kShown = {
    Shown{"caption", 0, kEngineeringCaption, u"Firmware Update V1.1 - Engineering mode"},
    Shown{"burn button", ids::kBurnButton, u"燒錄", u"Burn"},
    Shown{"supported chips button", ids::kSupportedChipsButton, u"本版本支援IC列表",
          u"Supported chips"},
    Shown{"update button", ids::kDfuUpdateButton, u"更新DFU", u"Update DFU"},
    Shown{"send command button", ids::kMouseCommandButton, u"滑鼠命令", u"Send command"},
    Shown{"group", ids::kScheduleGroup, u"Update Schedule", u"Update progress"},
    Shown{"label", ids::kDeviceNameLabel, u"Device Name:", u"Device name:"},
};

QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString ShownText(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    return {};
}

QWidget* WidgetWithId(QWidget* window, int id) {
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->property("controlId").toInt() == id)
            return child;
    }
    return nullptr;
}

TEST(WindowLanguage, TheLocaleChoosesUnlessTheOptionDoes) {
    const std::string expected = ExpectedName();
    ASSERT_TRUE(expected == "en" || expected == "zh_TW") << "OSTREL_EXPECTED_LANGUAGE unset";
    EXPECT_EQ(ProgramLanguage({}), expected == "en" ? Language::English : Language::Source);
    EXPECT_EQ(ProgramLanguage({"--lang", "en"}), Language::English);
    EXPECT_EQ(ProgramLanguage({"--lang=zh_TW", "--engineering"}), Language::Source);
}

TEST(WindowLanguage, TheWindowItsListAndItsBoxesShowTheChosenLanguage) {
    const bool english = ExpectedName() == "en";
    QtBackend backend(QtTestArgc(), QtTestArgv());
    backend.SetLanguage(ProgramLanguage({"--engineering"}));
    COstrelDlg dialog(backend, ProgramMode{.engineering = true});
    QString boxCaption;
    QString boxText;
    dialog.AddInitStep([&] {
        QDialog* window = WindowOf(dialog.Host());
        QTimer::singleShot(kFailsafeMs, window, [&] { dialog.EndDialog(kHungResult); });
        QTimer::singleShot(0, window, [&, window] {
            for (const Shown& shown : kShown) {
                SCOPED_TRACE(shown.what);
                const QString text = shown.id == 0 ? window->windowTitle()
                                                   : ShownText(WidgetWithId(window, shown.id));
                EXPECT_EQ(text, Q(english ? shown.english : shown.source));
                // The program reads its own text back, whatever the window shows.
                if (shown.id != 0) {
                    EXPECT_EQ(dialog.GetItemText(shown.id), shown.source);
                }
            }
            auto* commands = qobject_cast<QComboBox*>(WidgetWithId(window, ids::kCommandList));
            ASSERT_NE(commands, nullptr);
            ASSERT_EQ(commands->count(), 25);
            EXPECT_EQ(commands->itemText(16), english ? QStringLiteral("Reset system parameters")
                                                      : QStringLiteral("重設系統參數值"));
            EXPECT_EQ(dialog.ComboItemText(ids::kCommandList, 16), u"重設系統參數值");
            if (!QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR)))
                ADD_FAILURE() << "no screenshot folder";
            const std::string file = std::string(OSTREL_SCREENSHOT_DIR) + "/engineering-" +
                                     (english ? "en" : "zh_TW") + ".png";
            EXPECT_TRUE(QtBackend::SaveWindowImage(dialog.Host(), file));
            // A box: the list of supported chips, read while it is open, then closed.
            QTimer::singleShot(0, window, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    boxCaption = box->windowTitle();
                    boxText = box->text();
                    box->accept();
                }
            });
            auto* chips =
                qobject_cast<QPushButton*>(WidgetWithId(window, ids::kSupportedChipsButton));
            ASSERT_NE(chips, nullptr);
            chips->click();  // returns when the box has closed
            dialog.EndDialog(platform::ui::kIdCancel);
        });
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
    EXPECT_EQ(boxCaption, QStringLiteral("OSTREL V3"));
    const QString heading =
        english ? QStringLiteral("[ Supported chips ]") : QStringLiteral("[ 支援IC ]");
    EXPECT_TRUE(boxText.contains(heading)) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QStringLiteral("ZQ33"))) << boxText.toStdString();
}

// An error box of the program, composed by its message routine (a message and the sector's
// number): English says what to do next, Chinese keeps the program's own text. The box is saved
// with the screenshots.
TEST(WindowLanguage, AnErrorBoxSaysWhatToDoNextInEnglish) {
    const bool english = ExpectedName() == "en";
    QtBackend backend(QtTestArgc(), QtTestArgv());
    backend.SetLanguage(ProgramLanguage({}));
    COstrelDlg dialog(backend);
    QString caption;
    QString text;
    dialog.AddInitStep([&] {
        QDialog* window = WindowOf(dialog.Host());
        QTimer::singleShot(kFailsafeMs, window, [&] { dialog.EndDialog(kHungResult); });
        QTimer::singleShot(0, window, [&, window] {
            QTimer::singleShot(0, window, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr)
                    return;
                caption = box->windowTitle();
                text = box->text();
                box->adjustSize();
                const std::string file = std::string(OSTREL_SCREENSHOT_DIR) + "/error-box-" +
                                         (english ? "en" : "zh_TW") + ".png";
                QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
                EXPECT_TRUE(box->grab().save(QString::fromStdString(file)));
                box->accept();
            });
            EXPECT_EQ(ShowError(dialog, u"無法寫入 Sector No:", u"5"), platform::BoxResult::Ok);
            dialog.EndDialog(platform::ui::kIdCancel);
        });
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::kIdCancel);
    EXPECT_EQ(caption, english ? QStringLiteral("Firmware Update Message")
                               : QStringLiteral("Frimware Update Message"));
    EXPECT_EQ(text, english ? QStringLiteral("Could not write sector 5. Unplug the mouse, plug it "
                                             "in again and start the updater again: the update "
                                             "resumes from its boot loader.")
                            : QStringLiteral("無法寫入 Sector No:5"));
}

// Under English, the translated labels and buttons of the engineering window fit their boxes:
// a translation longer than the box it was given would be cut off.
TEST(WindowLanguage, EnglishTextsFitTheirBoxes) {
    if (ExpectedName() != "en")
        GTEST_SKIP() << "the program's own texts are checked by the main window's tests";
    QtBackend backend(QtTestArgc(), QtTestArgv());
    backend.SetLanguage(Language::English);
    COstrelDlg dialog(backend, ProgramMode{.engineering = true});
    QWidget* window = WindowOf(dialog.Host());
    constexpr int kButtonPadding = 4;  // a button's frame on each side
    int checked = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const int id = widget->property("controlId").toInt();
        // "VID: ??" and "PID: ??" wrap after the colon in either language (README).
        if (id == ids::kVendorIdLabel || id == ids::kProductIdLabel || widget->isHidden())
            continue;
        const QFontMetrics metrics(widget->font());
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            ++checked;
            EXPECT_LE(metrics.horizontalAdvance(button->text()),
                      button->width() - 2 * kButtonPadding)
                << button->text().toStdString();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            ++checked;
            // On one line, as the main window's own texts are measured.
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
            EXPECT_LE(metrics.height(), label->height()) << label->text().toStdString();
        }
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
