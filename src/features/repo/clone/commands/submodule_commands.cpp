#include "features/repo/clone/commands/submodule_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "git/runner.hpp"
#include "git/submodule.hpp"

namespace qm::commands {
ipc::Answer submodules_list(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    return ipc::record_answer(blocking_job([path] { return git::list_submodules(path); }));
}

ipc::Answer submodule_set_branch(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    auto branch = args.req<std::string>("branch");
    blocking_job([path, name, branch] { git::set_submodule_branch(path, name, branch); });
    return {};
}

ipc::Answer submodule_add(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto url = args.req<std::string>("url");
    auto target_path = args.path("targetPath");
    auto branch = args.opt<std::string>("branch");
    return ipc::record_answer(git::run_git(path, git::submodule_add_args(url, target_path, branch)));
}

ipc::Answer submodule_update(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    auto init = args.req<bool>("init");
    auto recursive = args.req<bool>("recursive");
    return ipc::record_answer(git::run_git(path, git::submodule_update_args(name, init, recursive)));
}

ipc::Answer submodule_sync(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    return ipc::record_answer(git::run_git(path, git::submodule_sync_args(name)));
}

ipc::Answer submodule_deinit(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    auto force = args.req<bool>("force");
    return ipc::record_answer(git::run_git(path, git::submodule_deinit_args(name, force)));
}

}  // namespace qm::commands
