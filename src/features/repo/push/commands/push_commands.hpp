#pragma once
// The commands that move commits between a repository and its remotes: pushing the checked-out
// branch (plainly or with the protected-branch explanation of smart_push), pushing a named
// branch to "origin", pushing a tag or deleting one on a remote, pulling and fetching. Every push passes the push gate
// (features/security/gate/push_gate.hpp) with exactly the argument list Git will run, so the gate judges
// what is really pushed; pulls and fetches need no gate. All of them run `git` through the
// runner, so offline mode queues them.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::repo::commands {

// `path`, `force`: `git push` ("--force-with-lease" when forced; "-u <remote> <branch>" for a
// branch without upstream). A GitOutput.
call::Answer repo_push(call::Call& call);
// `path`, `opts` (PullOptions): `git pull` with "--rebase" or "--ff-only" and maybe
// "--autostash", as the options and the repository's auto-commit policy decide. A GitOutput.
call::Answer repo_pull(call::Call& call);
// `path`: `git fetch --all --prune`. A GitOutput.
call::Answer repo_fetch(call::Call& call);
// `path`, `branch`, `setUpstream`: `git push [-u] origin <branch>`. The branch must be a plain
// name: one starting with "-" (after leading white space), starting with "+" or holding ":"
// would make Git read it as an option or a refspec, and is refused. A GitOutput.
call::Answer push_branch(call::Call& call);
// `path`: like repo_push without force; a SmartPushResult that explains a refusal by a hosting
// service's protected-branch rule.
call::Answer smart_push(call::Call& call);
// `path`, `remote` (blank: "origin"), `name` (blank: every tag): the GitOutput of `git push`.
call::Answer repo_tag_push(call::Call& call);
// `path`, `remote` (blank: "origin"), `name`: the GitOutput of `git push <remote> :refs/tags/<name>`.
call::Answer repo_tag_delete_remote(call::Call& call);

}  // namespace qm::repo::commands
