#pragma once
// What every route of the loopback bridge shares: the rate limit, the operation log, the audit
// ring, and the shared replies (replies.hpp). They work on the bridge's shared state (features/bridge/state.hpp)
// under its lock, so a route body can run with or without the HTTP server in front of it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/bridge/routes/replies.hpp"
#include "features/bridge/state.hpp"
#include "git/runner.hpp"

namespace qm {
class AppError;
}

namespace qm::bridge {

inline constexpr std::size_t kRateLimitTotal = 600;   // requests per minute, all tools together
inline constexpr std::size_t kRateLimitPerTool = 60;  // requests per minute and tool
inline constexpr std::size_t kAuditRingSize = 100;

inline constexpr std::int64_t kRateWindowMs = 60'000;

// Milliseconds since the epoch (the time stamps of the logs).
std::int64_t bridge_now_ms();
// Milliseconds of the monotonic clock (the rate windows).
std::int64_t bridge_monotonic_ms();

// Counts a request of `tool` in the sliding minute and lets it through (nothing), or answers the
// seconds until the oldest counted request leaves the window, rounded down and at least 1; a
// refused request is not counted. A time exactly a window old still counts. The global cap is
// checked first: a request it refuses leaves the tool's window alone.
std::optional<std::uint64_t> mcp_rate_limit_check(McpStateInner& state, std::string_view tool,
                                                  std::int64_t now_ms = bridge_monotonic_ms());

// HTTP 429 {"ok": false, "error": ..., "retry_after_secs": wait}.
BridgeReply mcp_rate_limited_reply(std::string_view tool, std::uint64_t wait_secs);

// What the operation log shows of a repository: the last name of the path (trailing separators
// and "." parts ignored) when it is a plain UTF-8 name, else the text whole ("(system)",
// "(ui)", "/", "x/..").
std::string op_log_repo_name(std::string_view path);

// Puts one entry at the front of the operation log (push_op_log, which keeps the newest 500): id
// "bridge-{op}-{ms}", the repository's last name, stage "done" when git exited with 0 and there
// is no error, else "error".
void record_bridge_op(McpStateInner& state, std::string_view op, const std::string& repo, const git::GitOutput& out,
                      const std::optional<std::string>& error);

// Puts one entry at the front of the audit ring (which keeps the newest kAuditRingSize).
void mcp_audit_record(McpStateInner& state, std::string_view tool, const std::string& repo, bool ok,
                      const std::optional<std::string>& error);

// What a route's work gave that is not a git run: a success message, or the error's text.
using ToolOutcome = std::expected<std::string, std::string>;

// The call in the operation log and the audit ring: a success as output `message`, exit code 0,
// no error; a failure as error output and error `text`, exit code 1. The audit ring keeps the
// repository text as the client sent it; the operation log its last name.
void record_tool_result(McpStateInner& state, std::string_view tool, const std::string& repo,
                        const ToolOutcome& outcome);

// The same entry in the operation log alone (the integration routes, which keep no audit entry).
void record_int2_op(McpStateInner& state, std::string_view op, const std::string& target, const ToolOutcome& outcome);

}  // namespace qm::bridge
