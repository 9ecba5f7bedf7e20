/*
 * Runs the merge dialog: each add parses a chosen ".Dat" file into a temporary array and, when it
 * is good and fits, appends its records to ConversionList at mergedCount_, then lists the file and
 * the new total. Confirm sets ConversionList's count to the merged total and saves it through
 * SaveDatUntilWritten. Every message goes through the ImageFiles member, whose reporter shows it
 * as a box owned by this dialog.
 */
#include "imagefiles/merge_dialog.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "imagefiles/image_formats.h"
#include "platform/files.h"
#include "platform/text.h"

namespace imagefiles {
namespace {

// "/a/b.Dat  (3 筆記錄)" for each file added, then "合計 5 筆記錄".
constexpr std::u16string_view kListRecordsStart = u"  (";
constexpr std::u16string_view kListRecordsEnd = u" 筆記錄)\n";
constexpr std::u16string_view kListTotal = u"合計 ";
constexpr std::u16string_view kListTotalEnd = u" 筆記錄";

}  // namespace

CMergeDlg::CMergeDlg(const platform::ui::DialogTemplate& dialogTemplate,
                     platform::ui::Dialog& owner, ImageFileState& state, MessageRoutine showError,
                     MessageRoutine tellWritten)
    : Dialog(dialogTemplate, owner),
      state_(state),
      files_(state, *this,
             [this, show = std::move(showError)](std::u16string_view text) { show(*this, text); }),
      tellWritten_(std::move(tellWritten)) {}

CMergeDlg::~CMergeDlg() = default;

void CMergeDlg::OnCommand(int id, platform::ui::Notification notification) {
    if (notification == platform::ui::Notification::Clicked && id == kMergeAddButton) {
        OnAddFile();
        return;
    }
    if (notification == platform::ui::Notification::Clicked && id == kMergeConfirmButton) {
        OnConfirm();
        return;
    }
    Dialog::OnCommand(id, notification);
}

void CMergeDlg::OnAddFile() {
    const std::optional<std::u16string> path = files_.ChooseFile(ImageFileDialog::DatOpen);
    if (!path)
        return;
    const std::optional<platform::FileStart> file = platform::ReadFileStart(*path, kMaxDatBytes);
    if (!file) {
        files_.CannotOpen(*path);
        return;
    }
    // The 24576-byte array lives on the heap, and a refused file never reaches ConversionList.
    auto records = std::make_unique<RecordArray>();
    const DatParse parse = ParseDat(file->bytes, *records);
    if (parse.status == DatStatus::TooShort) {
        files_.ShowError()(kFileLengthError);
        return;
    }
    // The list never holds more than 8192 records: a file that would overflow it is refused
    // before any of its records is taken.
    if (static_cast<std::size_t>(mergedCount_) + static_cast<std::size_t>(parse.count) >
        kMaxRecords) {
        files_.ShowError()(kFileLengthError);
        return;
    }
    // Checked after the overflow test, so a count above 8192 is always told as kFileLengthError,
    // as is 8000 merged plus a 300-record file; a short record section within the limit is
    // kFileFormatError.
    if (parse.status != DatStatus::Loaded) {
        files_.ShowError()(kFileFormatError);
        return;
    }
    std::copy_n(records->begin(), parse.count,
                state_.ConversionList.Records.begin() + mergedCount_);
    mergedCount_ += parse.count;
    ListFile(*path, parse.count);
}

void CMergeDlg::ListFile(std::u16string_view path, int records) {
    listed_ += path;
    listed_ += kListRecordsStart;
    listed_ += platform::DecimalText(records);
    listed_ += kListRecordsEnd;
    std::u16string shown = listed_;
    shown += kListTotal;
    shown += platform::DecimalText(mergedCount_);
    shown += kListTotalEnd;
    // The whole text is set each time: listed_ keeps every earlier file line and the total follows
    // them.
    SetItemText(kMergeFileList, shown);
}

void CMergeDlg::OnConfirm() {
    // With nothing added the dialog still closes with OK after the message.
    if (mergedCount_ <= 0) {
        files_.ShowError()(kNothingToMerge);
        EndDialog(platform::ui::kIdOk);
        return;
    }
    // A file that cannot be written loses nothing of the merge: the dialog opens again.
    state_.ConversionList.Count = std::exchange(mergedCount_, 0);
    // mergedCount_ is already zero here, so MergedCount reports nothing pending whether or not the
    // save succeeds.
    if (files_.SaveDatUntilWritten())
        tellWritten_(*this, state_.CurrentPath.Text());
    EndDialog(platform::ui::kIdOk);
}

}  // namespace imagefiles
