#pragma once
// The routes that look into one repository's files and history without changing anything: who
// wrote each line, a file's commits, its content at a revision and its patch in a commit, a
// working-tree file and folder; and what a rebase would replay and what a conflict holds. Each
// reads through the engine the window's own views use.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// The largest blob /file/at_revision sends.
inline constexpr std::uint64_t kFileAtRevisionLimit = 5'242'880;

BridgeReply blame_route(RouteCall& call, BlameBody& body);                         // {"lines", "ok"}
BridgeReply file_history_route(RouteCall& call, FileHistoryBody& body);            // {"history", "ok"}
BridgeReply file_at_revision_route(RouteCall& call, FileAtRevBody& body);          // {"content", "ok"}
BridgeReply file_diff_at_commit_route(RouteCall& call, FileDiffAtCommitBody& body);  // {"diff", "ok"}
BridgeReply view_file_route(RouteCall& call, ViewFileBody& body);                  // {"ok", "view"}
BridgeReply browse_dir_route(RouteCall& call, BrowseDirBody& body);                // {"listing", "ok"}

BridgeReply rebase_plan_route(RouteCall& call, RebasePlanBody& body);              // {"ok", "plan"}
BridgeReply conflict_files_route(RouteCall& call, PathBody& body);                 // {"files", "ok"}
BridgeReply conflict_versions_route(RouteCall& call, ConflictFileBody& body);      // {"ok", "versions"}

}  // namespace qm::bridge
