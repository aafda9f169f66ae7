#pragma once
// What every route of the loopback bridge shares: the rate limit, the operation log, the audit
// ring, and the shared replies (replies.hpp). They work on the bridge's shared state (features/bridge/state.hpp)
// under its lock, so a route body can run with or without the HTTP server in front of it.
#include <cstdint>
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

namespace qm::mcp_bridge {

inline constexpr std::size_t kRateLimitTotal = 600;   // requests per minute, all tools together
inline constexpr std::size_t kRateLimitPerTool = 60;  // requests per minute and tool
inline constexpr std::size_t kAuditRingSize = 100;

// Milliseconds since the epoch.
std::int64_t bridge_now_ms();

// Counts a request of `tool` in the sliding minute and lets it through (nothing), or answers the
// whole seconds (at least 1) until it would be let through; a refused request is not counted.
std::optional<std::uint64_t> mcp_rate_limit_check(McpStateInner& state, std::string_view tool,
                                                  std::int64_t now_ms = bridge_now_ms());

// HTTP 429 {"ok": false, "error": ..., "retry_after_secs": wait}.
BridgeReply mcp_rate_limited_reply(std::string_view tool, std::uint64_t wait_secs);

// Puts one entry at the front of the operation log (push_op_log, which keeps the newest 500): id
// "bridge-{op}-{ms}", the repository's canonical path, stage "done" when git exited with 0 and
// there is no error, else "error".
void record_bridge_op(McpStateInner& state, std::string_view op, const std::string& repo, const git::GitOutput& out,
                      const std::optional<std::string>& error);

// Puts one entry at the front of the audit ring (which keeps the newest kAuditRingSize).
void mcp_audit_record(McpStateInner& state, std::string_view tool, const std::string& repo, bool ok,
                      const std::optional<std::string>& error);

}  // namespace qm::mcp_bridge
