// The file operations' dialogs on the Qt backend (offscreen): filters, default extension, and the
// question before a save replaces an existing file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "imagefiles/image_files.h"
#include "imagefiles/image_formats.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_backend.h"
#include "tests/ui/qt_test_support.h"

namespace imagefiles {
namespace {

namespace fs = std::filesystem;

// Polling every 10 ms for up to 500 tries gives a modal window about five seconds to appear before
// the test fails.
constexpr int kModalPollMs = 10;
constexpr int kModalPollTries = 500;

const platform::ui::DialogTemplate& WindowTemplate() {
    // A one-button window, with Exit on kIdCancel, is enough to build the Dialog that ImageFiles
    // needs.
    static const platform::ui::DialogTemplate dialogTemplate{
        501,
        u"Files",
        100,
        40,
        u"MS Shell Dlg",
        8,
        false,
        {{platform::ui::kIdCancel, platform::ui::ControlKind::PushButton, u"Exit", 5, 5, 40, 14}},
    };
    return dialogTemplate;
}

// Runs `action` on the next active modal window of type T.
template <typename T>
void WhenModalAppears(std::function<void(T*)> action) {
    // The watcher must be armed before the call that opens the modal window, so that its timer
    // fires inside that window's own event loop. The timer deletes itself with deleteLater once it
    // has found the window or given up. The shared counter keeps the try count across the copies
    // of the lambda.
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(widget);
        } else if (++*tries > kModalPollTries) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    poll->start(kModalPollMs);
}

void TypeAndAccept(QFileDialog* dialog, const QString& name) {
    // Finding the name field by its object name depends on Qt's own widget dialog, not a native
    // one. The ASSERT leaves this function early if the field is missing.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
    static_cast<QDialog*>(dialog)->accept();
}

class ImageFilesQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and leftovers from an earlier run are removed.
        // The working directory moves into the folder here and is restored in TearDown.
        folder_ =
            fs::temp_directory_path() / ("ostrel-imagefiles-qt-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        // The program started here: its dialogs open here until a file is chosen elsewhere.
        state_->CurrentFolder = platform::FromUtf8(folder_.string());
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    std::u16string PathOf(const char* name) const {
        return platform::FromUtf8((folder_ / name).string());
    }

    // Members are built in declaration order, so the backend exists before dialog_ and dialog_
    // before files_. state_ and messages_ are declared before files_, which refers to both.
    platform::ui::qt::QtBackend backend_{QtTestArgc(), QtTestArgv()};
    platform::ui::Dialog dialog_{WindowTemplate(), backend_};
    std::unique_ptr<ImageFileState> state_ = std::make_unique<ImageFileState>();
    std::vector<std::u16string> messages_;
    // Every message that ImageFiles shows is collected, so each test can check that none appeared.
    ImageFiles files_{*state_, dialog_,
                      [this](std::u16string_view text) { messages_.emplace_back(text); }};
    fs::path folder_;
    fs::path previous_;
};

TEST_F(ImageFilesQtTest, DatSaveDialogAddsItsExtensionAndAsksBeforeReplacing) {
    ASSERT_TRUE(platform::WriteWholeFile(PathOf("dump.Dat"), std::vector<uint8_t>{0, 0}));
    struct Case {
        QMessageBox::StandardButton answer;
        bool chosen;
    };
    // "dump.Dat" already exists, so typing "dump" and taking the default suffix "Dat" makes the
    // replace question appear. After No the file dialog stays open, and a zero-delay timer rejects
    // it. The QPointer guards against the dialog already being gone. After Yes, that path is
    // chosen.
    for (const Case c : {Case{QMessageBox::No, false}, Case{QMessageBox::Yes, true}}) {
        SCOPED_TRACE(c.chosen);
        // Resetting the path on each pass shows that a refused replace leaves the current path as
        // it was.
        state_->CurrentPath.Assign(u"/before.Dat");
        bool asked = false;
        QPointer<QFileDialog> fileDialog;
        WhenModalAppears<QFileDialog>([&](QFileDialog* dialog) {
            fileDialog = dialog;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->nameFilters(),
                      (QStringList{QStringLiteral("Eeprom File (*.Dat) (*.dat)"),
                                   QStringLiteral("All Files (*.*) (*)")}));
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("Dat"));
            // The question appears inside the accept call, so its watcher must be armed before
            // TypeAndAccept runs.
            WhenModalAppears<QMessageBox>([&](QMessageBox* box) {
                asked = true;
                box->button(c.answer)->click();
                if (c.answer == QMessageBox::No)
                    QTimer::singleShot(0, [&] {
                        if (fileDialog)
                            fileDialog->reject();
                    });
            });
            TypeAndAccept(dialog, QStringLiteral("dump"));
        });
        EXPECT_EQ(files_.ChooseDatSavePath(), c.chosen);
        EXPECT_TRUE(asked);
        EXPECT_EQ(state_->CurrentPath.Text(), c.chosen ? PathOf("dump.Dat") : u"/before.Dat");
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ImageFilesQtTest, DatOpenDialogLoadsTheChosenFile) {
    const SEepromRecord records[] = {SEepromRecord::At(0x0010, 0xAB)};
    ASSERT_TRUE(platform::WriteWholeFile(PathOf("cfg.DAT"), SerializeDat(records)));
    WhenModalAppears<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("Dat"));
        TypeAndAccept(dialog, QStringLiteral("cfg.DAT"));
    });
    // The file holds one serialized record, so the load returns 1, stores that record first in
    // LoadList, and sets the chosen path as current.
    EXPECT_EQ(files_.LoadDatFile(), 1);
    EXPECT_EQ(state_->LoadList.Records[0], records[0]);
    EXPECT_EQ(state_->CurrentPath.Text(), PathOf("cfg.DAT"));
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace imagefiles
