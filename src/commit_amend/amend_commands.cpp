/*
 * Answers the amend command by passing its path and message to the shared commit routine and
 * returning the result as a record.
 */
#include "commit_amend/amend_commands.hpp"

#include <array>

#include "commit_amend/git_commit.hpp"

namespace qm::commit_amend {

ipc::Answer repo_commit_amend(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.req<std::string>("path");
    auto message = args.req<std::string>("message");
    // The flag alone selects amending; git_commit is called directly, with no blocking_job here.
    return ipc::record_answer(git_commit(path, message, /*amend=*/true));
}

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"repo_commit_amend", &ipc::wrap<repo_commit_amend>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commit_amend
