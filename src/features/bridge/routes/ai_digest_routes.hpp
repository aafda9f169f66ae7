#pragma once
// The digests over the user's configured repositories, through the AI feature the window's
// digest view uses: a plain summary from Git alone, rewritten once by the named provider. Reads:
// no rate check, nothing recorded by the bridge (the AI engine keeps its own records).
#include "features/ai/assist_request_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// {"ok", "result": WeeklySummary}. Before the window attached, 400 "app handle not attached
// yet"; an unknown provider 400 "unknown provider".
BridgeReply ai_weekly_route(RouteCall& call, ai::AiWeeklyReq& body);
// {"ok", "result": EodDigest}: the last day's commits, unpushed work and conflicts.
BridgeReply ai_eod_route(RouteCall& call, ai::AiEodReq& body);
// {"ok", "result": StandupDraft}: done, doing and blocked from the last 36 hours; the repositories
// named in `repos` are tracked ones (the router refuses others).
BridgeReply ai_standup_route(RouteCall& call, ai::AiStandupReq& body);

}  // namespace qm::bridge
