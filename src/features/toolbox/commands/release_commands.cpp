#include "features/toolbox/commands/release_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/release/hooks.hpp"
#include "features/toolbox/release/release_status.hpp"
#include "features/toolbox/release/versions.hpp"

namespace qm::commands_toolbox {

ipc::Answer renovate_dependabot_status(ipc::Call& call) {
    return ipc::record_answer(toolbox::renovate_dependabot_status(ipc::Args(call).path("repo")));
}

ipc::Answer changesets_status(ipc::Call& call) {
    return ipc::record_answer(toolbox::changesets_status(ipc::Args(call).path("repo")));
}

ipc::Answer release_please_status(ipc::Call& call) {
    return ipc::record_answer(toolbox::release_please_status(ipc::Args(call).path("repo")));
}

ipc::Answer semver_advise(ipc::Call& call) {
    ipc::Args args(call);
    std::string current = args.req<std::string>("current");
    return ipc::record_answer(toolbox::semver_advise(current, args.req<std::vector<std::string>>("commits")));
}

ipc::Answer commit_lint(ipc::Call& call) {
    return ipc::record_answer(toolbox::commit_lint(ipc::Args(call).req<std::string>("message")));
}

ipc::Answer managed_git_hook_install(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    std::string hook = args.req<std::string>("hook");
    return ipc::record_answer(toolbox::managed_git_hook_install(repo, hook, args.req<std::string>("command")));
}

ipc::Answer managed_git_hook_status(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    return ipc::record_answer(toolbox::managed_hook_status(repo, args.req<std::string>("hook")));
}

ipc::Answer managed_git_hook_uninstall(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    return ipc::record_answer(toolbox::managed_git_hook_uninstall(repo, args.req<std::string>("hook")));
}

}  // namespace qm::commands_toolbox
