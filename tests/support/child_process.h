// Runs part of a test in a forked child process: for what must not touch the test program itself
// (a file-size limit, a signal that ends the process) and for file permissions, which root, who
// runs the tests here and in CI, would pass by. Header only; POSIX.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace test_support {

// The user and group that a child of root becomes: "nobody" on Debian and its kin.
inline constexpr uid_t kUnprivilegedId = 65534;

// The child's exit code when it could not give up root's rights.
inline constexpr int kCannotDropRights = 125;

struct ChildOptions {
    // A child of root becomes kUnprivilegedId (user and group, no other groups) before the body.
    bool unprivileged = false;
    // The file-size limit of the child (RLIMIT_FSIZE), in bytes; none when 0. SIGXFSZ has its
    // default action in the child, as in a program that was just started: it ends the process.
    rlim_t fileSizeLimit = 0;
};

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Gives the folder and everything in it to kUnprivilegedId when the test runs as root, so that
// an unprivileged child owns it as the user who runs the program would. Without root it is the
// user's own already.
inline void GiveToUnprivilegedChild(const std::filesystem::path& folder) {
    if (!RunningAsRoot())
        return;
    namespace fs = std::filesystem;
    const auto give = [](const fs::path& path) {
        if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
            std::perror(path.c_str());
    };
    give(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) give(entry.path());
}

inline bool DropRights() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 &&
           ::setuid(kUnprivilegedId) == 0;
}

// Runs `body` in a forked child and gives the child's wait status (as waitpid gives it). The
// child ends with body's result as its exit code; nothing of its end (no static destructor, no
// handler of the test framework) runs in it. -1 when no child could be made.
inline int RunInChild(const std::function<int()>& body, ChildOptions options = {}) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (options.unprivileged && RunningAsRoot() && !DropRights())
            ::_exit(kCannotDropRights);
        if (options.fileSizeLimit != 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            sigset_t fileSizeSignal;
            sigemptyset(&fileSizeSignal);
            sigaddset(&fileSizeSignal, SIGXFSZ);
            ::sigprocmask(SIG_UNBLOCK, &fileSizeSignal, nullptr);
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = options.fileSizeLimit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(kCannotDropRights);
        }
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// A wait status in words, for a failed expectation.
inline std::string DescribeStatus(int status) {
    if (status == -1)
        return "no child";
    if (WIFEXITED(status))
        return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace test_support
