#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr const char* kTempSuffix = ".tmp-XXXXXX";
constexpr mode_t kNewFileMode = 0666;  // before the umask, as a plain open would create it

void SetError(std::error_code* error, int code) {
    if (error)
        *error = std::error_code(code, std::generic_category());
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
    void Keep() { kept_ = true; }

  private:
    std::string path_;
    bool kept_ = false;
};

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::u16string& path,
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
    std::vector<uint8_t> bytes;
    uint8_t chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetError(error, errno);
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

bool WriteWholeFile(const std::u16string& path, std::span<const uint8_t> bytes,
                    std::error_code* error) {
    const std::string native = ToUtf8(path);
    if (native.empty()) {
        SetError(error, ENOENT);
        return false;
    }
    mode_t mode = kNewFileMode & ~CurrentUmask();
    struct stat existing {};
    if (::stat(native.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            SetError(error, EISDIR);
            return false;
        }
        mode = existing.st_mode & 07777;
    }
    std::string tempPath = native + kTempSuffix;
    FileDescriptor file(::mkstemp(tempPath.data()));
    if (file.Get() < 0) {
        SetError(error, errno);
        return false;
    }
    TempFile temp(tempPath);
    if (::fchmod(file.Get(), mode) != 0 || !WriteAll(file.Get(), bytes) ||
        ::fsync(file.Get()) != 0) {
        SetError(error, errno);
        return false;
    }
    if (!file.Close()) {
        SetError(error, errno);
        return false;
    }
    if (::rename(tempPath.c_str(), native.c_str()) != 0) {
        SetError(error, errno);
        return false;
    }
    temp.Keep();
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
