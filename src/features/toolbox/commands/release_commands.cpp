/*
 * Adapts calls to the toolbox's release functions: a handler reads its arguments, calls the
 * matching function in the enclosing namespace and wraps the result with record_answer. Argument
 * names are part of the contract with callers, so renaming a local is harmless while changing a
 * quoted name is not.
 */
#include "features/toolbox/commands/release_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/release/hooks.hpp"
#include "features/toolbox/release/release_status.hpp"
#include "features/toolbox/release/versions.hpp"

namespace qm::toolbox::commands {

call::Answer renovate_dependabot_status(call::Call& call) {
    return call::record_answer(toolbox::renovate_dependabot_status(call::Args(call).path("repo")));
}

call::Answer changesets_status(call::Call& call) {
    return call::record_answer(toolbox::changesets_status(call::Args(call).path("repo")));
}

call::Answer release_please_status(call::Call& call) {
    return call::record_answer(toolbox::release_please_status(call::Args(call).path("repo")));
}

// The commits arrive as one list of texts and are passed on in the order given; current is read
// first.
call::Answer semver_advise(call::Call& call) {
    call::Args args(call);
    std::string current = args.req<std::string>("current");
    return call::record_answer(toolbox::semver_advise(current, args.req<std::vector<std::string>>("commits")));
}

call::Answer commit_lint(call::Call& call) {
    return call::record_answer(toolbox::commit_lint(call::Args(call).req<std::string>("message")));
}

call::Answer managed_git_hook_install(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    std::string hook = args.req<std::string>("hook");
    return call::record_answer(toolbox::managed_git_hook_install(repo, hook, args.req<std::string>("command")));
}

// The function behind this one is managed_hook_status, without the "git" that the install and
// uninstall functions carry in their names.
call::Answer managed_git_hook_status(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    return call::record_answer(toolbox::managed_hook_status(repo, args.req<std::string>("hook")));
}

// Takes no command, unlike the install: the repo and the hook's name alone pick what to remove.
call::Answer managed_git_hook_uninstall(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    return call::record_answer(toolbox::managed_git_hook_uninstall(repo, args.req<std::string>("hook")));
}

}  // namespace qm::toolbox::commands
