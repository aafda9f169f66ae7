#pragma once
// The routes that do a developer's daily Git steps in one repository: fetch, pull and push (a
// tag push, large files, abandoning a stopped operation);
// stage, unstage, discard and commit; clone and init. Each runs the engine the window's own
// command runs (a push through the one push gate, a pull with the window's options, a commit
// noted among the recent actions), inside the changing-route frame: rate limit, operation log,
// audit ring.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/repo/clone/multi_clone_records.hpp"

namespace qm::bridge {

// The git-output reply (route_frame.hpp's mcp_git_reply) of one run.
BridgeReply fetch_route(RouteCall& call, PathBody& body);
BridgeReply pull_route(RouteCall& call, PullBody& body);
BridgeReply push_route(RouteCall& call, PushBody& body);

// The git-output reply of `git lfs pull`, of `git <op> --abort` and `git <op> --continue`
// (recorded as "abort_<op>" / "continue_<op>" once git ran), of `git rebase --abort`, and of an
// interactive rebase from the client's plan (written by the Git engine's plan writer: full commit
// ids, one line per step whatever a summary holds).
BridgeReply lfs_pull_route(RouteCall& call, PathBody& body);
BridgeReply op_abort_route(RouteCall& call, OpBody& body);
BridgeReply op_continue_route(RouteCall& call, OpBody& body);
BridgeReply rebase_abort_route(RouteCall& call, PathBody& body);
BridgeReply rebase_run_route(RouteCall& call, RebaseRunBody& body);

// One conflicted file resolved with a side of the conflict ("ours", "theirs" or "base", exactly;
// another source answers 400 before anything is counted) or with the client's content, written
// and staged through the Git engine (never into the Git folder nor through a link): {"ok"}.
BridgeReply conflict_resolve_with_route(RouteCall& call, ConflictResolveBody& body);
BridgeReply conflict_resolve_with_content_route(RouteCall& call, ConflictResolveContentBody& body);

// {"ok", "staged"|"unstaged"|"discarded": entries of `files`}; a file that is absolute or has a
// ".." part is refused (400) before the index is opened.
BridgeReply stage_route(RouteCall& call, StageBody& body);
BridgeReply unstage_route(RouteCall& call, StageBody& body);
BridgeReply discard_route(RouteCall& call, DiscardBody& body);
// {"oid", "ok"}; a blank message is refused (400) before anything is counted.
BridgeReply commit_route(RouteCall& call, CommitBody& body);

// {"ok", "path": the new repository's real path}. The destination must be a new folder in a
// tracked folder, and a local source a tracked repository (403 otherwise).
BridgeReply clone_route(RouteCall& call, CloneBody& body);
BridgeReply init_route(RouteCall& call, InitBody& body);
// {"ok", "result": one outcome per non-blank URL, "submitted"}, clones several at a time into a
// new folder in a tracked folder; a local source must be tracked. The log and audit entry are a
// failure when nothing was cloned, though the request answers 200 with its outcomes.
BridgeReply multi_clone_route(RouteCall& call, repo::MultiCloneReq& body);

}  // namespace qm::bridge
