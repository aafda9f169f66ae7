/*
 * Runs one digest feature per request and wraps its record as the result reply. The routes differ
 * only in the feature they call; digest_reply gives them the application handle, the current time
 * and the handling of AppError.
 */
#include "features/bridge/routes/ai_digest_routes.hpp"

#include <chrono>

#include "features/ai/assist/weekly_summary.hpp"
#include "features/ai/workflow/day_reports.hpp"

namespace qm::bridge {

namespace {

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The digest `make` writes with the window's application handle, as the result reply.
template <class Make>
BridgeReply digest_reply(RouteCall& call, Make&& make) {
    // Without a handle the reply is made here and `make` never runs.
    auto app = mcp_app_handle(call.state);
    if (!app) return mcp_text_error_reply(app.error());
    try {
        // The clock is read once per request and passed in, so a digest can measure its whole
        // period from a single moment, in whole seconds.
        return payload_reply("result", record_value(std::forward<Make>(make)(*app, unix_now())));
    } catch (const AppError& e) {
        return mcp_result_reply(e);
    }
}

}  // namespace

BridgeReply ai_weekly_route(RouteCall& call, ai::AiWeeklyReq& body) {
    return digest_reply(call, [&](const auto& app, std::int64_t now) { return ai::weekly_summary(app, body, now); });
}

BridgeReply ai_eod_route(RouteCall& call, ai::AiEodReq& body) {
    return digest_reply(call, [&](const auto& app, std::int64_t now) { return ai::ai_eod_digest(app, body, now); });
}

BridgeReply ai_standup_route(RouteCall& call, ai::AiStandupReq& body) {
    return digest_reply(call,
                        [&](const auto& app, std::int64_t now) { return ai::ai_standup_generate(app, body, now); });
}

}  // namespace qm::bridge
