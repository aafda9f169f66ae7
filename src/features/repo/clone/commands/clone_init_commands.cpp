#include "features/repo/clone/commands/clone_init_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/utf8.hpp"

namespace qm::commands {
namespace {

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

}  // namespace

ipc::Answer git_clone(ipc::Call& call) {
    const ipc::Args args(call);
    auto request = args.req<CloneRequest>("req");
    args.abs_path_in("req", trimmed(request.destination));
    return ipc::record_answer(RepoPathResult{clone_repository(request)});
}

ipc::Answer git_init(ipc::Call& call) {
    const ipc::Args args(call);
    auto request = args.req<InitRequest>("req");
    args.abs_path_in("req", trimmed(request.destination));
    return ipc::record_answer(RepoPathResult{init_repository(request)});
}

}  // namespace qm::commands
