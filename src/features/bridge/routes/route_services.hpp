#pragma once
// What every route of the loopback bridge shares: the rate limit, the operation log, the audit
// ring and the error replies. They work on the bridge's shared state (features/bridge/state.hpp)
// under its lock, so a route body can run with or without the HTTP server in front of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/bridge/state.hpp"
#include "git/runner.hpp"

namespace qm {
class AppError;
}

namespace qm::mcp_bridge {

// One reply of a route: the HTTP status and the JSON body (its keys written in sorted order).
struct BridgeReply {
    int status = 200;
    nlohmann::json body;

    bool operator==(const BridgeReply&) const = default;
};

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

// HTTP 500 {"ok": false, "error": the sanitised, credential-free display text}.
BridgeReply mcp_error_reply(const AppError& error);

// HTTP 400 {"ok": false, "error": message}.
BridgeReply mcp_bad_request_reply(std::string_view message);

// The error text a reply may carry: sanitised for the user, URL credentials removed.
std::string bridge_error_text(std::string_view display_text);

}  // namespace qm::mcp_bridge
