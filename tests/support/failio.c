/* Fault injection for end-to-end tests, loaded with LD_PRELOAD.
 *
 *   FAILIO_WRITE=N   the N-th write() to a regular file (counting from 1) fails
 *                    with ENOSPC without writing anything
 *   FAILIO_CLOSE=1   close() of a regular file that was written reports EIO
 *                    (after really closing it, as Linux does)
 *
 *   FAILIO_NO_TMPFILE=1    open() of an unnamed temporary file (O_TMPFILE) fails
 *                          with EOPNOTSUPP, as on a file system without them
 *
 *   FAILIO_PAUSE=NAME      unlink(), fsync() or rename() (NAME) first creates the file named
 *   FAILIO_PAUSE_MARK=PATH by FAILIO_PAUSE_MARK, then waits FAILIO_PAUSE_MS
 *   FAILIO_PAUSE_MS=N      milliseconds before doing its work: a window that a test
 *                          can see open and use
 *
 * Standard streams and other non-regular files are never counted or failed.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int writes_seen;
static char written_descriptors[1024];

static int is_regular(int descriptor) {
    struct stat status;
    return descriptor > 2 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

static long setting(const char* name) {
    const char* value = getenv(name);
    return value != NULL ? strtol(value, NULL, 10) : 0;
}

ssize_t write(int descriptor, const void* buffer, size_t count) {
    static ssize_t (*real_write)(int, const void*, size_t);
    if (real_write == NULL) {
        real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    }
    if (is_regular(descriptor)) {
        if (descriptor < (int)sizeof written_descriptors) {
            written_descriptors[descriptor] = 1;
        }
        if (++writes_seen == setting("FAILIO_WRITE")) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real_write(descriptor, buffer, count);
}

int close(int descriptor) {
    static int (*real_close)(int);
    if (real_close == NULL) {
        real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    }
    int written = descriptor >= 0 && descriptor < (int)sizeof written_descriptors && written_descriptors[descriptor];
    if (written) {
        written_descriptors[descriptor] = 0;
    }
    int result = real_close(descriptor);
    if (result == 0 && written && setting("FAILIO_CLOSE") != 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

/* Opens the window of FAILIO_PAUSE when it names the call. */
static void pause_in(const char* call) {
    const char* name = getenv("FAILIO_PAUSE");
    const char* mark = getenv("FAILIO_PAUSE_MARK");
    if (name == NULL || strcmp(name, call) != 0) {
        return;
    }
    int saved = errno;
    if (mark != NULL) {
        static int (*real_close)(int);
        if (real_close == NULL) {
            real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
        }
        int descriptor = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            real_close(descriptor);
        }
    }
    long milliseconds = setting("FAILIO_PAUSE_MS");
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    errno = saved;
}

int unlink(const char* path) {
    static int (*real_unlink)(const char*);
    if (real_unlink == NULL) {
        real_unlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    }
    pause_in("unlink");
    return real_unlink(path);
}

int fsync(int descriptor) {
    static int (*real_fsync)(int);
    if (real_fsync == NULL) {
        real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    }
    pause_in("fsync");
    return real_fsync(descriptor);
}

int rename(const char* from, const char* to) {
    static int (*real_rename)(const char*, const char*);
    if (real_rename == NULL) {
        real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    }
    pause_in("rename");
    return real_rename(from, to);
}

#ifdef O_TMPFILE
static int refuses_tmpfile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE && setting("FAILIO_NO_TMPFILE") != 0; }
#else
static int refuses_tmpfile(int flags) {
    (void)flags;
    return 0;
}
#endif

/* The mode argument is there only when the flags create a file. */
static mode_t mode_argument(int flags, va_list arguments) {
#ifdef O_TMPFILE
    int takes_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
#else
    int takes_mode = (flags & O_CREAT) != 0;
#endif
    return takes_mode ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    static int (*real_open)(const char*, int, ...);
    if (real_open == NULL) {
        real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    }
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (refuses_tmpfile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static int (*real_open64)(const char*, int, ...);
    if (real_open64 == NULL) {
        real_open64 = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    }
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (refuses_tmpfile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real_open64(path, flags, mode);
}
