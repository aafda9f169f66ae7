// The echo add-on: `invoke` answers the request's arguments as its values and the command id as
// its message; `handle-event` answers the event's values likewise. Built freestanding for wasm32,
// exporting the canonical ABI's names, then made a component by the fixture script.
#include <stdint.h>

#define EXPORT(name) __attribute__((export_name(name)))

extern unsigned char __heap_base;
static uintptr_t heap_top;
static uint8_t results[64] __attribute__((aligned(8)));
static int32_t post_returns;

EXPORT("cabi_realloc")
void* cabi_realloc(void* old, uint32_t old_size, uint32_t align, uint32_t new_size) {
    if (!heap_top) heap_top = (uintptr_t)&__heap_base;
    heap_top = (heap_top + align - 1) & ~(uintptr_t)(align - 1);
    uintptr_t p = heap_top;
    heap_top += new_size;
    uint32_t have = __builtin_wasm_memory_size(0) * 65536u;
    if (heap_top > have) __builtin_wasm_memory_grow(0, (heap_top - have + 65535) / 65536);
    if (old) __builtin_memcpy((void*)p, old, old_size < new_size ? old_size : new_size);
    return (void*)p;
}

static void put32(uint32_t at, uint32_t v) { *(uint32_t*)(results + at) = v; }

static void clear(void) { __builtin_memset(results, 0, sizeof results); }

EXPORT("zorvharbor:qvx-addon/lifecycle@1.0.0#activate")
uint8_t* activate(uint8_t* version, uint32_t version_len, uint8_t* id, uint32_t id_len, void* caps, uint32_t caps_len) {
    (void)version; (void)version_len; (void)id; (void)id_len; (void)caps; (void)caps_len;
    clear();  // ok, healthy, no message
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
    return results;
}

EXPORT("zorvharbor:qvx-addon/commands@1.0.0#invoke")
uint8_t* invoke(uint8_t* command, uint32_t command_len, void* args, uint32_t args_len) {
    clear();
    put32(4, (uint32_t)(uintptr_t)args);  // values
    put32(8, args_len);
    results[12] = 1;                      // message: some(command id)
    put32(16, (uint32_t)(uintptr_t)command);
    put32(20, command_len);
    return results;
}

EXPORT("cabi_post_zorvharbor:qvx-addon/commands@1.0.0#invoke")
void invoke_post(uint8_t* ret) {
    (void)ret;
    ++post_returns;
}

EXPORT("zorvharbor:qvx-addon/ui-contributions@1.0.0#handle-event")
uint8_t* handle_event(uint8_t* contribution, uint32_t contribution_len, uint8_t* action, uint32_t action_len,
                      void* values, uint32_t values_len) {
    (void)action; (void)action_len;
    clear();
    put32(4, (uint32_t)(uintptr_t)contribution);
    put32(8, contribution_len);
    put32(12, (uint32_t)(uintptr_t)values);
    put32(16, values_len);
    return results;
}

// How many post-return calls `invoke` has had, for tests that check the host makes them.
EXPORT("post-returns")
int32_t post_return_count(void) { return post_returns; }
