// An add-on that misbehaves on request: the last part of the command id ("acme.bad.loop" ->
// "loop") picks what `invoke` does: compute forever, trap, answer an add-on error, fall ill
// (its next health report is unhealthy), answer a bad pointer, or answer a message whose length
// is the first argument's integer. Built freestanding like the echo add-on.
#include "addon_abi.h"

static int unhealthy;
static const char kError[] = "busted";

static int ends_with(const uint8_t* s, uint32_t len, const char* tail) {
    uint32_t n = 0;
    while (tail[n]) ++n;
    if (len < n + 1 || s[len - n - 1] != '.') return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (s[len - n + i] != (uint8_t)tail[i]) return 0;
    return 1;
}

volatile uint64_t spins;

EXPORT("zorvharbor:qvx-addon/commands@1.0.0#invoke")
uint8_t* invoke(uint8_t* command, uint32_t command_len, uint8_t* args, uint32_t args_len) {
    clear();
    if (ends_with(command, command_len, "loop"))
        for (;;) ++spins;
    if (ends_with(command, command_len, "trap")) __builtin_trap();
    if (ends_with(command, command_len, "bad-pointer")) return (uint8_t*)0x7FFFFFF0;
    if (ends_with(command, command_len, "error")) {
        results[0] = 1;  // err(addon-error { code: "busted", message: "busted" })
        put32(4, (uint32_t)(uintptr_t)kError);
        put32(8, 6);
        put32(12, (uint32_t)(uintptr_t)kError);
        put32(16, 6);
        return results;
    }
    if (ends_with(command, command_len, "unhealthy")) unhealthy = 1;
    if (ends_with(command, command_len, "output") && args_len > 0) {
        // message: some(text of N bytes), N the first argument's integer
        uint32_t n = (uint32_t)*(int64_t*)(args + 16);
        uint8_t* text = cabi_realloc(0, 0, 1, n);
        for (uint32_t i = 0; i < n; ++i) text[i] = 'x';
        results[12] = 1;
        put32(16, (uint32_t)(uintptr_t)text);
        put32(20, n);
    }
    return results;  // ok(command-result { values: [], message })
}

EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#activate")
uint8_t* activate(uint8_t* a, uint32_t b, uint8_t* c, uint32_t d, void* e, uint32_t f) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    clear();
    return results;
}

EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#deactivate")
uint8_t* deactivate(void) {
    clear();
    return results;
}

EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#health")
uint8_t* health(void) {
    clear();
    results[0] = unhealthy ? 2 : 0;
    return results;
}

EXPORT("zorvharbor:qvx-addon/ui-contributions@1.0.0#handle-event")
uint8_t* handle_event(uint8_t* a, uint32_t b, uint8_t* c, uint32_t d, void* e, uint32_t f) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    clear();
    return results;
}
