#pragma once
// The routes that summarise and classify for a client as the window's productivity views do: the
// activity feed, the stand-up view and the end-of-day report over every repository found, the
// sorting of dropped text into clone addresses and folders, and a repository's runnable scripts.
// All only read.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/productivity/feed_request_records.hpp"

namespace qm::bridge {

BridgeReply activity_feed_route(RouteCall& call, productivity::ActivityFeedReq& body);  // {"feed", "ok"}
// {"ok", "standup"}; settings or discovery that fail are answered 400 with the error's whole text.
BridgeReply standup_route(RouteCall& call, productivity::StandupReq& body);
// {"ok", "result"}; such a failure as the result routes answer theirs.
BridgeReply eod_report_route(RouteCall& call, productivity::StandupReq& body);

BridgeReply drop_detect_route(RouteCall& call, DropDetectBody& body);                // {"ok", "result"}
BridgeReply run_scripts_detect_route(RouteCall& call, RunScriptsDetectBody& body);   // {"ok", "result"}

}  // namespace qm::bridge
