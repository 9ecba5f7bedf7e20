/*
 * Wires the main window's conversion buttons to handlers that read image files through files_ into
 * the program-wide state and write the results. Each output goes through WriteOutputs: it refuses
 * any path whose folder cannot take it, asks once before replacing files that exist, writes in
 * order until a write fails, then names the files written. Many handlers rely on the preceding
 * load or MakeOutputName having set CurrentPath, from which the output's name comes.
 */
#include "app/file_tools.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app_support/control_ids.h"
#include "app_support/messages.h"
#include "imagefiles/exports.h"
#include "imagefiles/hex_text.h"
#include "imagefiles/output_names.h"

namespace {

constexpr uint8_t kErasedByte = 0xFF;
constexpr std::u16string_view kDataTableExtension = u".Data.Txt";
constexpr std::u16string_view kNameTableExtension = u".Name.Txt";

}  // namespace

// files_ reports errors through a lambda holding a reference to the main dialog, so its messages
// appear over the main window and the dialog must outlive this object.
FileTools::FileTools(MainWindowContext& context)
    : context_(context),
      files_(context.program.Files, context.dialog,
             [&dialog = context.dialog](std::u16string_view text) { ShowError(dialog, text); }) {}

void FileTools::Register(platform::ui::CommandTable& commands, platform::ui::TimerTable&) {
    namespace ids = control_ids;
    // Each button is registered for the Clicked notification only; the timer table goes unused.
    const auto add = [&commands](int id, std::function<void()> handler) {
        commands.Add(id, platform::ui::Notification::Clicked, std::move(handler));
    };
    add(ids::kBinConvertButton, [this] { OnBinToDat(); });
    add(ids::kTxtConvertButton, [this] { OnEepromTextToDat(); });
    add(ids::kDatToTxtButton, [this] { SaveVisibleText(false); });
    add(ids::kDatToETxtButton, [this] { SaveVisibleText(true); });
    add(ids::kBinToCButton, [this] { ExportProfileTables(); });
    add(ids::kMergeFilesButton, [this] { OnMergeFiles(); });
    add(ids::kMergeProgramButton, [this] { OnMergeProgram(); });
    add(ids::kCompare16KButton, [this] { OnCompare16K(); });
    add(ids::kBinCompareButton, [this] { OnCompareBin(); });
    add(ids::kSplit2KButton, [this] { OnSplit2K(); });
    add(ids::k24C128WButton, [this] { On24C128W(); });
    add(ids::kAsmConvertButton, [this] { OnSromToAsm(); });
    add(ids::kCConvertButton, [this] { OnSromToTable(); });
    add(ids::kDatConvertButton, [this] { OnSromToDat(); });
    add(ids::kEncryptFirmwareButton, [this] { OnFirmwareChecksum(); });
}

bool FileTools::SaveText(std::u16string_view path, const std::string& text) {
    return files_.SaveTextFile(path, text);
}

// Example: of paths a and b, only b exists, so one Yes/No question names just b. No, also the
// default, returns false. With none existing, no question is asked.
bool FileTools::MayReplace(std::span<const std::u16string> paths) {
    std::vector<std::u16string> existing;
    for (const std::u16string& path : paths) {
        if (platform::PathExists(path))
            existing.push_back(path);
    }
    if (existing.empty())
        return true;
    platform::BoxRequest question;
    question.text = imagefiles::TitledPathList(kReplaceFilesQuestion, existing);
    question.caption = std::u16string(kMessageCaption);
    question.icon = platform::BoxIcon::Question;
    question.buttons = platform::BoxButtons::YesNo;
    question.defaultNo = true;
    return context_.dialog.Show(question) == platform::BoxResult::Yes;
}

void FileTools::TellWritten(std::span<const std::u16string> paths) {
    if (!paths.empty())
        ShowInformation(context_.dialog, imagefiles::FilesWrittenText(paths));
}

bool FileTools::WriteOutputs(std::span<const std::u16string> paths,
                             const std::function<bool(std::size_t index)>& write) {
    // A folder that cannot take an output is said before any output is written.
    for (const std::u16string& path : paths) {
        // Every path is checked before MayReplace, so a bad folder for the last output stops the
        // conversion before any question or write.
        if (const std::optional<std::u16string> obstacle = imagefiles::WriteObstacleText(path)) {
            ShowError(context_.dialog, *obstacle);
            return false;
        }
    }
    if (!MayReplace(paths))
        return false;
    // Example: three paths whose second write fails give written = 1, so only the first is named
    // and false is returned. An empty list writes nothing and returns true.
    std::size_t written = 0;
    while (written < paths.size() && write(written)) ++written;
    TellWritten(paths.first(written));
    return written == paths.size();
}

