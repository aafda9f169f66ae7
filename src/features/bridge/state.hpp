#pragma once
// The bridge's two shared states. Each is shared by reference counting and guarded by its own
// reader-writer lock; never hold both locks at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace qm::call {
class AppHandle;
}

namespace qm::bridge {

// One entry of the operation log, newest first in `McpStateInner::op_log`.
struct LogEntry {
    std::string id;
    std::int64_t ts = 0;
    std::string repo;
    std::string op;
    std::string stage;
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;
    std::optional<std::string> error;
};

// The front end's last published view of itself; every member absent until it publishes.
struct McpUiState {
    std::optional<std::string> view;
    std::optional<std::string> selected_repo;
    std::optional<std::string> selected_repo_name;
    std::optional<std::string> current_tab;
    std::optional<std::string> search;
    std::optional<std::string> status_filter;
    std::optional<bool> log_open;
    std::optional<bool> settings_open;
    std::optional<bool> help_open;
    std::optional<bool> palette_open;
    std::optional<std::string> batch_running;
    std::optional<std::string> last_updated;
};

// One audited tool call, newest first in `McpStateInner::audit_ring`.
struct McpAuditEntry {
    std::int64_t ts = 0;
    std::string tool;
    std::string repo;
    bool ok = false;
    std::optional<std::string> error;
};

struct McpStateInner {
    mutable std::shared_mutex lock;
    std::shared_ptr<call::AppHandle> app_handle;
    std::vector<LogEntry> op_log;
    std::deque<McpAuditEntry> audit_ring;
    // Monotonic milliseconds (steady clock), oldest first: a wall clock set back or forward
    // neither locks tools out nor frees them early.
    std::deque<std::int64_t> rate_window;
    McpUiState ui_state;
    std::map<std::string, std::deque<std::int64_t>, std::less<>> tool_rate_windows;
    // When the window was last raised for an approval (steady clock, ms); a client cannot pull
    // the window to the front more than once in a few seconds.
    std::atomic<std::int64_t> last_window_raise_ms = std::numeric_limits<std::int64_t>::min();
};

// One line of what the user is shown of a waiting request: a body member or query parameter
// and its value, made safe to show.
struct McpActionDetail {
    std::string name;
    std::string value;
    bool operator==(const McpActionDetail&) const = default;
};

// The destructive request that waits for the user's approval.
struct McpPendingRequest {
    std::string id;
    std::string method;
    std::string path;
    std::string query;
    std::string body_digest;
    std::string summary;
    std::vector<McpActionDetail> details;
    std::chrono::system_clock::time_point created_at;
};

// What an approval lets through: exactly one request with this method, path, query and body.
struct McpApprovalBinding {
    std::string method;
    std::string path;
    std::string query;
    std::string body_digest;
};

struct McpApproval {
    std::optional<McpApprovalBinding> binding;
    std::shared_ptr<const std::string> token;
    std::chrono::system_clock::time_point expires_at;
};

struct McpAccessState {
    mutable std::shared_mutex lock;
    std::optional<McpPendingRequest> pending;
    std::optional<McpApproval> approval;
    std::shared_ptr<const std::string> read_token;
    std::shared_ptr<const std::string> write_token;
    std::uint64_t generation = 0;  // successful rotations; 0: no token was ever issued
    // The clock approvals and pending requests are timed by (tests set their own).
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
};

// The access state before the first rotation: no pending request, no approval, generation 0,
// and read and write tokens that admit nothing (see the definition).
std::shared_ptr<McpAccessState> new_mcp_access_state();

}  // namespace qm::bridge
