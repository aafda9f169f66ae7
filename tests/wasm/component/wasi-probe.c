// An add-on built against the WASI C library, whose `invoke` probes the sandbox: the command id
// names the probe, and the answer is one integer value named after it (or the add-on error
// "probe-failed"). Made a component with the WASI reactor adapter by the fixture script.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// The attribute exports a function under exactly this string, so names holding ':', '/' and '#',
// which no C identifier can contain, still reach the module's export list.
#define EXPORT(name) __attribute__((export_name(name)))

extern char** environ;

EXPORT("cabi_realloc")
void* cabi_realloc(void* old, size_t old_size, size_t align, size_t new_size) {
    (void)old_size;
    (void)align;  // malloc's alignment (16) covers every canonical ABI alignment
    // A null `old` makes this a plain allocation. Asking for at least one byte keeps a zero-size
    // request from being taken as a free, which realloc may do.
    return realloc(old, new_size ? new_size : 1);
}

// Static, so the pointer an export returns stays readable after the call; the next answer
// overwrites it.
static uint8_t results[24] __attribute__((aligned(8)));
// Name pointer at 0, name length at 4, the case number at 8 and the 64-bit integer at 16, where it
// is 8-aligned.
static uint8_t value[24] __attribute__((aligned(8)));  // one named-value
static char name[32];

// Chains three static areas: `results` points at `value`, which points at `name`. Zeroing first
// leaves byte 0 as ok and the message as none.
static uint8_t* answer(const char* n, int64_t v) {
    memset(results, 0, sizeof results);
    memset(value, 0, sizeof value);
    size_t len = strlen(n);
    // A longer name is cut to 32 bytes. No terminator is stored, since the length travels beside
    // the pointer.
    if (len > sizeof name) len = sizeof name;
    memcpy(name, n, len);
    *(uint32_t*)(value + 0) = (uint32_t)(uintptr_t)name;
    *(uint32_t*)(value + 4) = (uint32_t)len;
    value[8] = 1;  // field-value.integer
    *(int64_t*)(value + 16) = v;
    *(uint32_t*)(results + 4) = (uint32_t)(uintptr_t)value;
    *(uint32_t*)(results + 8) = 1;
    return results;  // ok(command-result { values: [value], message: none })
}

// The command is not null-terminated, so its length is compared before memcmp reads any of it.
static int is(const uint8_t* s, uint32_t len, const char* want) { return len == strlen(want) && !memcmp(s, want, len); }

EXPORT("zorvharbor:qvx-addon/commands@1.0.0#invoke")
uint8_t* invoke(uint8_t* command, uint32_t command_len, void* args, uint32_t args_len) {
    (void)args;
    (void)args_len;
    if (is(command, command_len, "environment")) {
        int n = 0;
        for (char** e = environ; e && *e; ++e) ++n;
        return answer("variables", n);
    }
    if (is(command, command_len, "stdout")) {
        // The 1000 answered below is the loop's constant, not a count of bytes or lines that got
        // through.
        for (int i = 0; i < 1000; ++i) printf("line %d of what nobody sees\n", i);
        fflush(stdout);
        fprintf(stderr, "and an error nobody sees\n");
        return answer("written", 1000);
    }
    if (is(command, command_len, "clock")) {
        struct timespec real, mono;
        clock_gettime(CLOCK_REALTIME, &real);
        clock_gettime(CLOCK_MONOTONIC, &mono);
        return answer("seconds", real.tv_sec);
    }
    if (is(command, command_len, "random")) {
        unsigned char b[64];
        // A failure answers errno under a name of its own, so it can't be mistaken for a count of
        // nonzero bytes. A source of all zeros would answer 0.
        if (getentropy(b, sizeof b) != 0) return answer("random-failed", errno);
        int nonzero = 0;
        for (unsigned i = 0; i < sizeof b; ++i) nonzero += b[i] != 0;
        return answer("nonzero", nonzero);
    }
    if (is(command, command_len, "file")) {
        int fd = open("/etc/passwd", O_RDONLY);
        // The sign tells the outcomes apart: a descriptor is zero or more, a refused open is the
        // negated errno.
        return answer("open", fd < 0 ? -errno : fd);
    }
    if (is(command, command_len, "stdin")) {
        char buf[16];
        return answer("read", (int64_t)read(0, buf, sizeof buf));
    }
    if (is(command, command_len, "sleep")) {
        sleep(3600);
        return answer("slept", 3600);
    }
    // exit doesn't return, so "unknown" below is only answered for a command that matches no
    // probe.
    if (is(command, command_len, "exit")) exit(3);
    return answer("unknown", -1);
}

// The other exports of the world, answering ok.
static uint8_t plain[16] __attribute__((aligned(4)));
EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#activate")
uint8_t* activate(uint8_t* a, uint32_t b, uint8_t* c, uint32_t d, void* e, uint32_t f) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    memset(plain, 0, sizeof plain);
    return plain;
}
EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#deactivate")
uint8_t* deactivate(void) {
    memset(plain, 0, sizeof plain);
    return plain;
}
EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#health")
uint8_t* health(void) {
    memset(plain, 0, sizeof plain);
    return plain;
}
EXPORT("zorvharbor:qvx-addon/ui-contributions@1.0.0#handle-event")
uint8_t* handle_event(uint8_t* a, uint32_t b, uint8_t* c, uint32_t d, void* e, uint32_t f) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    // An error's two strings reach through byte 19, more than the 16 bytes of `plain`, so this
    // answer is built in `results`.
    memset(results, 0, sizeof results);
    results[0] = 1;  // err(addon-error { "", "" })
    return results;
}
