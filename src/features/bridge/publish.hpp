#pragma once
// What the front end publishes for the bridge's clients: its current view state and the entries
// of the operation log. Both live in McpStateInner, under its write lock, in memory only.
#include <chrono>
#include <cstddef>
#include <string>

#include "features/bridge/state.hpp"

namespace qm::bridge {

// The operation log keeps the newest entries only.
inline constexpr std::size_t kOpLogCapacity = 500;

// Replaces the UI state with `ui`, its `last_updated` set to the current UTC time (whatever the
// sender put there is dropped).
void publish_ui_state(McpStateInner& state, McpUiState ui);

// Puts `entry` first in the operation log and drops what lies beyond the capacity. The bridge's
// own entries go through here too, so the log is ordered by arrival.
void push_op_log(McpStateInner& state, LogEntry entry);

// RFC 3339 in UTC with the offset "+00:00" and 0, 3, 6 or 9 fraction digits, as few as show the
// time exactly.
std::string utc_offset_time_text(std::chrono::sys_time<std::chrono::nanoseconds> time);

}  // namespace qm::bridge
