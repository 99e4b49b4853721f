/* Preloaded into the lzh tool by its tests: a system without unnamed
 * temporary files (open with O_TMPFILE fails as on a file system that lacks
 * them), so that the tool's named temporary files are exercised. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*TOpen)(const char*, int, ...);

static int Forward(const char* name, const char* path, int flags, va_list rest) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const TOpen next = (TOpen)dlsym(RTLD_NEXT, name);
    const int mode = (flags & O_CREAT) != 0 ? va_arg(rest, int) : 0;
    return next(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int result = Forward("open", path, flags, rest);
    va_end(rest);
    return result;
}

int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int result = Forward("open64", path, flags, rest);
    va_end(rest);
    return result;
}
