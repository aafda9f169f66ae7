/*
 * Runs a multi-repository clone as one blocking job: the request is read, its root goes through
 * the absolute-path check, and only then is it moved into the job.
 */
#include "features/productivity/commands/clone_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/productivity/multi_clone.hpp"

namespace qm::productivity::commands {

call::Answer multi_clone(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<productivity::MultiCloneReq>("req");
    args.abs_path_in("req", req.root);
    return call::record_answer(call::blocking_job([req = std::move(req)] { return productivity::multi_clone(req); }));
}

}  // namespace qm::productivity::commands
