#include "features/ai/commands/commit_proposal_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/commit_split.hpp"
#include "features/ai/assist/commit_variants.hpp"
#include "features/ai/assist/smart_stage.hpp"

namespace qm::commands_ai {

ipc::Answer ai_commit_smart_stage(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitSmartStageReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::smart_stage(app, req); }));
}

ipc::Answer ai_commit_split(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitSplitReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::commit_split(app, req); }));
}

ipc::Answer ai_commit_variants(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitVariantsReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::commit_variants(app, req); }));
}

}  // namespace qm::commands_ai
