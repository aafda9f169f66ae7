#include "features/bridge/publish.hpp"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace qm::mcp_bridge {

std::string utc_offset_time_text(std::chrono::sys_time<std::chrono::nanoseconds> time) {
    using namespace std::chrono;
    auto secs = floor<seconds>(time);
    auto nanos = (time - secs).count();
    std::time_t t = system_clock::to_time_t(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                   tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (nanos != 0) {
        if (nanos % 1000000 == 0)
            text += fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0)
            text += fmt::format(".{:06}", nanos / 1000);
        else
            text += fmt::format(".{:09}", nanos);
    }
    return text + "+00:00";
}

void publish_ui_state(McpStateInner& state, McpUiState ui) {
    std::unique_lock lock(state.lock);
    ui.last_updated = utc_offset_time_text(std::chrono::system_clock::now());
    state.ui_state = std::move(ui);
}

void push_op_log(McpStateInner& state, LogEntry entry) {
    std::unique_lock lock(state.lock);
    state.op_log.insert(state.op_log.begin(), std::move(entry));
    if (state.op_log.size() > kOpLogCapacity) state.op_log.resize(kOpLogCapacity);
}

}  // namespace qm::mcp_bridge
