/* An archive member that opens files the ways the fence cannot see: the build's check of
 * libgit2's archive must name each of these. */
#include <fcntl.h>
#include <stdio.h>

/* Referred to weakly: linked with the C library, the call still reaches its own freopen64. */
extern FILE* freopen64(const char* path, const char* mode, FILE* stream) __attribute__((weak));

int qm_test_opens_by_name(const char* path) {
    FILE* f = fopen(path, "r");
    if (f && freopen64) f = freopen64(path, "r", f);
    if (f) fclose(f);
    return openat(AT_FDCWD, path, O_RDONLY) + creat(path, 0600);
}
