/* Every file libgit2 opens goes through here: its archive's calls of open() are renamed to this
 * function when the archive is linked in (cmake/QmDependencies.cmake). A repository can hold a
 * FIFO where Git reads a file (a ".gitignore", ".git/info/exclude", an attributes or config
 * file); an open for reading of a FIFO waits until something writes to it, so one planted file
 * would hold every status of that repository, and the worker reading it, for ever. A file opened
 * for reading is opened without waiting, and one that is a FIFO or a socket is refused (ENXIO, as
 * open(2) answers for a FIFO it cannot use without waiting); everything else behaves as open(). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

int qm_git_library_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TMPFILE | O_PATH)) || (flags & O_NONBLOCK))
        return open(path, flags, mode);
    const int fd = open(path, flags | O_NONBLOCK, mode);
    if (fd < 0) return fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        const int why = (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? ENXIO : errno;
        close(fd);
        errno = why;
        return -1;
    }
    const int now = fcntl(fd, F_GETFL);
    if (now >= 0) fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    return fd;
}
