#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// A short hidden name in the target's folder, so that even a target name of the longest length
// the file system allows gets a temporary file beside it.
constexpr const char* kTempName = ".ostrel-tmp-XXXXXX";
constexpr mode_t kNewFileMode = 0666;  // before the umask, as a plain open would create it
constexpr mode_t kPermissionBits = 07777;
// Links followed at most, as the kernel does before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
constexpr char kSeparator = '/';

std::mutex g_hookMutex;
WriteFaultHook g_faultHook;

std::error_code ErrorOf(int code) {
    return std::error_code(code, std::generic_category());
}

void SetError(std::error_code* error, int code) {
    if (error)
        *error = ErrorOf(code);
}

// The errno value that the test hook chooses for this step; 0 to go on.
int InjectedFault(WriteStep step) {
    std::lock_guard lock(g_hookMutex);
    return g_faultHook ? g_faultHook(step) : 0;
}

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and reports whether the close succeeded (written data may fail only here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TempFile {
  public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!kept_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

  private:
    std::string path_;
    bool kept_ = false;
};

// While it lives, SIGXFSZ is blocked for the calling thread: a write past the process's file-size
// limit then fails with EFBIG instead of ending the program. A SIGXFSZ that such a write raised
// is taken off the thread before the old signal mask returns; one that was pending before stays.
class FileSizeSignalBlock {
  public:
    FileSizeSignalBlock() {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &signal_, &previous_) == 0;
        wasPending_ = Pending();
    }
    ~FileSizeSignalBlock() {
        if (!blocked_)
            return;
        if (!wasPending_ && Pending()) {
            const struct timespec noWait {};
            while (::sigtimedwait(&signal_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
    FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

  private:
    static bool Pending() {
        sigset_t pending;
        sigemptyset(&pending);
        return ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }

    sigset_t signal_{};
    sigset_t previous_{};
    bool blocked_ = false;
    bool wasPending_ = false;
};

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(kSeparator);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file that a write to the path replaces: the path itself, or the file that the chain of
// symbolic links at it ends in (which need not exist yet). 0 or the errno value.
int ResolveLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= target.size())
            return ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == kSeparator ? target : FolderOf(path) + kSeparator + target;
    }
    return ELOOP;
}

// The file that a write to the path replaces (ResolveLinks), checked as the write checks it: 0
// or the errno value. An existing file's permission bits go to `existingMode`.
int ResolveTarget(std::string& target, std::optional<mode_t>& existingMode) {
    if (target.empty())
        return ENOENT;
    if (const int code = ResolveLinks(target))
        return code;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(existing.st_mode))
        return EISDIR;
    // The rename would replace even a file that the user may not write: only one that this
    // process could open for writing is replaced.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    existingMode = existing.st_mode & kPermissionBits;
    return 0;
}

