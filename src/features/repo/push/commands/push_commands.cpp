#include "features/repo/push/commands/push_commands.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/autocommit/policy.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/push_target.hpp"
#include "git/runner.hpp"

namespace qm::commands {

ipc::Answer repo_push(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto force = a.req<bool>("force");
    return ipc::record_answer(blocking_job([path, force] { return security::repository_push(path, force); }));
}

ipc::Answer repo_pull(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto opts = a.req<autocommit::PullOptions>("opts");
    return ipc::record_answer(git::run_git(path, autocommit::pull_git_args(path, opts)));
}

ipc::Answer repo_fetch(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(git::run_git(path, {"fetch", "--all", "--prune"}));
}

ipc::Answer push_branch(ipc::Call& call) {
    ipc::Args a(call);
    auto path = a.repo("path");
    auto branch = a.req<std::string>("branch");
    auto set_upstream = a.req<bool>("setUpstream");
    return ipc::record_answer(security::branch_push(path, branch, set_upstream));
}

ipc::Answer smart_push(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    git::GitOutput run = blocking_job([path] { return security::smart_push_run(path); });
    return ipc::record_answer(blocking_job([path, run = std::move(run)]() mutable {
        return security::smart_push_result(path, std::move(run));
    }));
}

}  // namespace qm::commands
