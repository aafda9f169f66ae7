#include "features/bridge/routes/route_services.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "core/call/repo_path.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "features/bridge/publish.hpp"

namespace qm::mcp_bridge {
namespace {

constexpr std::int64_t kWindowMs = 60'000;

void prune(std::deque<std::int64_t>& window, std::int64_t now_ms) {
    while (!window.empty() && window.front() <= now_ms - kWindowMs) window.pop_front();
}

// Seconds until the oldest entry of a full window leaves it.
std::uint64_t wait_for(const std::deque<std::int64_t>& window, std::int64_t now_ms) {
    const std::int64_t ms = window.front() + kWindowMs - now_ms;
    return static_cast<std::uint64_t>(std::max<std::int64_t>(1, (ms + 999) / 1000));
}

}  // namespace

std::int64_t bridge_now_ms() { return time_text::unix_now_ms(); }

std::optional<std::uint64_t> mcp_rate_limit_check(McpStateInner& state, std::string_view tool, std::int64_t now_ms) {
    std::unique_lock lock(state.lock);
    auto& total = state.rate_window;
    auto& per_tool = state.tool_rate_windows[std::string(tool)];
    prune(total, now_ms);
    prune(per_tool, now_ms);
    std::uint64_t wait = 0;
    if (total.size() >= kRateLimitTotal) wait = wait_for(total, now_ms);
    if (per_tool.size() >= kRateLimitPerTool) wait = std::max(wait, wait_for(per_tool, now_ms));
    if (wait > 0) return wait;
    total.push_back(now_ms);
    per_tool.push_back(now_ms);
    return std::nullopt;
}

BridgeReply mcp_rate_limited_reply(std::string_view tool, std::uint64_t wait_secs) {
    return BridgeReply{
        429, nlohmann::json{{"ok", false},
                            {"error", fmt::format("rate limit exceeded for tool '{}'. Retry in {}s. Per-tool cap is "
                                                  "{}/min, total cap is {}/min.",
                                                  tool, wait_secs, kRateLimitPerTool, kRateLimitTotal)},
                            {"retry_after_secs", wait_secs}}};
}

void record_bridge_op(McpStateInner& state, std::string_view op, const std::string& repo, const git::GitOutput& out,
                      const std::optional<std::string>& error) {
    const std::int64_t now = bridge_now_ms();
    LogEntry entry{.id = fmt::format("bridge-{}-{}", op, now),
                   .ts = now,
                   .repo = ipc::canonical_repo_path(repo),
                   .op = std::string(op),
                   .stage = out.exit_code == 0 && !error ? "done" : "error",
                   .stdout_text = out.stdout,
                   .stderr_text = out.stderr,
                   .exit_code = out.exit_code,
                   .error = error};
    // The same log, under the same rule, as the entries the front end publishes.
    push_op_log(state, std::move(entry));
}

void mcp_audit_record(McpStateInner& state, std::string_view tool, const std::string& repo, bool ok,
                      const std::optional<std::string>& error) {
    std::unique_lock lock(state.lock);
    state.audit_ring.push_front(McpAuditEntry{bridge_now_ms(), std::string(tool), repo, ok, error});
    while (state.audit_ring.size() > kAuditRingSize) state.audit_ring.pop_back();
}

}  // namespace qm::mcp_bridge
