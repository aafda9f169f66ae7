#pragma once
// The front end's publications for the bridge's clients: its view state and operation-log entries.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::bridge::commands {

// Stores `ui` (an McpUiState) as the current view state, stamped with the current time; null.
call::Answer mcp_publish_state(call::Call& call);
// Puts `entry` (a LogEntry) first in the operation log; null.
call::Answer mcp_publish_log_entry(call::Call& call);

}  // namespace qm::bridge::commands
