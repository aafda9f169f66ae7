#include "features/ai/commands/commit_assist_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/commit_inline.hpp"
#include "features/ai/assist/commit_lint.hpp"
#include "features/ai/assist/commit_reword.hpp"
#include "features/ai/assist/inline_completions.hpp"

namespace qm::ai::commands {

call::Answer ai_commit_reword(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitRewordReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(call::blocking_job([app = call.app, req = std::move(req)] {
        return ai::reword_commit_messages(app, req.repo, req.provider, req.oid, req.model, req.custom_rule, req.style);
    }));
}

call::Answer ai_commit_bulk_reword(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitBulkRewordReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(call::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::bulk_reword_commits(app, req); }));
}

call::Answer ai_commit_lint(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitLintReq>("req");
    if (req.repo) req.repo = args.repo_in("req", *req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::lint_commit_message(app, req); }));
}

call::Answer ai_commit_inline(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiCommitInlineReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::inline_commit_subject(app, req); }));
}

call::Answer ai_commit_inline_complete(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::InlineCommitReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(call::blocking_job([app = call.app, req = std::move(req)] {
        return ai::inline_commit_completions(app, req.repo, req.provider, req.model, req.partial);
    }));
}

call::Answer ai_commit_inline_completions(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::InlineCompletionsReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return call::record_answer(call::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::inline_commit_completion_list(app, req); }));
}

}  // namespace qm::ai::commands
