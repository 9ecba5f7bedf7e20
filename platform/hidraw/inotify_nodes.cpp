/*
 * Turns inotify records about the device folder into NodeEvents. MakeInotifyNodeEventSource sets
 * up a non-blocking watch. InotifyNodeEventSource reads one batch of records whenever its queue is
 * empty. ParseInotifyRecords splits the raw bytes into add and remove events, plus flags for an
 * overflow and for the end of the watch. Queued events are handed out one per Next call, and Ended
 * holds only after the queue has drained.
 */
#include "platform/hidraw/inotify_nodes.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "platform/hidraw/hidraw_device.h"

namespace platform::hidraw {
namespace {

constexpr std::string_view kAddAction = "add";
constexpr std::string_view kRemoveAction = "remove";
// IN_ONLYDIR makes inotify_add_watch fail unless the path is a directory.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kArrivals = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t kRemovals = IN_DELETE | IN_MOVED_FROM;
// IN_UNMOUNT and IN_IGNORED are delivered without being requested; IN_IGNORED follows the removal
// of the watch, so any of these ends the source.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// Room for many records at once; a read gives only whole records.
constexpr std::size_t kReadBytes = 4096;

// The name of a record: its bytes up to the first zero.
std::string NameOf(std::span<const uint8_t> name) {
    std::size_t length = 0;
    while (length < name.size() && name[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(name.data()), length);
}

class InotifyNodeEventSource final : public NodeEventSource {
  public:
    explicit InotifyNodeEventSource(UniqueFd fd) : fd_(std::move(fd)) {}

    int Descriptor() const override { return fd_.Get(); }

    std::optional<NodeEvent> Next() override {
        if (pending_.empty())
            ReadRecords();
        if (pending_.empty())
            return std::nullopt;
        NodeEvent event = std::move(pending_.front());
        pending_.pop_front();
        return event;
    }

    // Events already queued are still handed out after the end has been seen.
    bool Ended() const override { return ended_ && pending_.empty(); }

  private:
    void ReadRecords() {
        if (ended_)
            return;
        alignas(inotify_event) uint8_t buffer[kReadBytes];
        ssize_t got = 0;
        do {
            got = ::read(fd_.Get(), buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // EAGAIN only means nothing waits on the non-blocking descriptor; any other error ends
            // the source for good.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                ended_ = true;
            return;
        }
        InotifyBatch batch = ParseInotifyRecords({buffer, static_cast<std::size_t>(got)});
        // The lost marker is queued ahead of this read's events, so the watch resynchronises
        // before it applies them.
        if (batch.lost)
            pending_.push_back(NodeEvent{"", "", true});
        for (NodeEvent& event : batch.events) pending_.push_back(std::move(event));
        // A read of 0 bytes also ends the source.
        ended_ = batch.folderGone || got == 0;
    }

    UniqueFd fd_;
    std::deque<NodeEvent> pending_;
    bool ended_ = false;
};

}  // namespace

InotifyBatch ParseInotifyRecords(std::span<const uint8_t> bytes) {
    InotifyBatch batch;
    constexpr std::size_t kHeader = sizeof(inotify_event);
    std::size_t at = 0;
    // Loops while a whole header remains; trailing bytes shorter than a header are ignored.
    while (bytes.size() - at >= kHeader) {
        inotify_event header;
        // memcpy rather than a cast, so a header at any offset is read without alignment
        // assumptions.
        std::memcpy(&header, bytes.data() + at, kHeader);
        at += kHeader;
        // A name length running past the end stops parsing, keeping the events already gathered.
        if (header.len > bytes.size() - at)
            break;
        const std::span<const uint8_t> name = bytes.subspan(at, header.len);
        at += header.len;
        if (header.mask & IN_Q_OVERFLOW)
            batch.lost = true;
        if (header.mask & kFolderGone)
            batch.folderGone = true;
        // The overflow and folder flags are taken before directory records are skipped.
        if (header.mask & IN_ISDIR)
            continue;
        std::string text = NameOf(name);
        // Records without a name, such as the overflow and self-removal records, give no event.
        if (text.empty())
            continue;
        // A mask with both arrival and removal bits counts as an arrival.
        if (header.mask & kArrivals)
            batch.events.push_back({std::string(kAddAction), std::move(text)});
        else if (header.mask & kRemovals)
            batch.events.push_back({std::string(kRemoveAction), std::move(text)});
    }
    return batch;
}

std::unique_ptr<NodeEventSource> MakeInotifyNodeEventSource(const std::filesystem::path& folder) {
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.Valid())
        return nullptr;
    // On this return the UniqueFd closes the inotify descriptor.
    if (::inotify_add_watch(fd.Get(), folder.c_str(), kWatchedChanges) < 0)
        return nullptr;
    return std::make_unique<InotifyNodeEventSource>(std::move(fd));
}

}  // namespace platform::hidraw
