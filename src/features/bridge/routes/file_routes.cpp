/*
 * Answers read-only questions about one repository by handing its canonical path and the body's
 * fields to the Git engine or the file reader, then wrapping the result under a single reply
 * member. Structured results pass through record_value to become JSON, while a file's content and
 * a patch go in as they are. No route here catches anything, so an engine failure leaves through
 * the route to its caller.
 */
#include "features/bridge/routes/file_routes.hpp"

#include "features/repo/files/repo_files.hpp"
#include "git/blame.hpp"
#include "git/conflicts.hpp"
#include "git/diff.hpp"
#include "git/log.hpp"
#include "git/rebase_plan.hpp"

namespace qm::bridge {
namespace {

// The commits /file/history lists when the client names no limit.
constexpr std::uint32_t kDefaultHistoryLimit = 200;

}  // namespace

BridgeReply blame_route(RouteCall& call, BlameBody& body) {
    return payload_reply("lines", record_value(git::blame_file(call.repo().path, body.file, body.revspec)));
}

BridgeReply file_history_route(RouteCall& call, FileHistoryBody& body) {
    // Only a missing limit gets the default; a limit of 0 is passed on as 0.
    const std::uint32_t limit = body.limit.value_or(kDefaultHistoryLimit);
    return payload_reply("history", record_value(git::file_history_walk(call.repo().path, body.file, limit)));
}

BridgeReply file_at_revision_route(RouteCall& call, FileAtRevBody& body) {
    // The limit is 5 x 1,048,576 bytes, that is 5 MiB, and is handed to the reader, not checked
    // here.
    return payload_reply("content",
                         git::read_file_at_revision(call.repo().path, body.file, body.revspec, kFileAtRevisionLimit));
}

BridgeReply file_diff_at_commit_route(RouteCall& call, FileDiffAtCommitBody& body) {
    return payload_reply("diff", git::file_diff_at_commit_text(call.repo().path, body.file, body.commit));
}

BridgeReply view_file_route(RouteCall& call, ViewFileBody& body) {
    return payload_reply("view", record_value(repo_files::view_file(call.repo().path, body.rel)));
}

BridgeReply browse_dir_route(RouteCall& call, BrowseDirBody& body) {
    return payload_reply("listing", record_value(repo_files::browse_dir(call.repo().path, body.rel)));
}

BridgeReply rebase_plan_route(RouteCall& call, RebasePlanBody& body) {
    return payload_reply("plan", record_value(git::build_rebase_plan(call.repo().path, body.base)));
}

BridgeReply conflict_files_route(RouteCall& call, PathBody&) {
    return payload_reply("files", record_value(git::list_conflict_files(call.repo().path)));
}

BridgeReply conflict_versions_route(RouteCall& call, ConflictFileBody& body) {
    return payload_reply("versions", record_value(git::read_conflict_versions(call.repo().path, body.file)));
}

}  // namespace qm::bridge