bool FileTools::SaveDatOutput() {
    // The one output is CurrentPath as the preceding MakeOutputName left it; the write ignores its
    // index.
    const std::u16string path[] = {context_.program.Files.CurrentPath.Text()};
    return WriteOutputs(path, [this](std::size_t) { return files_.SaveDatFile(); });
}

bool FileTools::SaveTextOutput(const std::u16string& path, const std::string& text) {
    const std::u16string paths[] = {path};
    return WriteOutputs(paths, [&](std::size_t) { return SaveText(path, text); });
}

void FileTools::OnBinToDat() {
    if (!files_.LoadBinAsRecords())
        return;
    // A cancelled or failed load, or a name that cannot be made, ends the command before anything
    // is written.
    if (!files_.MakeOutputName(imagefiles::kDatExtension))
        return;
    SaveDatOutput();
}

bool FileTools::LoadEepromText() {
    const std::optional<std::string> text =
        files_.LoadText(imagefiles::ImageFileDialog::EepromTextOpen, imagefiles::kMaxTextFileBytes);
    if (!text)
        return false;
    const imagefiles::HexTextStatus status =
        imagefiles::ReadEepromText(*text, context_.program.Files.ConversionList);
    // Any status other than Read is reported through files_ and makes the caller stop before
    // writing.
    if (status != imagefiles::HexTextStatus::Read) {
        files_.ReportRefusedText(status);
        return false;
    }
    return true;
}

void FileTools::OnEepromTextToDat() {
    if (!LoadEepromText())
        return;
    if (!files_.MakeOutputName(imagefiles::kDatExtension))
        return;
    SaveDatOutput();
}

void FileTools::SaveVisibleText(bool mark) {
    imagefiles::PathText path;
    // make_unique keeps the record array off the stack; LoadDatFileTo fills it and path and
    // returns the record count.
    auto records = std::make_unique<imagefiles::RecordArray>();
    const int count = files_.LoadDatFileTo(path, *records);
    if (count <= 0)
        return;
    // The text goes beside the loaded file with its extension replaced, not to a path chosen in a
    // save dialog, so WriteOutputs asks before replacing it.
    const std::u16string name = imagefiles::MakeOutputName(path.Text(), imagefiles::kTxtExtension);
    SaveTextOutput(name, imagefiles::VisibleText(
                             std::span(*records).first(static_cast<std::size_t>(count)), mark));
}

void FileTools::ExportProfileTables() {
    imagefiles::ImageFileState& state = context_.program.Files;
    // A short image leaves the bytes past its end erased, never those of an earlier file.
    state.ImageBufferA.fill(kErasedByte);
    if (!files_.LoadBinAsRecords())
        return;
    const std::u16string base = imagefiles::WithoutExtension(state.CurrentPath.Text());
    // Example: an image loaded from p.bin gives p.Data.Txt and p.Name.Txt in the same folder. Both
    // texts are built before either file is written.
    const std::u16string paths[] = {base + std::u16string(kDataTableExtension),
                                    base + std::u16string(kNameTableExtension)};
    const std::string texts[] = {imagefiles::ProfileDataText(state.ImageBufferA),
                                 imagefiles::ProfileNameText(state.ImageBufferA)};
    WriteOutputs(paths, [&](std::size_t i) { return SaveText(paths[i], texts[i]); });
}

bool FileTools::ExportSromAsm() {
    const imagefiles::RecordList& list = context_.program.Files.ConversionList;
    // Only the first Count records are exported, written to CurrentPath as it stands, so the
    // caller sets that path first.
    return SaveTextOutput(context_.program.Files.CurrentPath.Text(),
                          imagefiles::SromAsmText(
                              std::span(list.Records).first(static_cast<std::size_t>(list.Count))));
}

bool FileTools::ExportSromTable() {
    const imagefiles::RecordList& list = context_.program.Files.ConversionList;
    return SaveTextOutput(context_.program.Files.CurrentPath.Text(),
                          imagefiles::SromTableText(
                              std::span(list.Records).first(static_cast<std::size_t>(list.Count))));
}
