#include "features/productivity/commands/clone_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/productivity/multi_clone.hpp"

namespace qm::commands_clone {

ipc::Answer multi_clone(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<productivity::MultiCloneReq>("req");
    args.abs_path_in("req", req.root);
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return productivity::multi_clone(req); }));
}

}  // namespace qm::commands_clone
