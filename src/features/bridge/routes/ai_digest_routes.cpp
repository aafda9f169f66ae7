#include "features/bridge/routes/ai_digest_routes.hpp"

#include <chrono>

#include "features/ai/assist/weekly_summary.hpp"

namespace qm::mcp_bridge {

BridgeReply ai_weekly_route(RouteCall& call, ai::AiWeeklyReq& body) {
    auto app = mcp_app_handle(call.state);
    if (!app) return mcp_text_error_reply(app.error());
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    try {
        return payload_reply("result", record_value(ai::weekly_summary(*app, body, now)));
    } catch (const AppError& e) {
        return mcp_result_reply(e);
    }
}

}  // namespace qm::mcp_bridge
