#include "features/repo/clone/commands/submodule_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "git/runner.hpp"
#include "git/submodule.hpp"
#include "core/platform/utf8.hpp"

namespace qm::commands {
namespace {

bool is_blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

void refuse_option_like(const std::string& value, std::string_view what) {
    if (!value.empty() && value.front() == '-') throw AppError::invalid(std::string(what) + " must not start with '-'");
}

}  // namespace

std::vector<std::string> submodule_add_args(const std::string& url, const std::string& target_path,
                                            const std::optional<std::string>& branch) {
    if (is_blank(url)) throw AppError::invalid("submodule URL is empty");
    if (is_blank(target_path)) throw AppError::invalid("submodule target path is empty");
    refuse_option_like(target_path, "submodule target path");
    std::vector<std::string> args{"submodule", "add"};
    if (branch && !is_blank(*branch)) {
        refuse_option_like(*branch, "submodule branch");
        args.push_back("-b");
        args.push_back(*branch);
    }
    args.push_back("--");
    args.push_back(url);
    args.push_back(target_path);
    return args;
}

std::vector<std::string> submodule_update_args(const std::string& name, bool init, bool recursive) {
    refuse_option_like(name, "submodule name");
    std::vector<std::string> args{"submodule", "update"};
    if (init) args.push_back("--init");
    if (recursive) args.push_back("--recursive");
    if (!name.empty()) {
        args.push_back("--");
        args.push_back(name);
    }
    return args;
}

std::vector<std::string> submodule_sync_args(const std::string& name) {
    refuse_option_like(name, "submodule name");
    std::vector<std::string> args{"submodule", "sync", "--recursive"};
    if (!name.empty()) {
        args.push_back("--");
        args.push_back(name);
    }
    return args;
}

std::vector<std::string> submodule_deinit_args(const std::string& name, bool force) {
    if (is_blank(name)) throw AppError::invalid("submodule name is empty");
    refuse_option_like(name, "submodule name");
    std::vector<std::string> args{"submodule", "deinit"};
    if (force) args.push_back("--force");
    args.push_back("--");
    args.push_back(name);
    return args;
}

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
    return ipc::record_answer(git::run_git(path, submodule_add_args(url, target_path, branch)));
}

ipc::Answer submodule_update(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    auto init = args.req<bool>("init");
    auto recursive = args.req<bool>("recursive");
    return ipc::record_answer(git::run_git(path, submodule_update_args(name, init, recursive)));
}

ipc::Answer submodule_sync(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    return ipc::record_answer(git::run_git(path, submodule_sync_args(name)));
}

ipc::Answer submodule_deinit(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto name = args.req<std::string>("name");
    auto force = args.req<bool>("force");
    return ipc::record_answer(git::run_git(path, submodule_deinit_args(name, force)));
}

}  // namespace qm::commands
