/*
 * Handlers for search, questions, branch names, the semantic index and the time-based reports.
 * Each reads one request record and moves it, or the fields it needs, into a job on the blocking
 * pool. The app handle goes along except for the two semantic index commands. The reports get the
 * current time as a parameter, in whole seconds since the Unix epoch.
 */
#include "features/ai/commands/search_workflow_commands.hpp"

#include <algorithm>
#include <chrono>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/branch_name.hpp"
#include "features/ai/assist/cited_answer.hpp"
#include "features/ai/assist/nl_search.hpp"
#include "features/ai/assist/weekly_summary.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/ai/semantic/semantic_index.hpp"
#include "features/ai/workflow/day_reports.hpp"

namespace qm::ai::commands {

call::Answer ai_search_nl(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiSearchNlReq>("req");
    // The list is optional and is dereferenced only when present; without one the request goes on
    // with no list, and search_nl decides what to search.
    if (req.repos) args.abs_paths_in("req", *req.repos);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::search_nl(app, req); }));
}

call::Answer ai_qna(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<ai::AiQnaReq>("req");
    // The path is handled while the request is still whole, since the next statement moves it
    // away.
    args.abs_path_in("req", req.repo);
    return call::record_answer(call::blocking_job([app = call.app, req = std::move(req)] {
        return ai::answer_with_citations(app, req.repo, req.question, req.provider, req.model);
    }));
}

call::Answer ai_branch_name(call::Call& call) {
    auto req = call::Args(call).req<ai::AiBranchNameReq>("req");
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return ai::suggest_branch_names(app, req); }));
}

call::Answer ai_weekly_summary(call::Call& call) {
    auto req = call::Args(call).req<ai::AiWeeklyReq>("req");
    // The time is taken when the job runs rather than when the arguments are read, so a wait for
    // the pool does not make it stale.
    return call::record_answer(call::blocking_job([app = call.app, req = std::move(req)] {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        return ai::weekly_summary(app, req, now);
    }));
}

call::Answer ai_semantic_refresh(call::Call& call) {
    auto req = call::Args(call).req<ai::AiSemanticRefreshReq>("req");
    // Only the repository is taken from the request, so the closure holds just that string.
    return call::record_answer(
        call::blocking_job([repo = std::move(req.repo)] { return ai::build_embeddings_index(repo); }));
}

call::Answer ai_semantic_search(call::Call& call) {
    auto req = call::Args(call).req<ai::AiSemanticSearchReq>("req");
    // The search counts more than 50 as 50; the limit is applied before the count narrows.
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(req.top_k, 50));
    // With a top_k of 4294967297 the limit gives 50, whereas narrowing to 32 bits first would have
    // left 1. A top_k of 10 stays 10, and 0 is passed on as 0.
    return call::record_answer(call::blocking_job(
        [repo = std::move(req.repo), query = std::move(req.query), wanted] {
            return ai::semantic_search(repo, query, wanted);
        }));
}

namespace {

// Seconds since the Unix epoch, cut to whole seconds. It is declared below ai_weekly_summary, so
// only the handlers after this point can call it.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// unix_now runs inside the job, so the digest's time is that of the work itself.
call::Answer ai_eod_digest(call::Call& call) {
    auto req = call::Args(call).req<ai::AiEodReq>("req");
    return call::record_answer(call::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::ai_eod_digest(app, req, unix_now()); }));
}

// Same path as the digest, with the time read in the job as well.
call::Answer ai_standup_generate(call::Call& call) {
    auto req = call::Args(call).req<ai::AiStandupReq>("req");
    return call::record_answer(call::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::ai_standup_generate(app, req, unix_now()); }));
}

}  // namespace qm::ai::commands
