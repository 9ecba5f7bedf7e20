// The merge dialog: joins several ".Dat" files into one. "加入檔案" appends the records of a
// chosen file to ConversionList (from its first record on, behind the records added before);
// "確定" saves the merged list through the ".Dat" save dialog (which asks before it replaces a
// file), says which file it wrote, and closes; "取消" closes and writes nothing. Its list shows
// each file added with its record count, and the total; its messages are boxes of its own.
#pragma once

#include <functional>
#include <string_view>

#include "imagefiles/image_files.h"
#include "imagefiles/image_records.h"
#include "platform/message_box.h"
#include "platform/ui/dialog.h"

namespace imagefiles {

// The buttons of the dialog's template: add, confirm (the OK command), cancel.
inline constexpr int kMergeAddButton = 3;
inline constexpr int kMergeConfirmButton = platform::ui::kIdOk;
inline constexpr int kMergeCancelButton = platform::ui::kIdCancel;
// The list of the files added (a read-only multi-line box).
inline constexpr int kMergeFileList = 1000;

inline constexpr std::u16string_view kNothingToMerge = u"沒有加入合併的檔案";

class CMergeDlg : public platform::ui::Dialog {
  public:
    // Shows an error message in a box owned by the given window (the program's ShowError); tells
    // in such a box that the file of the path was written.
    using MessageRoutine = std::function<void(platform::MessageBoxes& owner, std::u16string_view)>;

    // The dialog of this template, run modally over its owner.
    CMergeDlg(const platform::ui::DialogTemplate& dialogTemplate, platform::ui::Dialog& owner,
              ImageFileState& state, MessageRoutine showError, MessageRoutine tellWritten);
    ~CMergeDlg() override;

    // Records added since the dialog was made or last saved.
    int MergedCount() const { return mergedCount_; }

  protected:
    void OnCommand(int id, platform::ui::Notification notification) override;

  private:
    void OnAddFile();
    void OnConfirm();
    // Adds the file's line to the list and shows it with the total.
    void ListFile(std::u16string_view path, int records);

    ImageFileState& state_;
    ImageFiles files_;
    MessageRoutine tellWritten_;
    int mergedCount_ = 0;
    std::u16string listed_;
};

}  // namespace imagefiles
