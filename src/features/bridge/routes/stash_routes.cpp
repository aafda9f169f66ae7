/*
 * The stash routes take the repository from call.repo() and run one git:: stash function inside
 * run_changing. The work always uses repo.path, while the record is filed under repo.as_sent, the
 * client's own spelling. A git:: call that throws skips the WorkResult, so a message such as
 * "popped" is built only after the work returned.
 */
#include "features/bridge/routes/stash_routes.hpp"

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "features/repo/push/tag_push.hpp"
#include "git/stash.hpp"

namespace qm::bridge {
namespace {

// Doubled braces print one literal brace and the inner pair takes the number, so index 2 gives
// "stash@{2}".
std::string stash_ref(std::uint32_t index) { return fmt::format("stash@{{{}}}", index); }

BridgeReply ok_reply() { return BridgeReply{200, nlohmann::json{{"ok", true}}}; }

}  // namespace

BridgeReply stash_push_route(RouteCall& call, StashPushBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"stash_push", repo.as_sent}, [&] {
        git::auto_stash(repo.path, body.message, body.include_untracked);
        return WorkResult{"stashed", ok_reply()};
    });
}

BridgeReply stash_pop_route(RouteCall& call, StashIndexBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"stash_pop", repo.as_sent}, [&] {
        git::stash_pop(repo.path, body.index);
        return WorkResult{"popped " + stash_ref(body.index), ok_reply()};
    });
}

BridgeReply stash_drop_route(RouteCall& call, StashIndexBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"stash_drop", repo.as_sent}, [&] {
        // Git renumbers the entries above a dropped one: with 0, 1 and 2 present, dropping 1 turns
        // the old 2 into 1. A client holding an earlier list must read it again before its next
        // call.
        git::stash_drop(repo.path, body.index);
        return WorkResult{"dropped " + stash_ref(body.index), ok_reply()};
    });
}

BridgeReply stash_apply_route(RouteCall& call, StashApplyBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"stash_apply", repo.as_sent}, [&] {
        git::stash_apply(repo.path, body.index, body.restore_index);
        return WorkResult{"applied " + stash_ref(body.index), ok_reply()};
    });
}

BridgeReply stash_to_branch_route(RouteCall& call, StashToBranchBody& body) {
    // Kept outside run_changing so that a bad name is answered without touching the repository or
    // the records.
    if (auto refused = push::branch_name_refusal(body.branch)) return mcp_text_error_reply(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"stash_to_branch", repo.as_sent}, [&] {
        git::stash_to_branch(repo.path, body.index, body.branch);
        return WorkResult{fmt::format("{} -> {}", stash_ref(body.index), body.branch),
                          {200, nlohmann::json{{"branch", body.branch}, {"ok", true}}}};
    });
}

}  // namespace qm::bridge
