// The echo add-on: `invoke` answers the request's arguments as its values and the command id as
// its message; `handle-event` answers the event's values likewise. Built freestanding for wasm32,
// exporting the canonical ABI's names, then made a component by the fixture script.
#include "addon_abi.h"

static int32_t post_returns;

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
