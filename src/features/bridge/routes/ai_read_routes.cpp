#include "features/bridge/routes/ai_read_routes.hpp"

#include "core/error/app_error.hpp"
#include <algorithm>
#include <chrono>

#include "features/ai/assist/cited_answer.hpp"
#include "features/ai/assist/git_tutor.hpp"
#include "features/ai/assist/nl_search.hpp"
#include "features/ai/assist/release_blockers.hpp"
#include "features/ai/semantic_cache.hpp"
#include "features/ai/workflow/stash_name.hpp"

namespace qm::bridge {
namespace {

// The work's value as the result reply, its AppError by the result mapping.
template <class Work>
BridgeReply result_or_error(Work&& work) {
    try {
        return mcp_result_reply(std::forward<Work>(work)());
    } catch (const AppError& e) {
        return error_reply(e, ErrorReply::Result);
    }
}

}  // namespace

BridgeReply ai_release_blockers_route(RouteCall& call, AiRepoBody&) {
    const TrackedRepo& repo = call.repo();
    return result_or_error([&] {
        // Scanned where the repository really is; shown as the client named it.
        ai::ReleaseBlockersReport report = ai::scan_release_blockers(repo.path);
        report.repo = repo.as_sent;
        report.summary_markdown = ai::release_blockers_summary(repo.as_sent, report.blockers);
        return record_value(report);
    });
}

BridgeReply ai_tutor_route(RouteCall&, AiTutorBody& body) {
    return mcp_result_reply(record_value(ai::ai_tutor_explain(body.command)));
}

BridgeReply ai_stash_name_route(RouteCall& call, AiRepoBody&) {
    const TrackedRepo& repo = call.repo();
    return result_or_error(
        [&] { return record_value(ai::stash_name_candidates(repo.path, std::chrono::system_clock::now())); });
}

BridgeReply ai_semantic_search_route(RouteCall& call, ai::AiSemanticSearchReq& body) {
    const TrackedRepo& repo = call.repo();
    // More than 50 counts as 50, as in the window's search.
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(body.top_k, 50));
    return result_or_error([&] {
        std::vector<ai::CodeCitation> hits = ai::semantic_search(repo.path, body.query, wanted);
        for (ai::CodeCitation& hit : hits) hit.repo = repo.as_sent;
        return record_value(hits);
    });
}

BridgeReply ai_search_route(RouteCall& call, ai::AiSearchNlReq& body) {
    auto app = mcp_app_handle(call.state);
    if (!app) return mcp_text_error_reply(app.error());
    // Every repository the body names is tracked (the router refused it otherwise); the search
    // narrows the configured list to them by their text.
    return result_or_error([&] { return record_value(ai::search_nl(*app, body)); });
}

BridgeReply ai_qna_route(RouteCall& call, ai::AiQnaReq& body) {
    auto app = mcp_app_handle(call.state);
    if (!app) return mcp_text_error_reply(app.error());
    const TrackedRepo& repo = call.repo();
    return result_or_error([&] {
        ai::CitedAnswer answer = ai::answer_with_citations(*app, repo.path, body.question, body.provider, body.model);
        for (ai::AnswerCitation& c : answer.citations) c.repo = repo.as_sent;
        nlohmann::json value = record_value(answer);
        value["note"] = nullptr;
        value["used_provider"] = body.provider;
        return value;
    });
}

}  // namespace qm::bridge
