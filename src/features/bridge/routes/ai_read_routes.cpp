#include "features/bridge/routes/ai_read_routes.hpp"

#include "core/error/app_error.hpp"
#include "features/ai/assist/cited_answer.hpp"
#include "features/ai/assist/nl_search.hpp"
#include "features/ai/assist/release_blockers.hpp"

namespace qm::mcp_bridge {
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

}  // namespace qm::mcp_bridge
