#include "features/bridge/routes/branch_routes.hpp"

#include "core/platform/utf8.hpp"
#include "features/repo/push/push_path.hpp"
#include "features/repo/push/tag_push.hpp"

namespace qm::mcp_bridge {
namespace {

bool starts_as_option(std::string_view name) { return utf8::trim_white_space(name).starts_with('-'); }

}  // namespace

BridgeReply branches_push_route(RouteCall& call, PushBranchBody& body) {
    // A name git would read as an option is left to the push library, which refuses it in the
    // window's words; every other name git would not take as a branch is refused here.
    if (!starts_as_option(body.branch))
        if (auto refused = push::branch_name_refusal(body.branch)) return mcp_text_error_reply(*refused);
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "push_branch", repo.as_sent,
                         [&] { return push::branch_push(repo.path, body.branch, body.set_upstream); });
}

BridgeReply smart_push_route(RouteCall& call, PathBody&) {
    const TrackedRepo& repo = call.repo();
    return run_git_route_with(
        call, "smart_push", repo.as_sent, [&] { return push::smart_push_run(repo.path); },
        [&](git::GitOutput out) {
            return BridgeReply{200, record_value(push::smart_push_result(repo.path, std::move(out)))};
        });
}

}  // namespace qm::mcp_bridge
