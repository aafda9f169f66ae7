/*
 * Reads a request record, checks its destination and any branch, then hands it to the clone or
 * init function, whose returned path is wrapped as the answer.
 */
#include "features/repo/clone/commands/clone_init_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/utf8.hpp"

namespace qm::repo::commands {
namespace {

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

}  // namespace

call::Answer git_clone(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<CloneRequest>("req");
    // The check gets the destination trimmed because clone_repository trims it as well: " /srv/a "
    // is both checked and used as "/srv/a".
    args.abs_path_in("req", trimmed(request.destination));
    if (request.branch) args.ref_name_in("req", *request.branch);
    return call::record_answer(RepoPathResult{clone_repository(request)});
}

call::Answer git_init(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<InitRequest>("req");
    args.abs_path_in("req", trimmed(request.destination));
    if (request.initial_branch) args.ref_name_in("req", *request.initial_branch);
    return call::record_answer(RepoPathResult{init_repository(request)});
}

}  // namespace qm::repo::commands
