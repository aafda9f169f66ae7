#pragma once
// The routes that read the user's workspace state as the window shows it: the workspaces and
// their whole store, the recent actions, the in-app notifications, the commit streak, focus mode
// and the tray badge's counts. Each reads what the window's own command reads and changes
// nothing.
#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/workspace/records.hpp"
#include "features/workspace/requests.hpp"

namespace qm::bridge {

BridgeReply workspace_list_route(RouteCall& call);    // {"ok", "workspaces"}
BridgeReply workspace_store_route(RouteCall& call);   // {"ok", "store"}
BridgeReply recent_actions_route(RouteCall& call);    // {"ok", "result"}
BridgeReply notifications_list_route(RouteCall& call, NotificationsQuery& query);  // {"notifications", "ok"}
BridgeReply streak_route(RouteCall& call);            // {"ok", "streak"}
BridgeReply focus_get_route(RouteCall& call);         // {"focus", "ok"}
// Focus on the body's repository (tracked), or none without one: {"focus": the stored state, "ok"}.
BridgeReply focus_set_route(RouteCall& call, workspace::FocusSetReq& body);
BridgeReply tray_badge_route(RouteCall& call);        // {"ok", "result"}

// The changing routes of the workspace store, each the window's own store operation under the
// store's lock from read to save; a refusal or a failed save answers 400 with its text.
BridgeReply workspace_save_route(RouteCall& call, workspace::WorkspaceSaveReq& body);  // {"ok", "workspace"}
BridgeReply workspace_delete_route(RouteCall& call, workspace::WsIdBody& body);        // {"ok"}
BridgeReply workspace_set_active_route(RouteCall& call, workspace::WsIdBody& body);    // {"ok"}
// The repository (tracked) keyed by its canonical path, as the window keys it: {"meta", "ok"}.
BridgeReply repo_meta_tag_add_route(RouteCall& call, workspace::RepoTagReq& body);
BridgeReply repo_meta_tag_remove_route(RouteCall& call, workspace::RepoTagReq& body);
// Not counted by the rate windows; the repository, when one is named, tracked: {"ok"}.
BridgeReply recent_action_push_route(RouteCall& call, workspace::RecentActionPushReq& body);

}  // namespace qm::bridge
