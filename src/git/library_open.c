/* Every file libgit2 opens goes through here: its archive's calls of open() are renamed to this
 * function when the archive is linked in (cmake/QmDependencies.cmake), and so are those of the
 * large-file and fortified spellings of open (open64, __open_2, __open64_2) to the entry points
 * below it; the build stops when the archive calls any other opening entry point. A repository can hold a
 * FIFO where Git reads a file (a ".gitignore", ".git/info/exclude", an attributes or config
 * file); an open for reading of a FIFO waits until something writes to it, so one planted file
 * would hold every status of that repository, and the worker reading it, for ever. A file opened
 * for reading is opened without waiting, and one that is a FIFO or a socket is refused (ENXIO, as
 * open(2) answers for a FIFO it cannot use without waiting); everything else behaves as open().
 *
 * git reads a work tree's own rule files (".gitignore", ".gitattributes", ".mailmap") without
 * following a symbolic link at their name: a link there is not obeyed ("unable to access"), so a
 * clone cannot make its ignore rules or attributes those of a file elsewhere. libgit2 follows it;
 * here such a file is opened with O_NOFOLLOW when it lies in a work tree (a folder on its way up
 * holds a ".git"), which libgit2 takes for a missing file. The files the configuration names
 * (core.excludesFile, core.attributesFile, mailmap.file) git follows wherever they are, also as
 * "~/.gitignore" in a home folder kept in Git: libgit2 opens them by the very path the
 * configuration gives, which the Git engine hands over here (qm_git_library_follow_rule_file)
 * as it opens a repository, and such a path is followed. A file standing both in a work tree and
 * in the configuration (that home folder's own status) is read by git twice, once not followed
 * and once followed, so its rules hold there too; libgit2 reads it once, followed. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int is_rule_file_name(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return strcmp(name, ".gitignore") == 0 || strcmp(name, ".gitattributes") == 0 || strcmp(name, ".mailmap") == 0;
}

/* The rule files configurations named, as the repositories opened so far gave them. Few
 * distinct values ever come (mostly the one of the user's own configuration); past the room
 * here the oldest gives way. */
enum { kFollowedRoom = 16 };
static pthread_mutex_t followed_lock = PTHREAD_MUTEX_INITIALIZER;
static char* followed[kFollowedRoom];
static unsigned followed_next;

void qm_git_library_follow_rule_file(const char* path) {
    if (!path || path[0] != '/' || !is_rule_file_name(path)) return;
    pthread_mutex_lock(&followed_lock);
    int known = 0;
    for (unsigned i = 0; i < kFollowedRoom && !known; ++i) known = followed[i] && strcmp(followed[i], path) == 0;
    if (!known) {
        char* copy = strdup(path);
        if (copy) {
            free(followed[followed_next]);
            followed[followed_next] = copy;
            followed_next = (followed_next + 1) % kFollowedRoom;
        }
    }
    pthread_mutex_unlock(&followed_lock);
}

static int named_by_configuration(const char* path) {
    pthread_mutex_lock(&followed_lock);
    int known = 0;
    for (unsigned i = 0; i < kFollowedRoom && !known; ++i) known = followed[i] && strcmp(followed[i], path) == 0;
    pthread_mutex_unlock(&followed_lock);
    return known;
}

/* Whether a folder from the file's own up to "/" holds a ".git" entry. */
static int lies_in_work_tree(const char* path) {
    char folder[PATH_MAX];
    const size_t length = strlen(path);
    if (path[0] != '/' || length >= sizeof folder) return 0;
    memcpy(folder, path, length + 1);
    for (;;) {
        char* slash = strrchr(folder, '/');
        if (!slash) return 0;
        *slash = '\0';
        char probe[PATH_MAX + 8];
        const size_t at = (size_t)(slash - folder);
        memcpy(probe, folder, at);
        memcpy(probe + at, "/.git", 6);
        struct stat st;
        if (lstat(probe, &st) == 0) return 1;
        if (at == 0) return 0;
    }
}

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
    if (is_rule_file_name(path) && !named_by_configuration(path) && lies_in_work_tree(path)) flags |= O_NOFOLLOW;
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

/* On this system's 64-bit ABI open64 is open; the fortified forms are called only with flags
 * that take no mode. */
int qm_git_library_open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    return qm_git_library_open(path, flags, mode);
}

int qm_git_library_open_2(const char* path, int flags) { return qm_git_library_open(path, flags, 0); }

int qm_git_library_open64_2(const char* path, int flags) { return qm_git_library_open(path, flags, 0); }
