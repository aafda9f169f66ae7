#pragma once
// Destructive bridge requests run only after the user approved exactly that request in the
// window: the guard stores the refused request as pending, with what it would do, and announces
// it; the grant issues a single-use approval token bound to the request's method, path, query and
// body digest for 60 seconds (in the vault, where the client reads it); the guard consumes it when
// the same request comes again.
// With a smoke capability directory an unbound approval is kept there instead, for automated
// clients without a user.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/bridge/security_status_records.hpp"
#include "features/bridge/state.hpp"

namespace qm::bridge {

inline constexpr std::chrono::seconds kApprovalLifetime{60};
// A pending request is offered for approval while its age in whole seconds is at most this.
inline constexpr std::chrono::seconds kPendingFreshness{299};
inline constexpr std::string_view kApprovalHeader = "x-qvx-user-approval";
inline constexpr std::string_view kApprovalRequiredEvent = "mcp::approval-required";
// The window is raised for an approval at most once in this time; the event goes out every time.
inline constexpr std::chrono::milliseconds kWindowRaiseInterval{5000};

// The request an approval is checked against.
struct ApprovalRequest {
    std::string_view method;
    std::string_view path;
    std::string_view query;
    std::string_view body_digest;
};

// Whether the approval header's value (absent when the header is missing or unreadable) is the
// live approval and its binding matches the request. On a match the approval is consumed:
// cleared under the write lock, its vault item and smoke file removed, a new smoke approval
// issued when the directory is configured. Every other answer changes nothing.
bool mcp_check_single_use_approval(McpAccessState& access, std::optional<std::string_view> header_value,
                                   const ApprovalRequest& request);

// What the user is asked to approve: the path as words ("/branches/reset_to_upstream" gives
// "branches reset to upstream"), then ", in " and the last name of the body's "path", "repo",
// "destination" or "dest" text (the first that is a string), then ", forced" when "force" is true.
std::string describe_pending_action(std::string_view path, std::string_view body);

// Raises window "main" (not again within kWindowRaiseInterval) and emits
// "mcp::approval-required" {path, summary, details}; nothing without an application handle.
// Never fails.
void notify_approval_required(McpStateInner& state, std::string_view path, std::string_view summary,
                              const std::vector<McpActionDetail>& details = {});

// The pending request's public form while it is fresh.
std::optional<McpPendingAction> pending_action_if_fresh(const std::optional<McpPendingRequest>& pending,
                                                        std::chrono::system_clock::time_point now);

// The read, write and approval tokens' headers and their places in the desktop keyring.
std::vector<McpTokenPlace> mcp_token_places();

// The caller holds a lock of `access`. While tokens are issued it carries the loopback address.
McpSecurityStatus mcp_security_status_snapshot(const McpAccessState& access);

// Writes a fresh unbound approval into the smoke directory and makes it the approval. The caller
// holds the write lock. Throws AppError (the approval unchanged).
void rotate_single_use_approval(McpAccessState& access, const std::filesystem::path& dir);
// rotate_single_use_approval under the write lock when the smoke directory is configured.
void refresh_smoke_approval(McpAccessState& access);

// The user confirmed the pending request `action_id`: issues its bound approval token into the
// vault (and the smoke directory) and answers the new status. Throws AppError Invalid when the
// confirmation is missing, the bridge never issued tokens, or that request no longer waits.
McpSecurityStatus grant_destructive_approval(McpAccessState& access, bool confirmed, std::string_view action_id);

}  // namespace qm::bridge
