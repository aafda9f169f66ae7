#include "features/repo/push/commands/push_commands.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/autocommit/policy.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/push_target.hpp"
#include "git/runner.hpp"

namespace qm::commands {
namespace {

void refuse_unplain_branch(const std::string& branch) {
    std::size_t first = 0;
    while (first < branch.size()) {
        std::size_t n = utf8::white_space_at(branch, first);
        if (n == 0) break;
        first += n;
    }
    if (first < branch.size() && branch[first] == '-') throw AppError::invalid("the branch cannot start with -");
    if (!security::is_plain_ref_name(branch))
        throw AppError::invalid("the branch must be a plain branch name, not a refspec");
}

}  // namespace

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
    refuse_unplain_branch(branch);
    std::vector<std::string> args{"push"};
    if (set_upstream) args.push_back("-u");
    args.push_back("origin");
    args.push_back(branch);
    return ipc::record_answer(security::gated_push(path, args));
}

ipc::Answer smart_push(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    auto args = blocking_job([path] { return security::with_first_push_upstream(path, {"push"}); });
    git::GitOutput run = security::gated_push(path, args);
    git::SmartPushResult result;
    result.ok = run.exit_code == 0;
    if (!result.ok) {
        result.detection_reason = git::detect_protected_branch_rejection(run.stderr);
        result.protected_branch_detected = result.detection_reason.has_value();
    }
    result.current_branch = blocking_job([path] { return git::head_shorthand(path); });
    result.stdout = std::move(run.stdout);
    result.stderr = std::move(run.stderr);
    result.exit_code = run.exit_code;
    return ipc::record_answer(result);
}

}  // namespace qm::commands
