/*
 * Reads the arguments of push, pull and fetch calls and hands them to the layer that runs git.
 * Pushes go to functions of the security namespace, never straight to the runner as fetch does;
 * the tag commands build their argument list first and pass it there whole.
 */
#include "features/repo/push/commands/push_commands.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/autocommit/policy.hpp"
#include "features/repo/push/tag_push.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/merge_landing.hpp"
#include "git/push_target.hpp"
#include "git/runner.hpp"

namespace qm::repo::commands {

call::Answer repo_push(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto force = a.req<bool>("force");
    return call::record_answer(call::blocking_job([path, force] { return security::repository_push(path, force); }));
}

call::Answer repo_pull(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto opts = a.req<autocommit::PullOptions>("opts");
    // The path is needed twice: the argument list depends on the repository as well as on `opts`,
    // and the pull then runs in that same repository.
    return call::record_answer(git::pull_like_git(path, autocommit::pull_git_args(path, opts)));
}

call::Answer repo_fetch(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(git::run_git(path, {"fetch", "--all", "--prune"}));
}

call::Answer push_branch(call::Call& call) {
    call::Args a(call);
    auto path = a.repo("path");
    auto branch = a.ref_name("branch");
    auto set_upstream = a.req<bool>("setUpstream");
    return call::record_answer(security::branch_push(path, branch, set_upstream));
}

call::Answer smart_push(call::Call& call) {
    auto path = call::Args(call).repo("path");
    // Two jobs in sequence: the first runs the push and its output is waited for here, the second
    // turns that output into the result.
    git::GitOutput run = call::blocking_job([path] { return security::smart_push_run(path); });
    // `mutable` lets the captured output be moved on; in a const lambda the std::move would give a
    // const value, which can't be moved from.
    return call::record_answer(call::blocking_job([path, run = std::move(run)]() mutable {
        return security::smart_push_result(path, std::move(run));
    }));
}

call::Answer repo_tag_push(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto remote = args.ref_name("remote");
    auto name = args.ref_name("name");
    std::vector<std::string> git_args = push::tag_push_args(remote, name);
    return call::record_answer(security::gated_push(path, git_args));
}

call::Answer repo_tag_delete_remote(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto remote = args.ref_name("remote");
    auto name = args.ref_name("name");
    // Deleting is itself a push, with nothing left of the colon: remote "origin" and name "v1"
    // give `git push origin :refs/tags/v1`. That is why it takes the same gated path as
    // repo_tag_push.
    std::vector<std::string> git_args = push::tag_delete_remote_args(remote, name);
    return call::record_answer(security::gated_push(path, git_args));
}

}  // namespace qm::repo::commands
