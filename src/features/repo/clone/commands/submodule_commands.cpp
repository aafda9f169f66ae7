/*
 * Each handler reads its arguments by kind (repository, path, ref name, plain value) before
 * starting any work, then takes one of two routes. Listing and setting a branch go to the
 * submodule engine inside a blocking job, while the rest build an argument list and run Git in the
 * repository. No state is kept between calls.
 */
#include "features/repo/clone/commands/submodule_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "git/runner.hpp"
#include "git/submodule.hpp"

namespace qm::repo::commands {
call::Answer submodules_list(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    return call::record_answer(call::blocking_job([path] { return git::list_submodules(path); }));
}

call::Answer submodule_set_branch(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto name = args.ref_name("name");
    auto branch = args.ref_name("branch");
    // The job works on its own copies of the three texts, so it does not depend on this call's
    // locals.
    call::blocking_job([path, name, branch] { git::set_submodule_branch(path, name, branch); });
    return {};
}

call::Answer submodule_add(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto url = args.req<std::string>("url");
    auto target_path = args.path("targetPath");
    auto branch = args.opt_ref_name("branch");
    auto run = git::submodule_add_args(url, target_path, branch);
    // Checked before Git starts, so a refused target surfaces as an Invalid error instead of a
    // GitOutput.
    if (auto refused = git::submodule_target_refusal(path, target_path)) throw AppError::invalid(*refused);
    return call::record_answer(git::run_git(path, run));
}

call::Answer submodule_update(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    // The submodule's name goes through the same reader as a branch name, so it must satisfy the
    // same rules.
    auto name = args.ref_name("name");
    auto init = args.req<bool>("init");
    auto recursive = args.req<bool>("recursive");
    return call::record_answer(git::run_git(path, git::submodule_update_args(name, init, recursive)));
}

call::Answer submodule_sync(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto name = args.ref_name("name");
    return call::record_answer(git::run_git(path, git::submodule_sync_args(name)));
}

call::Answer submodule_deinit(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto name = args.ref_name("name");
    auto force = args.req<bool>("force");
    return call::record_answer(git::run_git(path, git::submodule_deinit_args(name, force)));
}

}  // namespace qm::repo::commands
