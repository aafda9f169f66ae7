/*
 * Passes the message to git_commit with amending on, so an empty message or a refusal by Git
 * leaves here as that function's AppError.
 */
#include "features/repo/commit/commands/amend_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/repo/commit/git_commit.hpp"

namespace qm::commit_amend {

call::Answer repo_commit_amend(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto message = args.req<std::string>("message");
    return call::record_answer(git_commit(path, message, /*amend=*/true));
}

}  // namespace qm::commit_amend