// Writes all bytes; the count written so far goes to `written`. 0 or the errno value.
int WriteAll(int fd, std::span<const uint8_t> bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Flushes the folder's entries. File systems that cannot flush a folder say EINVAL; that is no
// failure of the write.
int SyncFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return errno;
    if (::fsync(dir.Get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

class Writer {
  public:
    explicit Writer(WriteFailure& failure) : failure_(failure) {}

    // Runs one step: the hook may fail it first, else `action` gives 0 or an errno value.
    template <typename Action>
    bool Step(WriteStep step, Action&& action) {
        int code = InjectedFault(step);
        if (code == 0)
            code = action();
        if (code == 0)
            return true;
        failure_.step = step;
        failure_.error = ErrorOf(code);
        return false;
    }

  private:
    WriteFailure& failure_;
};

int ErrnoOr(bool ok) {
    return ok ? 0 : errno;
}

}  // namespace

std::optional<FileStart> ReadFileStart(const std::u16string& path, std::size_t maxBytes,
                                       std::error_code* error) {
    const std::string native = ToUtf8(path);
    FileDescriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        SetError(error, errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        SetError(error, errno);
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        SetError(error, EISDIR);
        return std::nullopt;
    }
    FileStart start;
    const auto sizeOnDisk = static_cast<uint64_t>(info.st_size);
    const bool regular = S_ISREG(info.st_mode);
    uint8_t chunk[kReadChunk];
    for (;;) {
        // One byte past the limit tells whether the file goes on.
        const std::size_t room = maxBytes - start.bytes.size();
        const std::size_t wanted = room >= sizeof chunk ? sizeof chunk : room + 1;
        const ssize_t n = ::read(file.Get(), chunk, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetError(error, errno);
            return std::nullopt;
        }
        if (n == 0) {
            start.length = start.bytes.size();
            return start;
        }
        const std::size_t keep = std::min(room, static_cast<std::size_t>(n));
        start.bytes.insert(start.bytes.end(), chunk, chunk + keep);
        if (keep < static_cast<std::size_t>(n)) {
            start.more = true;
            // A file that grew since it was opened is at least as long as what was read.
            if (regular)
                start.length = std::max<uint64_t>(sizeOnDisk, start.bytes.size() + 1);
            return start;
        }
    }
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::u16string& path, std::size_t maxBytes,
                                                  std::error_code* error) {
    std::optional<FileStart> start = ReadFileStart(path, maxBytes, error);
    if (!start)
        return std::nullopt;
    if (start->more) {
        SetError(error, EFBIG);
        return std::nullopt;
    }
    return std::move(start->bytes);
}

bool WriteWholeFile(const std::u16string& path, std::span<const uint8_t> bytes,
                    WriteFailure& failure) {
    failure = WriteFailure{};
    const FileSizeSignalBlock fileSizeSignal;
    Writer writer(failure);
    std::string target = ToUtf8(path);
    mode_t mode = kNewFileMode & ~CurrentUmask();
    const bool resolved = writer.Step(WriteStep::Resolve, [&] {
        std::optional<mode_t> existingMode;
        if (const int code = ResolveTarget(target, existingMode))
            return code;
        if (existingMode)
            mode = *existingMode;
        return 0;
    });
    if (!resolved)
        return false;

    const std::string folder = FolderOf(target);
    std::string tempPath = folder + kSeparator + kTempName;
    int fd = -1;
    if (!writer.Step(WriteStep::CreateTemporary, [&] {
            fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
            return ErrnoOr(fd >= 0);
        }))
        return false;
    FileDescriptor file(fd);
    TempFile temp(tempPath);
    if (!writer.Step(WriteStep::Write,
                     [&] {
                         if (::fchmod(file.Get(), mode) != 0)
                             return errno;
                         return WriteAll(file.Get(), bytes, failure.bytesWritten);
                     }) ||
        !writer.Step(WriteStep::SyncFile, [&] { return ErrnoOr(::fsync(file.Get()) == 0); }) ||
        !writer.Step(WriteStep::Close, [&] { return ErrnoOr(file.Close()); }) ||
        !writer.Step(WriteStep::Rename,
                     [&] { return ErrnoOr(::rename(temp.Path().c_str(), target.c_str()) == 0); }))
        return false;
    temp.Keep();
    return writer.Step(WriteStep::SyncFolder, [&] { return SyncFolder(folder); });
}

std::optional<WriteObstacle> FindWriteObstacle(const std::u16string& path) {
    std::string target = ToUtf8(path);
    std::optional<mode_t> existingMode;
    if (const int code = ResolveTarget(target, existingMode)) {
        // A file where the path has a folder: the folder is what cannot take the file.
        const bool folder = code == ENOTDIR;
        return WriteObstacle{.folder = folder,
                             .where = FromUtf8(folder ? FolderOf(target) : target),
                             .error = ErrorOf(code)};
    }
    // The temporary file is made in the target's folder and renamed there.
    const std::string folder = FolderOf(target);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return WriteObstacle{.folder = true, .where = FromUtf8(folder), .error = ErrorOf(errno)};
    return std::nullopt;
}

bool WriteWholeFile(const std::u16string& path, std::span<const uint8_t> bytes,
                    std::error_code* error) {
    WriteFailure failure;
    if (WriteWholeFile(path, bytes, failure))
        return true;
    if (error)
        *error = failure.error;
    return false;
}

namespace {

// Reads up to buffer.size() bytes at the offset; fewer only at the end of the file. The count, or
// -1 with errno set.
ssize_t ReadAt(int fd, std::span<uint8_t> buffer, uint64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

bool FindFirstDifference(const std::u16string& first, const std::u16string& second, uint64_t offset,
                         std::optional<FileDifference>& difference, std::error_code* error) {
    difference.reset();
    FileDescriptor a(::open(ToUtf8(first).c_str(), O_RDONLY | O_CLOEXEC));
    if (a.Get() < 0) {
        SetError(error, errno);
        return false;
    }
    FileDescriptor b(::open(ToUtf8(second).c_str(), O_RDONLY | O_CLOEXEC));
    if (b.Get() < 0) {
        SetError(error, errno);
        return false;
    }
    std::vector<uint8_t> chunkA(kReadChunk);
    std::vector<uint8_t> chunkB(kReadChunk);
    for (uint64_t at = offset;;) {
        const ssize_t na = ReadAt(a.Get(), chunkA, at);
        const ssize_t nb = ReadAt(b.Get(), chunkB, at);
        if (na < 0 || nb < 0) {
            SetError(error, errno);
            return false;
        }
        const auto common = static_cast<std::size_t>(std::min(na, nb));
        const auto mismatch =
            std::mismatch(chunkA.begin(), chunkA.begin() + common, chunkB.begin());
        if (mismatch.first != chunkA.begin() + common) {
            const auto index = static_cast<uint64_t>(mismatch.first - chunkA.begin());
            difference = FileDifference{at + index, *mismatch.first, *mismatch.second};
            return true;
        }
        if (common < kReadChunk)
            return true;
        at += common;
    }
}

bool RemoveFile(const std::u16string& path, std::error_code* error) {
    const std::string native = ToUtf8(path);
    if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0 ||
        ::unlink(native.c_str()) != 0) {
        SetError(error, errno);
        return false;
    }
    return true;
}

void SetWriteFaultHook(WriteFaultHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_faultHook = std::move(hook);
}

std::unique_ptr<LineFile> LineFile::Create(const std::u16string& path, std::error_code* error) {
    std::string target = ToUtf8(path);
    if (target.empty()) {
        SetError(error, ENOENT);
        return nullptr;
    }
    if (const int code = ResolveLinks(target)) {
        SetError(error, code);
        return nullptr;
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            SetError(error, EISDIR);
            return nullptr;
        }
        if (!S_ISREG(existing.st_mode)) {
            SetError(error, EINVAL);
            return nullptr;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            SetError(error, errno);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        SetError(error, errno);
        return nullptr;
    }
    // The links were followed above: a link put in its place since then is not followed.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
               kNewFileMode);
    if (fd < 0) {
        SetError(error, errno);
        return nullptr;
    }
    return std::unique_ptr<LineFile>(new LineFile(fd));
}

LineFile::~LineFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool LineFile::Append(std::string_view text, std::error_code* error) {
    if (fd_ < 0) {
        SetError(error, EBADF);
        return false;
    }
    const FileSizeSignalBlock fileSizeSignal;
    std::size_t written = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (const int code = WriteAll(fd_, std::span<const uint8_t>(bytes, text.size()), written)) {
        SetError(error, code);
        return false;
    }
    return true;
}

bool LineFile::Close(std::error_code* error) {
    if (fd_ < 0) {
        SetError(error, EBADF);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0) {
        SetError(error, errno);
        return false;
    }
    if (!synced && syncError != EINVAL) {
        SetError(error, syncError);
        return false;
    }
    return true;
}

std::u16string CurrentDirectory() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return {};
    return FromUtf8(current.string());
}

bool PathExists(const std::u16string& path) {
    struct stat info {};
    return ::stat(ToUtf8(path).c_str(), &info) == 0;
}

}  // namespace platform
