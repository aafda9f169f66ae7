/*
 * Tag names are checked before the repository is touched, then the work runs in one of two
 * wrappers. Creating and deleting locally use run_changing with a fixed reply, while the remote
 * routes use run_git_route to answer with git's output. Both remote routes send their arguments
 * through security::gated_push, never straight to git.
 */
#include "features/bridge/routes/tag_routes.hpp"

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "features/security/gate/push_path.hpp"
#include "features/repo/push/tag_push.hpp"
#include "git/tags.hpp"

namespace qm::bridge {
namespace {

bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

// A name that is there but that git would not take as a tag; a blank one is left to each route.
std::optional<BridgeReply> refuse_invalid_tag(const std::string& name) {
    // A blank name counts as "nothing to refuse" here, so a caller that cannot accept one must
    // test for it separately.
    if (blank(name) || push::is_valid_tag_name(name)) return std::nullopt;
    // The name may hold bytes that are not valid UTF-8; lossy makes it fit for JSON text.
    return mcp_text_error_reply(fmt::format("'{}' is not a valid tag name", utf8::lossy(name)));
}

}  // namespace

BridgeReply tags_create_route(RouteCall& call, TagCreateBody& body) {
    // Needed before the next check, which lets a blank name through.
    if (blank(body.name)) return mcp_text_error_reply("tag name is empty");
    if (auto refused = refuse_invalid_tag(body.name)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"tag_create", repo.as_sent}, [&] {
        git::create_tag(repo.path, body.name, body.oid_or_revspec, body.message, body.annotated, body.force);
        return WorkResult{"created tag " + body.name, {200, nlohmann::json{{"ok", true}, {"tag", body.name}}}};
    });
}

BridgeReply tags_delete_route(RouteCall& call, TagNameBody& body) {
    if (auto refused = refuse_invalid_tag(body.name)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"tag_delete", repo.as_sent}, [&] {
        // Removes the tag from this repository only; a copy on a remote needs
        // tags_delete_remote_route.
        git::delete_tag(repo.path, body.name);
        return WorkResult{"deleted tag " + body.name, {200, nlohmann::json{{"ok", true}}}};
    });
}

BridgeReply tags_push_route(RouteCall& call, TagPushBody& body) {
    if (auto refused = refuse_invalid_tag(body.name)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "tag_push", repo.as_sent,
                         [&] { return security::gated_push(repo.path, push::tag_push_args(body.remote, body.name)); });
}

BridgeReply tags_delete_remote_route(RouteCall& call, TagPushBody& body) {
    if (auto refused = refuse_invalid_tag(body.name)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "tag_delete_remote", repo.as_sent, [&] {
        // Deleting a remote tag is itself a push, so it passes the same gate as sending one.
        return security::gated_push(repo.path, push::tag_delete_remote_args(body.remote, body.name));
    });
}

}  // namespace qm::bridge
