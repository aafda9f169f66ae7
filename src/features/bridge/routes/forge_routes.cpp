/*
 * Reports forge and credential knowledge as JSON, with forge host tokens masked before the reply
 * is built.
 */
#include "features/bridge/routes/forge_routes.hpp"

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "features/forge/kind_detect.hpp"
#include "features/forge/repo_forge.hpp"
#include "features/settings/git_credentials.hpp"

namespace qm::bridge {

BridgeReply forge_for_repo_route(RouteCall& call, PathBody&) {
    return payload_reply("forge", record_value(forge::forge_for_repo_body(call.repo().path)));
}

BridgeReply forge_kind_detect_route(RouteCall&, ForgeKindDetectBody& body) {
    try {
        return payload_reply("kind", record_value(forge::detect_forge_kind(body.host)));
    } catch (const AppError& e) {
        // Caught here so that a host refused as invalid input answers 400; the other routes of
        // this group let their errors pass to the caller.
        return error_reply(e, ErrorReply::InvalidAs400);
    }
}

BridgeReply forge_hosts_list_route(RouteCall&) {
    nlohmann::json hosts = record_value(state::read_config_file().forge_hosts);
    // Masking changes the JSON in place and must come before the move into the reply, or the
    // configured tokens would go out.
    mask_forge_host_tokens(hosts);
    return payload_reply("hosts", std::move(hosts));
}

BridgeReply git_creds_list_route(RouteCall&) {
    return payload_reply("credentials", record_value(settings::list_git_credentials()));
}

}  // namespace qm::bridge
