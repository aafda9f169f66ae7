#pragma once
// The bridge's two shared states. Each is shared by reference counting and guarded by its own
// reader-writer lock; never hold both locks at once.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace qm::ipc {
class AppHandle;
}

namespace qm::mcp_bridge {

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
    std::shared_ptr<ipc::AppHandle> app_handle;
    std::vector<LogEntry> op_log;
    std::deque<McpAuditEntry> audit_ring;
    std::deque<std::int64_t> rate_window;  // ms since the epoch, oldest first
    McpUiState ui_state;
    std::map<std::string, std::deque<std::int64_t>> tool_rate_windows;
};

// The destructive request that waits for the user's approval.
struct McpPendingRequest {
    std::string id;
    std::string path;
    std::string body_digest;
    std::string summary;
    std::chrono::system_clock::time_point created_at;
};

struct McpApprovalBinding {
    std::string path;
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
};

// The access state before the first rotation: no pending request, no approval, generation 0,
// and read and write tokens that admit nothing (see the definition).
std::shared_ptr<McpAccessState> new_mcp_access_state();

}  // namespace qm::mcp_bridge
