/*
 * Thin read-only handlers: each calls one security or AI function and wraps the value as JSON,
 * without run_changing, so nothing is counted or recorded here.
 */
#include "features/bridge/routes/security_routes.hpp"

#include "core/error/app_error.hpp"
#include "features/ai/providers/provider_readiness.hpp"
#include "features/ai/routing.hpp"
#include "features/security/audit.hpp"
#include "features/security/policy_set.hpp"
#include "features/security/signing/ssh_keys.hpp"

namespace qm::bridge {

BridgeReply security_ssh_route(RouteCall&) { return record_reply(security::list_ssh_keys()); }

BridgeReply security_policy_route(RouteCall&) { return record_reply(security::load_policy_set()); }

BridgeReply security_audit_dates_route(RouteCall&) { return BridgeReply{200, nlohmann::json(security::list_audit_days())}; }

// The rules sit under their own key beside "ok", unlike the SSH and policy replies, which are the
// bare records.
BridgeReply ai_routing_get_route(RouteCall&) { return payload_reply("routing", record_value(ai::load_routing_config())); }

BridgeReply ai_routing_resolve_route(RouteCall&, ai::AiRoutingResolveRequest& body) {
    try {
        return payload_reply("resolved", record_value(ai::ai_routing_resolve_body(body)));
    } catch (const AppError& e) {
        // Caught here because no wrapper stands around this route to turn a thrown AppError into a
        // reply.
        return mcp_text_error_reply(e.text());
    }
}

BridgeReply ai_lmstudio_detect_route(RouteCall&) {
    // "ok" is true even when "detected" is false: finding no server is a normal answer.
    return BridgeReply{200, nlohmann::json{{"detected", ai::lmstudio_detect()}, {"ok", true}}};
}

}  // namespace qm::bridge
