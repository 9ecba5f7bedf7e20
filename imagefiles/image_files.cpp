/*
 * Joins the file dialogs, the platform's reads and writes, and the image parsers for the window's
 * file commands. A command picks its path through ChoosePath, which also updates the shared
 * CurrentFolder. Most commands then store the path in state_.CurrentPath, read at most a fixed
 * number of bytes and hand them to a parser. A failure is shown through showError_ as an open,
 * length or format error, and the command returns 0, false or nullopt. Every write goes through
 * Write, which turns the failing platform step into one of the same messages.
 */
#include "imagefiles/image_files.h"

#include <limits>
#include <utility>

#include "imagefiles/image_formats.h"
#include "imagefiles/output_names.h"
#include "platform/files.h"

namespace imagefiles {
namespace {

// LoadDat's result for a file that could not be loaded (its message shown).
constexpr int kLoadFailed = -1;
// For Write: every failure after the file was created is a length error.
constexpr std::size_t kLengthErrorOnly = std::numeric_limits<std::size_t>::max();

}  // namespace

// The title comes first, then each path on a line of its own; with no paths, only the title.
std::u16string TitledPathList(std::u16string_view title, std::span<const std::u16string> paths) {
    std::u16string text(title);
    for (const std::u16string& path : paths) {
        text += u'\n';
        text += path;
    }
    return text;
}

std::u16string FilesWrittenText(std::span<const std::u16string> paths) {
    return TitledPathList(kFilesWritten, paths);
}

// Returns nullopt when the platform finds nothing in the way; otherwise the folder or file
// message, followed by where the obstacle lies.
std::optional<std::u16string> WriteObstacleText(std::u16string_view path) {
    const std::optional<platform::WriteObstacle> obstacle =
        platform::FindWriteObstacle(std::u16string(path));
    if (!obstacle)
        return std::nullopt;
    std::u16string text(obstacle->folder ? kCannotWriteFolder : kCannotWriteFile);
    text += obstacle->where;
    return text;
}

ImageFiles::ImageFiles(ImageFileState& state, platform::ui::Dialog& dialog, ErrorReporter showError)
    : state_(state), dialog_(dialog), showError_(std::move(showError)) {}

void ImageFiles::CannotOpen(std::u16string_view path) {
    std::u16string text(kCannotOpenFile);
    text += path;
    showError_(text);
}

std::optional<std::u16string> ImageFiles::ChoosePath(ImageFileDialog which,
                                                     std::u16string_view folder) {
    platform::ui::FileDialogRequest request = FileDialogFor(which);
    // Without a folder of its own the dialog opens where the last file was chosen.
    request.folder = folder.empty() ? state_.CurrentFolder : std::u16string(folder);
    std::optional<std::u16string> path = dialog_.ShowFileDialog(request);
    if (!path)
        return std::nullopt;
    // The chosen folder is kept even when the path is then refused for its length, so the next
    // dialog opens there.
    if (std::u16string chosenFolder = FolderOf(*path); !chosenFolder.empty())
        state_.CurrentFolder = std::move(chosenFolder);
    // A path that PathText cannot hold is reported as an open failure and dropped.
    if (!PathText::Fits(*path)) {
        CannotOpen(*path);
        return std::nullopt;
    }
    return path;
}

std::optional<std::u16string> ImageFiles::ChooseFile(ImageFileDialog which,
                                                     std::u16string_view folder) {
    return ChoosePath(which, folder);
}

// A '/' is added unless the folder is empty or already ends in one: "a/b" and "x.dat" give
// "a/b/x.dat", and an empty folder gives the bare name.
std::u16string ImageFiles::InCurrentFolder(std::u16string_view name) const {
    std::u16string path = state_.CurrentFolder;
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += name;
    return path;
}

// TooMany is a length error; a bad word or a dangling address is a format error; Read shows
// nothing.
void ImageFiles::ReportRefusedText(HexTextStatus status) {
    switch (status) {
        case HexTextStatus::Read:
            return;
        case HexTextStatus::TooMany:
            showError_(kFileLengthError);
            return;
        case HexTextStatus::NotANumber:
        case HexTextStatus::DanglingAddress:
            showError_(kFileFormatError);
            return;
    }
}

// Returns ParseDat's record count, or kLoadFailed once the message has been shown. The last return
// covers a status outside the switch.
int ImageFiles::LoadDat(const std::u16string& path, std::span<SEepromRecord, kMaxRecords> records) {
    const std::optional<platform::FileStart> file = platform::ReadFileStart(path, kMaxDatBytes);
    if (!file) {
        CannotOpen(path);
        return kLoadFailed;
    }
    const DatParse parse = ParseDat(file->bytes, records);
    switch (parse.status) {
        case DatStatus::Loaded:
            return parse.count;
        case DatStatus::TooShort:
            showError_(kFileLengthError);
            return kLoadFailed;
        case DatStatus::CountTooLarge:
        case DatStatus::Truncated:
            showError_(kFileFormatError);
            return kLoadFailed;
    }
    return kLoadFailed;
}

// CurrentPath is set before the load, so it names the chosen file even when the load fails;
// LoadList.Count changes only on success. A cancel and a failure both return 0.
int ImageFiles::LoadDatFile() {
    const std::optional<std::u16string> path = ChoosePath(ImageFileDialog::DatOpen);
    if (!path)
        return 0;
    state_.CurrentPath.Assign(*path);
    const int count = LoadDat(*path, state_.LoadList.Records);
    if (count == kLoadFailed)
        return 0;
    state_.LoadList.Count = count;
    return count;
}

// Works like LoadDatFile, but into the caller's path and records, leaving CurrentPath and LoadList
// untouched.
int ImageFiles::LoadDatFileTo(PathText& path, std::span<SEepromRecord, kMaxRecords> records) {
    const std::optional<std::u16string> chosen = ChoosePath(ImageFileDialog::DatOpen);
    if (!chosen)
        return 0;
    path.Assign(*chosen);
    const int count = LoadDat(*chosen, records);
    return count == kLoadFailed ? 0 : count;
}

bool ImageFiles::LoadBinAsRecords() {
    const std::optional<std::u16string> path = ChoosePath(ImageFileDialog::BinOpen);
    if (!path)
        return false;
    state_.CurrentPath.Assign(*path);
    const std::optional<platform::FileStart> file =
        platform::ReadFileStart(*path, kImageBufferBytes);
    if (!file) {
        CannotOpen(*path);
        return false;
    }
    // When BinToRecords returns zero records, that is shown as a length error.
    if (BinToRecords(file->bytes, state_.ImageBufferA, state_.ConversionList) == 0) {
        showError_(kFileLengthError);
        return false;
    }
    return true;
}

// Refuses before any dialog is shown when maxBytes is zero or the buffer is smaller than maxBytes.
// PlaceBinImage gets the `more` flag of a file that holds bytes beyond maxBytes, and any status
// other than Loaded is shown as a length error.
int ImageFiles::LoadBinFile(std::span<uint8_t> buffer, std::size_t maxBytes) {
    if (maxBytes == 0 || buffer.size() < maxBytes)
        return 0;
    const std::optional<std::u16string> path = ChoosePath(ImageFileDialog::BinOpen);
    if (!path)
        return 0;
    state_.CurrentPath.Assign(*path);
    const std::optional<platform::FileStart> file = platform::ReadFileStart(*path, maxBytes);
    if (!file) {
        CannotOpen(*path);
        return 0;
    }
    const BinLoad load = PlaceBinImage(file->bytes, file->more, buffer, maxBytes);
    if (load.status != BinStatus::Loaded) {
        showError_(kFileLengthError);
        return 0;
    }
    return static_cast<int>(load.count);
}

// A failure while resolving the path or creating the temporary file is an open error. A failure at
// any later step compares bytesWritten with countBytes: fewer bytes is a length error, at least as
// many a format error. With kLengthErrorOnly, every later failure is a length error.
bool ImageFiles::Write(std::u16string_view path, std::span<const uint8_t> bytes,
                       std::size_t countBytes) {
    if (path.empty() || !PathText::Fits(path)) {
        CannotOpen(path);
        return false;
    }
    platform::WriteFailure failure;
    if (platform::WriteWholeFile(std::u16string(path), bytes, failure))
        return true;
    switch (failure.step) {
        case platform::WriteStep::Resolve:
        case platform::WriteStep::CreateTemporary:
            CannotOpen(path);
            break;
        default:
            showError_(failure.bytesWritten < countBytes ? kFileLengthError : kFileFormatError);
            break;
    }
    return false;
}

bool ImageFiles::SaveDatFile() {
    const RecordList& list = state_.ConversionList;
    // A count outside 0 to kMaxRecords is refused before anything is written.
    if (list.Count < 0 || static_cast<std::size_t>(list.Count) > kMaxRecords) {
        showError_(kFileFormatError);
        return false;
    }
    const std::vector<uint8_t> bytes =
        SerializeDat(std::span(list.Records).first(static_cast<std::size_t>(list.Count)));
    // A write that fails before the count is out is a length error, after it a format error.
    return Write(state_.CurrentPath.Text(), bytes, kDatCountBytes);
}

bool ImageFiles::SaveBinFile(std::u16string_view path, std::span<const uint8_t> bytes) {
    return Write(path, bytes, kLengthErrorOnly);
}

// Returns false on a cancel, on a refused path, or when CurrentPath does not take the path.
bool ImageFiles::ChooseDatSavePath() {
    const std::optional<std::u16string> path = ChoosePath(ImageFileDialog::DatSave);
    if (!path)
        return false;
    return state_.CurrentPath.Assign(*path);
}

// Asks again until a save succeeds or the dialog is cancelled. An obstacle shows its text with
// kNotSavedYet appended, and a failed write shows Write's message, before the dialog comes back.
bool ImageFiles::SaveDatUntilWritten() {
    while (ChooseDatSavePath()) {
        if (const std::optional<std::u16string> obstacle =
                WriteObstacleText(state_.CurrentPath.Text())) {
            showError_(*obstacle + std::u16string(kNotSavedYet));
            continue;
        }
        if (SaveDatFile())
            return true;
    }
    return false;
}

// Builds the name from CurrentPath and stores it there; when PathText refuses it, the name is
// shown as an open error.
bool ImageFiles::MakeOutputName(std::u16string_view extension) {
    const std::u16string name = imagefiles::MakeOutputName(state_.CurrentPath.Text(), extension);
    if (state_.CurrentPath.Assign(name))
        return true;
    CannotOpen(name);
    return false;
}

bool ImageFiles::MakeSuffixedOutputName(std::u16string_view extension) {
    const std::u16string name =
        imagefiles::MakeSuffixedOutputName(state_.CurrentPath.Text(), extension);
    if (state_.CurrentPath.Assign(name))
        return true;
    CannotOpen(name);
    return false;
}

std::optional<std::vector<std::string>> ImageFiles::LoadTextFile(ImageFileDialog which,
                                                                 std::size_t maxBytes) {
    // TextFileLines splits the whole file into lines; the read refuses any file longer than
    // maxBytes.
    const std::optional<std::vector<uint8_t>> bytes = LoadBytes(which, maxBytes);
    if (!bytes)
        return std::nullopt;
    return TextFileLines(*bytes);
}

std::optional<std::string> ImageFiles::LoadText(ImageFileDialog which, std::size_t maxBytes) {
    const std::optional<std::vector<uint8_t>> bytes = LoadBytes(which, maxBytes);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> ImageFiles::LoadBytes(ImageFileDialog which,
                                                          std::size_t maxBytes) {
    const std::optional<std::u16string> path = ChoosePath(which);
    if (!path)
        return std::nullopt;
    state_.CurrentPath.Assign(*path);
    const std::optional<platform::FileStart> file = platform::ReadFileStart(*path, maxBytes);
    if (!file) {
        CannotOpen(*path);
        return std::nullopt;
    }
    // A file longer than maxBytes is refused as a length error rather than cut short, whereas
    // LoadBinFile leaves that decision to PlaceBinImage.
    if (file->more) {
        showError_(kFileLengthError);
        return std::nullopt;
    }
    return file->bytes;
}

bool ImageFiles::SaveTextFile(std::u16string_view path, std::string_view text) {
    // TextFileBytes turns the text into the file's bytes, and Write treats every failure after the
    // file is created as a length error.
    const std::vector<uint8_t> bytes = TextFileBytes(text);
    return Write(path, bytes, kLengthErrorOnly);
}

}  // namespace imagefiles
