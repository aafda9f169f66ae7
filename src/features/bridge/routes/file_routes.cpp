#include "features/bridge/routes/file_routes.hpp"

#include "features/repo/files/repo_files.hpp"
#include "git/blame.hpp"
#include "git/conflicts.hpp"
#include "git/diff.hpp"
#include "git/log.hpp"
#include "git/rebase_plan.hpp"

namespace qm::mcp_bridge {
namespace {

constexpr std::uint32_t kDefaultHistoryLimit = 200;

BridgeReply read_reply(std::string_view member, nlohmann::json value) {
    return BridgeReply{200, nlohmann::json{{std::string(member), std::move(value)}, {"ok", true}}};
}

}  // namespace

BridgeReply blame_route(RouteCall& call, BlameBody& body) {
    return read_reply("lines", record_value(git::blame_file(call.repo().path, body.file, body.revspec)));
}

BridgeReply file_history_route(RouteCall& call, FileHistoryBody& body) {
    const std::uint32_t limit = body.limit.value_or(kDefaultHistoryLimit);
    return read_reply("history", record_value(git::file_history_walk(call.repo().path, body.file, limit)));
}

BridgeReply file_at_revision_route(RouteCall& call, FileAtRevBody& body) {
    return read_reply("content", git::read_file_at_revision(call.repo().path, body.file, body.revspec,
                                                            kFileAtRevisionLimit));
}

BridgeReply file_diff_at_commit_route(RouteCall& call, FileDiffAtCommitBody& body) {
    return read_reply("diff", git::file_diff_at_commit_text(call.repo().path, body.file, body.commit));
}

BridgeReply view_file_route(RouteCall& call, ViewFileBody& body) {
    return read_reply("view", record_value(repo_files::view_file(call.repo().path, body.rel)));
}

BridgeReply browse_dir_route(RouteCall& call, BrowseDirBody& body) {
    return read_reply("listing", record_value(repo_files::browse_dir(call.repo().path, body.rel)));
}

BridgeReply rebase_plan_route(RouteCall& call, RebasePlanBody& body) {
    return read_reply("plan", record_value(git::build_rebase_plan(call.repo().path, body.base)));
}

BridgeReply conflict_files_route(RouteCall& call, PathBody&) {
    return read_reply("files", record_value(git::list_conflict_files(call.repo().path)));
}

BridgeReply conflict_versions_route(RouteCall& call, ConflictFileBody& body) {
    return read_reply("versions", record_value(git::read_conflict_versions(call.repo().path, body.file)));
}

}  // namespace qm::mcp_bridge
