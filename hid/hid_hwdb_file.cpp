// The hardware database entry's file: written whole and atomically, never through a symbolic link.
#include "hid/hid_hwdb_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace ostrel::hid {
namespace {

constexpr const char* kTempName = "/.ostrel-hwdb-XXXXXX";
constexpr mode_t kNewEntryMode = 0644;  // read by everyone, written by its owner
constexpr mode_t kPermissionBits = 07777;
constexpr char kSeparator = '/';

// Closes the descriptor and, unless it was renamed into place, removes the temporary file.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!placed_ && fd_ != kNotCreated)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Create() {
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        return fd_ >= 0;
    }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes now; written data may fail only here.
    bool Close() {
        const int fd = fd_;
        fd_ = kClosed;
        return ::close(fd) == 0;
    }
    void Placed() { placed_ = true; }

  private:
    static constexpr int kNotCreated = -1;
    static constexpr int kClosed = -2;
    std::string path_;
    int fd_ = kNotCreated;
    bool placed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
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

// The mode the entry gets: that of the plain file it replaces, else kNewEntryMode. Nothing when a
// symbolic link or anything but a plain file is in the entry's place.
std::optional<mode_t> ModeAtTarget(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0)
        return errno == ENOENT ? std::optional<mode_t>(kNewEntryMode) : std::nullopt;
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & kPermissionBits;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // File systems that cannot flush a folder say EINVAL: no failure of the write.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

}  // namespace

bool WriteEntryFile(const std::string& folder, const std::string& name, std::string_view bytes) {
    const std::string target = folder + kSeparator + name;
    const std::optional<mode_t> mode = ModeAtTarget(target);
    if (!mode)
        return false;
    TemporaryFile temp(folder + kTempName);
    if (!temp.Create() || ::fchmod(temp.Fd(), *mode) != 0 || !WriteAll(temp.Fd(), bytes) ||
        ::fsync(temp.Fd()) != 0 || !temp.Close())
        return false;
    // rename() replaces the name it is given: a link put there meanwhile is replaced, not followed.
    if (::rename(temp.Path().c_str(), target.c_str()) != 0)
        return false;
    temp.Placed();
    return SyncFolder(folder);
}

}  // namespace ostrel::hid
