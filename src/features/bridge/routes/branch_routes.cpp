/*
 * Turns a client's branch request into one call on the push library or the Git engine and wraps
 * the outcome as a JSON reply. Routes that take a branch name check it first and return early on a
 * refusal, before the Git work is handed over. Pushes go through the run_git_route helpers, the
 * other changes through run_changing. The work gets the canonical path, while the client's own
 * text is passed along as the target.
 */
#include "features/bridge/routes/branch_routes.hpp"

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "features/security/gate/push_path.hpp"
#include "features/repo/push/tag_push.hpp"
#include "git/branches.hpp"

namespace qm::bridge {
namespace {

// Trimming comes first, so " -f" counts as an option just as "-f" does; a blank name does not, and
// so still reaches branch_name_refusal.
bool starts_as_option(std::string_view name) { return utf8::trim_white_space(name).starts_with('-'); }

// An absent value becomes JSON null, not a missing key, so the reply has the same members either
// way.
nlohmann::json or_null(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(); }

BridgeReply branch_reply(const std::string& branch) {
    return BridgeReply{200, nlohmann::json{{"branch", branch}, {"ok", true}}};
}

}  // namespace

BridgeReply branches_push_route(RouteCall& call, PushBranchBody& body) {
    // A name git would read as an option is left to the push library, which refuses it in the
    // window's words; every other name git would not take as a branch is refused here.
    if (!starts_as_option(body.branch))
        if (auto refused = push::branch_name_refusal(body.branch)) return mcp_text_error_reply(*refused);
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "push_branch", repo.as_sent,
                         [&] { return security::branch_push(repo.path, body.branch, body.set_upstream); });
}

BridgeReply smart_push_route(RouteCall& call, PathBody&) {
    const TrackedRepo& repo = call.repo();
    return run_git_route_with(
        call, "smart_push", repo.as_sent, [&] { return security::smart_push_run(repo.path); },
        [&](git::GitOutput out) {
            // The status is set to 200 without a look at the exit code, so a client must read "ok"
            // or "exit_code" in the record.
            return BridgeReply{200, record_value(security::smart_push_result(repo.path, std::move(out)))};
        });
}

BridgeReply switch_branch_route(RouteCall& call, SwitchBranchBody& body) {
    // Unlike in branches_push_route, a name starting with "-" gets no exception here.
    if (auto refused = push::branch_name_refusal(body.branch)) return mcp_text_error_reply(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"switch_branch", repo.as_sent}, [&] {
        const git::CheckoutResult result = git::checkout_branch(repo.path, body.branch, body.create_if_missing);
        // The name comes from the checkout's result, not from the request, so the detail and the
        // reply tell what was really checked out.
        return WorkResult{"checked out " + result.branch,
                          {200, nlohmann::json{{"branch", result.branch},
                                               {"ok", true},
                                               {"stashed", or_null(result.stashed)},
                                               {"tracking", or_null(result.tracking)}}}};
    });
}

BridgeReply create_branch_at_head_route(RouteCall& call, CreateBranchBody& body) {
    if (auto refused = push::branch_name_refusal(body.name)) return mcp_text_error_reply(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"create_branch_at_head", repo.as_sent}, [&] {
        git::create_branch_at_head_body(repo.path, body.name);
        return WorkResult{"created branch " + body.name, branch_reply(body.name)};
    });
}

BridgeReply reset_to_upstream_route(RouteCall& call, ResetToUpstreamBody& body) {
    if (auto refused = push::branch_name_refusal(body.branch)) return mcp_text_error_reply(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"reset_to_upstream", repo.as_sent}, [&] {
        git::reset_branch_to_upstream(repo.path, body.branch);
        // For "main" the detail reads "reset main to origin/main".
        return WorkResult{fmt::format("reset {} to origin/{}", body.branch, body.branch), branch_reply(body.branch)};
    });
}

}  // namespace qm::bridge
