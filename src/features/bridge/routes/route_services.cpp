/*
 * Decides whether a call may run and records what became of it. The rate check keeps time stamps
 * in two sliding windows, one for all tools together and one per tool. The outcome of work that is
 * not a git run is first put into the shape of one, so both kinds reach the operation log through
 * the same function. The rate check and the audit ring take the state's lock themselves, so a
 * caller must not already hold it.
 */
#include "features/bridge/routes/route_services.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "features/bridge/publish.hpp"

namespace qm::bridge {
namespace {

// A time exactly a window old still counts.
void prune(std::deque<std::int64_t>& window, std::int64_t now_ms) {
    while (!window.empty() && window.front() < now_ms - kRateWindowMs) window.pop_front();
}

// Whole seconds (rounded down, at least 1) until the oldest entry of a full window leaves it.
std::uint64_t wait_for(const std::deque<std::int64_t>& window, std::int64_t now_ms) {
    // Callers pass a full window, so front() exists. With the oldest entry at 10,000 and now at
    // 68,500, 1,500 ms remain and the division gives 1. The floor of 1000 keeps the answer from
    // being 0 when less than a second remains.
    const std::int64_t ms = std::max<std::int64_t>(window.front() + kRateWindowMs - now_ms, 1000);
    return static_cast<std::uint64_t>(ms / 1000);
}

git::GitOutput outcome_output(const ToolOutcome& outcome) {
    if (outcome) return git::GitOutput{.stdout = *outcome, .stderr = {}, .exit_code = 0, .command = {}};
    return git::GitOutput{.stdout = {}, .stderr = outcome.error(), .exit_code = 1, .command = {}};
}

std::optional<std::string> outcome_error(const ToolOutcome& outcome) {
    return outcome ? std::nullopt : std::optional<std::string>(outcome.error());
}

}  // namespace

std::int64_t bridge_now_ms() { return time_text::unix_now_ms(); }

// A steady clock does not jump when the system time is set, which could otherwise empty the rate
// windows at once or hold them full. Its values are no dates, so the logs use bridge_now_ms.
std::int64_t bridge_monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<std::uint64_t> mcp_rate_limit_check(McpStateInner& state, std::string_view tool, std::int64_t now_ms) {
    // One exclusive lock covers both the check and the count, so two calls at once cannot both
    // take the last free place.
    std::unique_lock lock(state.lock);
    auto& total = state.rate_window;
    prune(total, now_ms);
    if (total.size() >= kRateLimitTotal) return wait_for(total, now_ms);
    auto it = state.tool_rate_windows.find(tool);
    if (it == state.tool_rate_windows.end()) it = state.tool_rate_windows.emplace(std::string(tool), std::deque<std::int64_t>{}).first;
    auto& per_tool = it->second;
    prune(per_tool, now_ms);
    if (per_tool.size() >= kRateLimitPerTool) return wait_for(per_tool, now_ms);
    // Both stamps are added only after both caps have passed, so a call refused by its tool's cap
    // uses up nothing of the total either. prune and wait_for read the front as the oldest entry,
    // so times passed in must not run backwards.
    per_tool.push_back(now_ms);
    total.push_back(now_ms);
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

std::string op_log_repo_name(std::string_view path) {
    std::string_view rest = path;
    // Removing "/." can leave another trailing slash or dot part, hence the loop: "/work/app/./"
    // becomes "/work/app/.", then "/work/app", and yields "app".
    for (;;) {
        while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
        if (rest.ends_with("/.")) {
            rest.remove_suffix(2);
            continue;
        }
        break;
    }
    const auto slash = rest.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    // The fallback is the path as given, not the trimmed text: "x/../" keeps its final slash.
    if (name.empty() || name == "." || name == ".." || !utf8::is_valid(name)) return std::string(path);
    return std::string(name);
}

void record_bridge_op(McpStateInner& state, std::string_view op, const std::string& repo, const git::GitOutput& out,
                      const std::optional<std::string>& error) {
    const std::int64_t id_ms = bridge_now_ms();
    LogEntry entry{.id = fmt::format("bridge-{}-{}", op, id_ms),
                   .ts = bridge_now_ms(),
                   .repo = op_log_repo_name(repo),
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
    // Built before the lock is taken, so copying the texts does not hold up other users of the
    // state.
    McpAuditEntry entry{bridge_now_ms(), std::string(tool), repo, ok, error};
    std::unique_lock lock(state.lock);
    state.audit_ring.push_front(std::move(entry));
    while (state.audit_ring.size() > kAuditRingSize) state.audit_ring.pop_back();
}

void record_tool_result(McpStateInner& state, std::string_view tool, const std::string& repo,
                        const ToolOutcome& outcome) {
    // The error text goes in twice, as stderr inside the output and as the entry's own error
    // field.
    record_bridge_op(state, tool, repo, outcome_output(outcome), outcome_error(outcome));
    mcp_audit_record(state, tool, repo, outcome.has_value(), outcome_error(outcome));
}

void record_int2_op(McpStateInner& state, std::string_view op, const std::string& target, const ToolOutcome& outcome) {
    record_bridge_op(state, op, target, outcome_output(outcome), outcome_error(outcome));
}

}  // namespace qm::bridge
