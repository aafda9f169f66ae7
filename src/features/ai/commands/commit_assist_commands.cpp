#include "features/ai/commands/commit_assist_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/commit_inline.hpp"
#include "features/ai/assist/commit_lint.hpp"
#include "features/ai/assist/commit_reword.hpp"
#include "features/ai/assist/inline_completions.hpp"

namespace qm::commands_ai {

ipc::Answer ai_commit_reword(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitRewordReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(commands::blocking_job([app = call.app, req = std::move(req)] {
        return ai::reword_commit_messages(app, req.repo, req.provider, req.oid, req.model, req.custom_rule, req.style);
    }));
}

ipc::Answer ai_commit_bulk_reword(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitBulkRewordReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(commands::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::bulk_reword_commits(app, req); }));
}

ipc::Answer ai_commit_lint(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitLintReq>("req");
    if (req.repo) req.repo = args.repo_in("req", *req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::lint_commit_message(app, req); }));
}

ipc::Answer ai_commit_inline(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::AiCommitInlineReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return ai::inline_commit_subject(app, req); }));
}

ipc::Answer ai_commit_inline_complete(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::InlineCommitReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(commands::blocking_job([app = call.app, req = std::move(req)] {
        return ai::inline_commit_completions(app, req.repo, req.provider, req.model, req.partial);
    }));
}

ipc::Answer ai_commit_inline_completions(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<ai::InlineCompletionsReq>("req");
    req.repo = args.repo_in("req", req.repo);
    return ipc::record_answer(commands::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::inline_commit_completion_list(app, req); }));
}

}  // namespace qm::commands_ai
