#include "features/ai/commands/commit_message_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/commit_message.hpp"

namespace qm::ai::commands {

call::Answer ai_commit_generate(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitGenerateReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(call::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::generate_commit_message(app, req); }));
}

call::Answer ai_commit_from_issue(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitFromIssueReq>("req");
    req.repo = args.repo_in("req", req.repo);
    // The issue's own check comes before the provider and the repository are looked at.
    ai::AiCommitGenerateReq generate = ai::commit_request_from_issue(req);
    return call::record_answer(call::blocking_job(
        [app = call.app, generate = std::move(generate)] { return ai::generate_commit_message(app, generate); }));
}

}  // namespace qm::ai::commands
