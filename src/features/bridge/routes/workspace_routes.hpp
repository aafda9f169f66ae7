#pragma once
// The routes that read the user's workspace state as the window shows it: the workspaces and
// their whole store, the recent actions, the in-app notifications, the commit streak, focus mode
// and the tray badge's counts. Each reads what the window's own command reads and changes
// nothing.
#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/workspace/requests.hpp"

namespace qm::mcp_bridge {

BridgeReply workspace_list_route(RouteCall& call);    // {"ok", "workspaces"}
BridgeReply workspace_store_route(RouteCall& call);   // {"ok", "store"}
BridgeReply recent_actions_route(RouteCall& call);    // {"ok", "result"}
BridgeReply notifications_list_route(RouteCall& call, NotificationsQuery& query);  // {"notifications", "ok"}
BridgeReply streak_route(RouteCall& call);            // {"ok", "streak"}
BridgeReply focus_get_route(RouteCall& call);         // {"focus", "ok"}
// Focus on the body's repository (tracked), or none without one: {"focus": the stored state, "ok"}.
BridgeReply focus_set_route(RouteCall& call, workspace::FocusSetReq& body);
BridgeReply tray_badge_route(RouteCall& call);        // {"ok", "result"}

}  // namespace qm::mcp_bridge
