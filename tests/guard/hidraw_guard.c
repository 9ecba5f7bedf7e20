/* Linked into every test program: stops the program (abort) the moment it opens, lists or looks at
 * anything under this machine's /sys/class/hidraw or /dev/hidraw*, before the call reaches the
 * system. Tests run on SimBus or on fixture trees in a temporary folder; a test that reaches the
 * real nodes could send a plugged-in controller the boot request and clear its flash.
 *
 * The functions below take the place of the C library's (the program's own definitions come
 * first in symbol lookup, also for calls made inside libstdc++: std::filesystem, std::ifstream)
 * and pass every other path on to the next definition. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* const kForbiddenPrefixes[] = {"/sys/class/hidraw", "/dev/hidraw"};
/* The hidraw class folders of the devices themselves, where the class links lead. */
static const char kSysPrefix[] = "/sys/";
static const char kHidrawClassPart[] = "/hidraw/hidraw";
static const char kStopMessage[] =
    "test program reached this machine's HID devices (hidraw); tests must run on SimBus or a "
    "fixture tree: ";

static int StartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static int Forbidden(const char* path) {
    if (path == NULL)
        return 0;
    for (size_t i = 0; i < sizeof kForbiddenPrefixes / sizeof kForbiddenPrefixes[0]; ++i) {
        if (StartsWith(path, kForbiddenPrefixes[i]))
            return 1;
    }
    return StartsWith(path, kSysPrefix) && strstr(path, kHidrawClassPart) != NULL;
}

static void Check(const char* path) {
    if (!Forbidden(path))
        return;
    /* write(2): no allocation, no stdio lock, safe from any thread. */
    ssize_t ignored = write(STDERR_FILENO, kStopMessage, sizeof kStopMessage - 1);
    ignored = write(STDERR_FILENO, path, strlen(path));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    abort();
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t ModeOf(int flags, va_list arguments) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return (mode_t)va_arg(arguments, unsigned int);
    return 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Check(path);
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Check(path);
    return NEXT(open64)(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Check(path);
    return NEXT(openat)(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Check(path);
    return NEXT(openat64)(directory, path, flags, mode);
}

/* The checked forms that fortified builds call. */
int __open_2(const char* path, int flags);
int __open_2(const char* path, int flags) {
    Check(path);
    return NEXT(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags);
int __open64_2(const char* path, int flags) {
    Check(path);
    return NEXT(__open64_2)(path, flags);
}

int __openat_2(int directory, const char* path, int flags);
int __openat_2(int directory, const char* path, int flags) {
    Check(path);
    return NEXT(__openat_2)(directory, path, flags);
}

FILE* fopen(const char* path, const char* mode) {
    Check(path);
    return NEXT(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    Check(path);
    return NEXT(fopen64)(path, mode);
}

DIR* opendir(const char* path) {
    Check(path);
    return NEXT(opendir)(path);
}

int stat(const char* path, struct stat* out) {
    Check(path);
    return NEXT(stat)(path, out);
}

int lstat(const char* path, struct stat* out) {
    Check(path);
    return NEXT(lstat)(path, out);
}

int access(const char* path, int mode) {
    Check(path);
    return NEXT(access)(path, mode);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    Check(path);
    return NEXT(readlink)(path, buffer, size);
}

char* realpath(const char* path, char* resolved) {
    Check(path);
    return NEXT(realpath)(path, resolved);
}
