/*
 * Both commands read their argument into a typed record and move it into the bridge state; with no
 * state the record is dropped and the answer is still null.
 */
#include "features/bridge/commands/publish_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "features/bridge/publish.hpp"
#include "features/bridge/ui_state_records.hpp"

namespace qm::bridge::commands {
namespace {

// The bridge state the window shell manages; a driver without one keeps nothing.
std::shared_ptr<bridge::McpStateInner> bridge_state(call::Call& call) {
    return call.app ? call.app->state<bridge::McpStateInner>() : nullptr;
}

}  // namespace

call::Answer mcp_publish_state(call::Call& call) {
    const call::Args args(call);
    auto ui = args.req<bridge::McpUiState>("ui");
    // Has to come before the move below, since ui's contents, selected_repo included, can't be
    // relied on once it is handed over.
    args.opt_abs_path_in("ui", ui.selected_repo);
    if (auto state = bridge_state(call)) bridge::publish_ui_state(*state, std::move(ui));
    return nullptr;
}

call::Answer mcp_publish_log_entry(call::Call& call) {
    auto entry = call::Args(call).req<bridge::LogEntry>("entry");
    if (auto state = bridge_state(call)) bridge::push_op_log(*state, std::move(entry));
    return nullptr;
}

}  // namespace qm::bridge::commands
