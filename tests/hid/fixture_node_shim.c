/* Loaded with LD_PRELOAD into the programs that the installed-library test runs on a sysfs fixture
 * tree (tests/hid/install_example_test.cmake). It has two tasks.
 *
 * The fixture's device nodes are plain files, on which ioctl(2) fails. The shim answers the
 * feature-report requests (HIDIOCSFEATURE, HIDIOCGFEATURE) on a descriptor of a file below
 * OSTREL_DEV_ROOT as a device that keeps the last feature report of each id: a set report is kept
 * in OSTREL_TEST_FEATURE_STORE/<node>-<id>, where a later process finds it too; a get request is
 * answered with the report kept for its id, and a report never set is stalled (EPIPE), as a real
 * device stalls a report it does not know. Both variables are read at every request. Every other
 * request goes to the system.
 *
 * Nothing may be written under this machine's /etc: the moment a program creates a folder, a file
 * or a temporary file there, opens one there for writing or renames anything into it, the shim
 * stops it (abort, with a line naming the path) before the call reaches the system. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/hidraw.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* ---- No writes under /etc ---- */

static const char kGuardedFolder[] = "/etc/";
static const char kStopMessage[] = "installed-library test: a write under this machine's /etc: ";

static void CheckWrite(const char* path) {
    if (path == NULL || strncmp(path, kGuardedFolder, sizeof kGuardedFolder - 1) != 0)
        return;
    /* write(2): no allocation, no stdio lock. */
    ssize_t ignored = write(STDERR_FILENO, kStopMessage, sizeof kStopMessage - 1);
    ignored = write(STDERR_FILENO, path, strlen(path));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    abort();
}

static int Writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

static mode_t ModeOf(int flags, va_list arguments) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return (mode_t)va_arg(arguments, unsigned int);
    return 0;
}

#define GUARDED_OPEN(name)                            \
    int name(const char* path, int flags, ...) {      \
        va_list arguments;                            \
        va_start(arguments, flags);                   \
        const mode_t mode = ModeOf(flags, arguments); \
        va_end(arguments);                            \
        if (Writes(flags))                            \
            CheckWrite(path);                         \
        return NEXT(name)(path, flags, mode);         \
    }

#define GUARDED_OPENAT(name)                                    \
    int name(int directory, const char* path, int flags, ...) { \
        va_list arguments;                                      \
        va_start(arguments, flags);                             \
        const mode_t mode = ModeOf(flags, arguments);           \
        va_end(arguments);                                      \
        if (Writes(flags))                                      \
            CheckWrite(path);                                   \
        return NEXT(name)(directory, path, flags, mode);        \
    }

GUARDED_OPEN(open)
GUARDED_OPEN(open64)
GUARDED_OPENAT(openat)
GUARDED_OPENAT(openat64)

/* The checked forms that fortified builds call. */
int __open_2(const char* path, int flags);
int __open_2(const char* path, int flags) {
    if (Writes(flags))
        CheckWrite(path);
    return NEXT(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags);
int __open64_2(const char* path, int flags) {
    if (Writes(flags))
        CheckWrite(path);
    return NEXT(__open64_2)(path, flags);
}

int __openat_2(int directory, const char* path, int flags);
int __openat_2(int directory, const char* path, int flags) {
    if (Writes(flags))
        CheckWrite(path);
    return NEXT(__openat_2)(directory, path, flags);
}

int creat(const char* path, mode_t mode) {
    CheckWrite(path);
    return NEXT(creat)(path, mode);
}

int creat64(const char* path, mode_t mode) {
    CheckWrite(path);
    return NEXT(creat64)(path, mode);
}

int mkdir(const char* path, mode_t mode) {
    CheckWrite(path);
    return NEXT(mkdir)(path, mode);
}

int mkstemp(char* pattern) {
    CheckWrite(pattern);
    return NEXT(mkstemp)(pattern);
}

int mkstemp64(char* pattern) {
    CheckWrite(pattern);
    return NEXT(mkstemp64)(pattern);
}

int mkostemp(char* pattern, int flags) {
    CheckWrite(pattern);
    return NEXT(mkostemp)(pattern, flags);
}

int mkostemp64(char* pattern, int flags) {
    CheckWrite(pattern);
    return NEXT(mkostemp64)(pattern, flags);
}

int rename(const char* from, const char* to) {
    CheckWrite(to);
    return NEXT(rename)(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    CheckWrite(to);
    return NEXT(renameat)(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    CheckWrite(to);
    return NEXT(renameat2)(fromFolder, from, toFolder, to, flags);
}

/* ---- Feature reports on the fixture's nodes ---- */

static const char kDevRootVariable[] = "OSTREL_DEV_ROOT";
static const char kStoreVariable[] = "OSTREL_TEST_FEATURE_STORE";
static const unsigned long kSizeBits = (unsigned long)_IOC_SIZEMASK << _IOC_SIZESHIFT;

/* The store file of the report `id` of the fixture node behind `fd`; 0 when `fd` is no fixture
 * node or the store is not set. */
static int StoreFile(int fd, unsigned id, char* file, size_t capacity) {
    const char* devRoot = getenv(kDevRootVariable);
    const char* store = getenv(kStoreVariable);
    if (devRoot == NULL || store == NULL)
        return 0;
    char root[PATH_MAX];
    if (realpath(devRoot, root) == NULL)
        return 0;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char node[PATH_MAX];
    const ssize_t n = readlink(link, node, sizeof node - 1);
    if (n <= 0)
        return 0;
    node[n] = '\0';
    const size_t rootLength = strlen(root);
    if (strncmp(node, root, rootLength) != 0 || node[rootLength] != '/')
        return 0;
    const int made = snprintf(file, capacity, "%s/%s-%02x", store, node + rootLength + 1, id);
    return made > 0 && (size_t)made < capacity;
}

static int SetFeature(const char* file, const unsigned char* report, size_t length) {
    const int fd = NEXT(open)(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    const ssize_t written = write(fd, report, length);
    close(fd);
    if (written != (ssize_t)length) {
        errno = EIO;
        return -1;
    }
    return (int)length;
}

static int GetFeature(const char* file, unsigned char* report, size_t length) {
    const int fd = NEXT(open)(file, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        errno = EPIPE;
        return -1;
    }
    const ssize_t got = read(fd, report, length);
    close(fd);
    if (got <= 0) {
        errno = EPIPE;
        return -1;
    }
    return (int)got;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const unsigned long kind = request & ~kSizeBits;
    const size_t length = _IOC_SIZE(request);
    const int feature =
        kind == (HIDIOCSFEATURE(0) & ~kSizeBits) || kind == (HIDIOCGFEATURE(0) & ~kSizeBits);
    unsigned char* report = argument;
    char file[PATH_MAX];
    if (!feature || report == NULL || length == 0 || !StoreFile(fd, report[0], file, sizeof file))
        return NEXT(ioctl)(fd, request, argument);
    if (kind == (HIDIOCSFEATURE(0) & ~kSizeBits))
        return SetFeature(file, report, length);
    return GetFeature(file, report, length);
}
