#pragma once
// The routes that run a repository's sync now and change or test its destinations, through the
// sync runner and settings the window's Sync page uses. Every failure is answered 400 with its
// sanitised text; the run and the two changes are counted and recorded.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/sync/run_request_records.hpp"

namespace qm::bridge {

// {"ok", "result": the run report}. Only a repository the sync settings bind (enabled) runs,
// whatever destinations and engine the request names.
BridgeReply sync_run_route(RouteCall& call, sync::RunRequest& body);
BridgeReply sync_destination_check_route(RouteCall& call, SyncDestinationIdBody& body);  // {"ok", "result": bool}
// {"ok", "result": the whole sync settings after the change}.
BridgeReply sync_destination_upsert_route(RouteCall& call, SyncDestinationBody& body);
BridgeReply sync_destination_remove_route(RouteCall& call, SyncDestinationIdBody& body);

}  // namespace qm::bridge
