/*
 * Stores what the front end publishes; both writers hold the state's lock exclusively for the
 * whole change.
 */
#include "features/bridge/publish.hpp"

#include "core/platform/time_text.hpp"

#include <mutex>

namespace qm::bridge {

std::string utc_offset_time_text(std::chrono::sys_time<std::chrono::nanoseconds> time) {
    return time_text::utc_offset_text(time);
}

void publish_ui_state(McpStateInner& state, McpUiState ui) {
    std::unique_lock lock(state.lock);
    // Taken once the lock is held, so time spent waiting does not age the stamp.
    ui.last_updated = utc_offset_time_text(std::chrono::system_clock::now());
    state.ui_state = std::move(ui);
}

void push_op_log(McpStateInner& state, LogEntry entry) {
    std::unique_lock lock(state.lock);
    state.op_log.insert(state.op_log.begin(), std::move(entry));
    // The 501st entry exceeds the capacity, and the cut removes the last, oldest one.
    if (state.op_log.size() > kOpLogCapacity) state.op_log.resize(kOpLogCapacity);
}

}  // namespace qm::bridge
