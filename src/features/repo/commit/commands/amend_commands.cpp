#include "features/repo/commit/commands/amend_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/repo/commit/git_commit.hpp"

namespace qm::commit_amend {

ipc::Answer repo_commit_amend(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto message = args.req<std::string>("message");
    return ipc::record_answer(git_commit(path, message, /*amend=*/true));
}

}  // namespace qm::commit_amend
