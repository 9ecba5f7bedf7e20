// Whole-file access by UTF-16 path, as the program's file tools read and write their files:
// opened, read or written whole, and closed within one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The start of a file, read up to a limit that the reader names.
struct FileStart {
    std::vector<uint8_t> bytes;  // at most the limit
    bool more = false;           // the file goes on past the limit
    // The file's whole length: the bytes read when it ended within the limit, else the size that
    // the file system gives for a regular file. Nothing for a longer file that has no size (a
    // device, a pipe).
    std::optional<uint64_t> length;
};

// The first maxBytes bytes of the file (all of it when shorter), and whether more follow; nothing
// when it cannot be read (missing, a folder, no permission). The cause goes to `error` when given.
// Never holds more than maxBytes bytes in memory, whatever the file's size.
std::optional<FileStart> ReadFileStart(const std::u16string& path, std::size_t maxBytes,
                                       std::error_code* error = nullptr);

// The file's bytes; nothing when it cannot be read or is longer than maxBytes (error
// std::errc::file_too_large).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::u16string& path, std::size_t maxBytes,
                                                  std::error_code* error = nullptr);

// The steps of a whole-file write, in the order they run.
enum class WriteStep {
    Resolve,          // following a symbolic link at the path to the file it names
    CreateTemporary,  // the temporary file beside the target
    Write,
    SyncFile,
    Close,
    Rename,      // the temporary file takes the target's place
    SyncFolder,  // the folder's entry is on disk
};

struct WriteFailure {
    WriteStep step = WriteStep::Resolve;
    std::error_code error;
    std::size_t bytesWritten = 0;  // of the new content, before the failure
};

// Replaces the file's content with the bytes, or creates it. The bytes go to a temporary file in
// the target's folder, are flushed to disk, and the temporary file is renamed over the target;
// then the folder is flushed too. A failure at any step leaves the old file as it was (unless
// only the folder flush failed: the new file is then in place, but the write is still reported
// as failed) and removes the temporary file. A symbolic link at the path is followed: its target
// file is replaced, the link stays. An existing file is replaced only when this process may
// write it (faccessat with the effective ids): a file that the user may not write fails the
// Resolve step (EACCES, EROFS, ...) and stays as it was, although the rename could replace it.
// A replaced file keeps its permissions; a new one gets the usual ones (0666 less the umask).
// A write past the process's file-size limit fails with EFBIG: SIGXFSZ is blocked for the
// calling thread during the write, and the one that the write raised is taken off again.
bool WriteWholeFile(const std::u16string& path, std::span<const uint8_t> bytes,
                    std::error_code* error = nullptr);
// The same, telling which step failed and how much of the content had been written.
bool WriteWholeFile(const std::u16string& path, std::span<const uint8_t> bytes,
                    WriteFailure& failure);

// What stands in the way of a whole-file write to the path now, checked as WriteWholeFile checks
// it and without writing anything: for a run that writes its file at its end, so that the user
// hears of it before the run. Nothing when the write could take place (the write itself still
// checks everything again).
struct WriteObstacle {
    // The folder cannot take the file: missing, not a folder, or no right to write in it.
    // Otherwise the path itself: a folder, a link loop, or a file this user may not write.
    bool folder = false;
    std::u16string where;  // the folder, or the file (links followed)
    std::error_code error;
};
std::optional<WriteObstacle> FindWriteObstacle(const std::u16string& path);

// For tests: called before each step of every write with the step; a non-zero errno value makes
// that step fail with it. An empty hook removes it.
using WriteFaultHook = std::function<int(WriteStep)>;
void SetWriteFaultHook(WriteFaultHook hook);

// A position where two files differ, with the byte of each.
struct FileDifference {
    uint64_t position = 0;
    uint8_t first = 0;
    uint8_t second = 0;
};

// Reads the two files side by side from `offset` up to the end of the shorter one, a chunk at a
// time (never more than one chunk of each in memory), and puts the first position where they
// differ into `difference` (nothing when they do not differ there). False, with the cause in
// `error` when given, when either file cannot be read.
bool FindFirstDifference(const std::u16string& first, const std::u16string& second, uint64_t offset,
                         std::optional<FileDifference>& difference,
                         std::error_code* error = nullptr);

// Removes the file, only when this process may write it (the rule of WriteWholeFile): false, with
// the cause in `error` when given, when it may not or when removing it fails.
bool RemoveFile(const std::u16string& path, std::error_code* error = nullptr);

// A file written a line at a time, for a log that must keep every line written when the program
// ends abruptly: each line goes to the file with one write as it comes (no buffer in the
// process), and Close flushes it to disk. Created by the rules of WriteWholeFile's target: a
// symbolic link at the path is followed to its file, an existing file is replaced only when this
// process may write it, and a folder, a device or a pipe is refused (EISDIR, EINVAL).
class LineFile {
  public:
    // Nothing, with the cause in `error` when given, when the file cannot be made.
    static std::unique_ptr<LineFile> Create(const std::u16string& path,
                                            std::error_code* error = nullptr);
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Writes the text whole; false with the cause when the write failed.
    bool Append(std::string_view text, std::error_code* error = nullptr);
    // Flushes the file to disk and closes it; later appends fail (EBADF).
    bool Close(std::error_code* error = nullptr);

  private:
    explicit LineFile(int fd) : fd_(fd) {}
    int fd_;
};

// The process's current folder; empty when it cannot be determined.
std::u16string CurrentDirectory();

// True when something exists under the path (a file or a folder).
bool PathExists(const std::u16string& path);

}  // namespace platform
