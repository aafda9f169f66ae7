#include "features/bridge/routes/workspace_routes.hpp"

#include "features/productivity/streak_records.hpp"
#include "features/productivity/tray_badge.hpp"
#include "features/workspace/focus.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/recent_actions.hpp"
#include "features/workspace/workspaces.hpp"

namespace qm::mcp_bridge {

BridgeReply workspace_list_route(RouteCall&) {
    return payload_reply("workspaces", record_value(workspace::workspace_list()));
}

BridgeReply workspace_store_route(RouteCall&) {
    return payload_reply("store", record_value(workspace::workspace_store_all()));
}

BridgeReply recent_actions_route(RouteCall&) {
    return payload_reply("result", record_value(workspace::recent_actions_get()));
}

BridgeReply notifications_list_route(RouteCall&, NotificationsQuery& query) {
    return payload_reply("notifications", record_value(workspace::list_workspace_notifications(query.include_dismissed)));
}

BridgeReply streak_route(RouteCall&) { return payload_reply("streak", record_value(productivity::process_streak())); }

BridgeReply focus_get_route(RouteCall&) { return payload_reply("focus", record_value(workspace::focus_mode_get())); }

BridgeReply focus_set_route(RouteCall& call, workspace::FocusSetReq& body) {
    const std::string repo = call.repos.empty() ? std::string() : call.repos.front().as_sent;
    return run_changing(call, {"focus_mode_set", repo, ErrorReply::All400}, [&] {
        const std::optional<std::string> focused =
            call.repos.empty() ? std::nullopt : std::optional<std::string>(call.repos.front().path);
        const workspace::FocusModeState state = workspace::focus_mode_set(focused);
        return WorkResult{repo.empty() ? std::string("cleared focus") : "focused " + repo,
                          payload_reply("focus", record_value(state))};
    });
}

// A configuration or discovery failure is answered as the result routes answer theirs.
BridgeReply tray_badge_route(RouteCall&) {
    try {
        return payload_reply("result", record_value(productivity::tray_badge_snapshot()));
    } catch (const AppError& e) {
        return mcp_result_reply(e);
    }
}

}  // namespace qm::mcp_bridge
