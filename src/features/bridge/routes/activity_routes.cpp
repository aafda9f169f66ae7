/*
 * Answers each request with one productivity call, whose record goes under a named member of the
 * reply. The two reports that catch AppError answer it differently: the stand-up sends the error's
 * plain text, while the end-of-day report leaves the reply's form to the shared result mapping.
 */
#include "features/bridge/routes/activity_routes.hpp"

#include "core/error/app_error.hpp"
#include "features/productivity/activity_feed.hpp"
#include "features/productivity/navigation_views.hpp"
#include "features/productivity/run_scripts.hpp"

namespace qm::bridge {

BridgeReply activity_feed_route(RouteCall&, productivity::ActivityFeedReq& body) {
    return payload_reply("feed", record_value(productivity::build_activity_feed(body.hours, body.limit)));
}

BridgeReply standup_route(RouteCall&, productivity::StandupReq& body) {
    try {
        return payload_reply("standup", record_value(productivity::build_standup_view(body.hours, body.author)));
    } catch (const AppError& e) {
        return mcp_text_error_reply(e.text());
    }
}

BridgeReply eod_report_route(RouteCall&, productivity::StandupReq& body) {
    try {
        return payload_reply("result", record_value(productivity::build_eod_report(body)));
    } catch (const AppError& e) {
        return mcp_result_reply(e);
    }
}

BridgeReply drop_detect_route(RouteCall&, DropDetectBody& body) {
    return payload_reply("result", record_value(productivity::classify_drop(body.payload)));
}

// The body is not read: the folder to scan comes from the call's repository, by its `path`.
BridgeReply run_scripts_detect_route(RouteCall& call, RunScriptsDetectBody&) {
    return payload_reply("result", record_value(productivity::detect_run_scripts(call.repo().path)));
}

}  // namespace qm::bridge
