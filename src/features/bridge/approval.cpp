/*
 * Carries a sensitive request from refusal to one approved run. notify_approval_required announces
 * the refused request, grant_destructive_approval turns the pending one into a token bound to it,
 * and mcp_check_single_use_approval spends that token when the request returns. The approval and
 * the pending request live in McpAccessState under its lock, while vault items and smoke files
 * mirror the token for the client. With a smoke directory, refresh_smoke_approval keeps an
 * approval without a binding ready and replaces it after each use.
 */
#include "features/bridge/approval.hpp"

#include <limits>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/call/call.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/call/record_answer.hpp"
#include "core/records/record.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/port.hpp"
#include "features/bridge/publish.hpp"

namespace qm::bridge {
namespace {

using Clock = std::chrono::system_clock;

spdlog::logger& logger() { return log::logger("quillmoor_lib::mcp_bridge"); }

// The last name of a path written with "/" or "\" separators, trailing separators ignored.
std::string last_name(std::string text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    // With trailing separators gone, "/srv/repos/app/" and "C:\work\app" both give "app"; a text
    // of nothing but separators gives an empty name.
    const auto cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

bool mcp_check_single_use_approval(McpAccessState& access, std::optional<std::string_view> header_value,
                                   const ApprovalRequest& request) {
    {
        // Exclusive from the first test to the reset: of two requests that bring the same token at
        // once, one finds the approval already gone.
        std::unique_lock lock(access.lock);
        if (!access.approval) return false;
        const McpApproval& approval = *access.approval;
        // The end is excluded: at exactly expires_at the approval no longer counts.
        if (access.clock() >= approval.expires_at) return false;
        // An approval from the smoke directory has no binding, so it fits whatever request brings
        // its token.
        if (approval.binding) {
            const McpApprovalBinding& b = *approval.binding;
            if (b.method != request.method || b.path != request.path || b.query != request.query ||
                b.body_digest != request.body_digest)
                return false;
        }
        if (!header_value) return false;
        if (!approval.token || !mcp_capability_matches(*approval.token, *header_value)) return false;
        // Ends the life of what `approval` refers to, so nothing below may read it.
        access.approval.reset();
    }
    // The lock is released by now, as it must be: refresh_smoke_approval takes the same lock,
    // which is not recursive.
    erase_vault_item(kApprovalTokenItem);
    // Comes before the refresh, which writes a new file for the same item; the other way round the
    // new token would be removed.
    remove_smoke_capability(kApprovalTokenItem);
    try {
        refresh_smoke_approval(access);
    } catch (const AppError& e) {
        // The old approval is spent and this request stays approved; what fails is the supply for
        // the next one.
        logger().warn("mcp smoke approval could not be issued again after use: {}", e.text());
    }
    return true;
}

std::string describe_pending_action(std::string_view path, std::string_view body) {
    // The path is the client's raw request target: the summary is shown and sent as JSON text.
    std::string label = utf8::lossy(path.substr(std::min(path.find_first_not_of('/'), path.size())));
    for (char& c : label)
        if (c == '/' || c == '_') c = ' ';

    // Parsing without exceptions: an empty or malformed body gives a discarded value, and the
    // summary is then the path's words alone.
    const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return label;
    std::string summary = label;
    // A key whose value is not a string is passed over: "/branches/reset" with {"path": 3, "repo":
    // "/srv/app", "force": true} gives "branches reset, in app, forced".
    for (const char* key : {"path", "repo", "destination", "dest"}) {
        auto it = value.find(key);
        if (it != value.end() && it->is_string()) {
            summary += ", in " + last_name(it->get<std::string>());
            break;
        }
    }
    if (auto it = value.find("force"); it != value.end() && it->is_boolean() && it->get<bool>()) summary += ", forced";
    return summary;
}

void notify_approval_required(McpStateInner& state, std::string_view path, std::string_view summary,
                              const std::vector<McpActionDetail>& details) {
    std::shared_ptr<call::AppHandle> app;
    {
        std::shared_lock lock(state.lock);
        // Copying the shared pointer keeps the handle alive after the lock is released, so no
        // window or event call runs under it.
        app = state.app_handle;
    }
    if (!app) return;
    // A client sending refused requests in a loop must not keep pulling the window to the front.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::int64_t last = state.last_window_raise_ms.load();
    bool raise = false;
    // The minimum value means no raise so far and is tested first, because subtracting it from
    // `now` would overflow. When another thread wins the exchange, `last` receives its time and
    // the test runs again, now finding the interval not yet over; so one thread raises the window.
    while (last == std::numeric_limits<std::int64_t>::min() || now - last >= kWindowRaiseInterval.count()) {
        if (state.last_window_raise_ms.compare_exchange_weak(last, now)) {
            raise = true;
            break;
        }
    }
    // Has its own try block, so that a window that cannot be shown does not hold back the event.
    try {
        if (raise && app->main_window_exists()) app->show_main_window();
    } catch (...) {
    }
    try {
        call::emit_record(*app, kApprovalRequiredEvent,
                         McpApprovalRequired{utf8::lossy(path), std::string(summary), details});
    } catch (...) {
        // The refusal goes out all the same; the client can ask again.
    }
}

std::optional<McpPendingAction> pending_action_if_fresh(const std::optional<McpPendingRequest>& pending,
                                                        Clock::time_point now) {
    if (!pending) return std::nullopt;
    // The cast drops fractions: an age of 299.9 seconds counts as 299 and is still fresh, while
    // 300 is not.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - pending->created_at);
    if (age > kPendingFreshness) return std::nullopt;
    return McpPendingAction{pending->id, pending->summary, pending->details};
}

std::vector<McpTokenPlace> mcp_token_places() {
    const auto place = [](std::string_view access, std::string header, std::string_view item) {
        McpTokenPlace p{std::string(access), std::move(header), std::string(item), {}};
        // Built from the vault's own item key and label, so the attributes a client is told to
        // search by follow any change to the key.
        for (auto& a : credentials::keyring_item_attributes(credentials::vault_item_key(item, std::nullopt),
                                                            credentials::VAULT_LABEL))
            p.keyring_attributes.push_back({std::move(a.name), std::move(a.value)});
        return p;
    };
    // The header line up to the token: its name, a colon, and the read token's scheme.
    const auto line = [](std::string_view name, std::string_view scheme) {
        std::string text = std::string(name) + ":";
        // Cuts trailing spaces off the scheme: "Name" with "Scheme " gives "Name: Scheme". A
        // scheme of spaces alone gives an empty part, since npos + 1 is 0.
        if (!scheme.empty()) text += " " + std::string(scheme.substr(0, scheme.find_last_not_of(' ') + 1));
        return text;
    };
    return {place("read", line(kReadTokenHeader, kReadTokenScheme), kReadTokenItem),
            place("write", line(kWriteTokenHeader, ""), kWriteTokenItem),
            place("approval", line(kApprovalHeader, ""), kApprovalTokenItem)};
}

McpSecurityStatus mcp_security_status_snapshot(const McpAccessState& access) {
    const auto now = access.clock();
    // The one reading of the clock above serves both the approval and the pending request, so the
    // two are judged at the same instant.
    McpSecurityStatus status;
    status.authenticated = access.generation != 0;
    status.browser_access = false;
    status.generation = access.generation;
    // An expired approval may still be stored, since nothing clears it when its time runs out;
    // here it is left out of the status.
    if (access.approval && now < access.approval->expires_at)
        status.approval_expires_at =
            utc_offset_time_text(std::chrono::time_point_cast<std::chrono::nanoseconds>(access.approval->expires_at));
    status.pending_action = pending_action_if_fresh(access.pending, now);
    status.smoke_mode = capability_export_dir().has_value();
    if (status.authenticated) status.address = fmt::format("127.0.0.1:{}", bridge_port());
    status.tokens = mcp_token_places();
    return status;
}

void rotate_single_use_approval(McpAccessState& access, const std::filesystem::path& dir) {
    std::string token = new_capability_token();
    // Written before the approval is replaced: if this throws, the old approval stays in force. It
    // also has to come before the token is moved from below.
    store_smoke_capability_file(dir, kApprovalTokenItem, token);
    access.approval = McpApproval{std::nullopt, std::make_shared<const std::string>(std::move(token)),
                                  access.clock() + kApprovalLifetime};
}

void refresh_smoke_approval(McpAccessState& access) {
    auto dir = capability_export_dir();
    if (!dir) return;
    // Held while the file is written too, so that file and stored approval change together for
    // others who take this lock.
    std::unique_lock lock(access.lock);
    rotate_single_use_approval(access, *dir);
}

McpSecurityStatus grant_destructive_approval(McpAccessState& access, bool confirmed, std::string_view action_id) {
    if (!confirmed) throw AppError::invalid("Sensitive MCP approval requires an explicit user confirmation.");
    McpApprovalBinding binding;
    {
        std::shared_lock lock(access.lock);
        if (access.generation == 0)
            throw AppError::invalid("The MCP bridge is not running, so there is no MCP action to approve.");
        auto fresh = pending_action_if_fresh(access.pending, access.clock());
        if (!fresh || fresh->id != action_id)
            throw AppError::invalid(
                "That AI tool request is no longer waiting. Ask the tool to send it again, then approve it here.");
        const McpPendingRequest& pending = *access.pending;
        // Copied out, because the pending request may be replaced as soon as the shared lock is
        // released.
        binding = McpApprovalBinding{pending.method, pending.path, pending.query, pending.body_digest};
    }

    std::string token = new_capability_token();
    const auto dir = capability_export_dir();
    try {
        // Vault and file work is done without the lock, so a slow keyring does not block other
        // requests.
        credentials::vault_set(kApprovalTokenItem, std::nullopt, token);
    } catch (const AppError& e) {
        // Without a smoke directory the client would have no place to read the token from, so the
        // grant fails and the pending request stays. With one, the file written below takes the
        // vault's place.
        if (!dir) throw;
        logger().warn("mcp approval vault store failed; continuing via QVX_SMOKE_CAP_DIR: {}", e.text());
    }
    if (dir) store_smoke_capability_file(*dir, kApprovalTokenItem, token);

    std::unique_lock lock(access.lock);
    // The token becomes valid after it has been stored, and its lifetime starts here, so time
    // spent waiting for the vault is not taken from it.
    access.approval = McpApproval{std::move(binding), std::make_shared<const std::string>(std::move(token)),
                                  access.clock() + kApprovalLifetime};
    access.pending.reset();
    // The write lock is still held, which the snapshot requires.
    return mcp_security_status_snapshot(access);
}

}  // namespace qm::bridge
