#include "features/ai/commands/commit_proposal_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/commit_split.hpp"
#include "features/ai/assist/commit_variants.hpp"
#include "features/ai/assist/smart_stage.hpp"

namespace qm::ai::commands {

call::Answer ai_commit_smart_stage(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitSmartStageReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::smart_stage(app, req); }));
}

call::Answer ai_commit_split(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitSplitReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::commit_split(app, req); }));
}

call::Answer ai_commit_variants(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitVariantsReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::commit_variants(app, req); }));
}

}  // namespace qm::ai::commands
