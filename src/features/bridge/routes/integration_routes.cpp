/*
 * Answers each request with one call into the integrations engine, whose result record_value turns
 * into JSON and payload_reply places under the member named by its first argument. No handler
 * catches anything, so a failed lookup leaves it as an exception for the caller to answer.
 */
#include "features/bridge/routes/integration_routes.hpp"

#include "features/integrations/lists/provider_lists.hpp"
#include "features/integrations/registry/package_detect.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::bridge {

BridgeReply int2_settings_route(RouteCall&) {
    return payload_reply("settings", record_value(integrations::integration_settings_load()));
}

BridgeReply int2_deploy_providers_route(RouteCall&) {
    return payload_reply("providers", record_value(integrations::deploy_provider_list()));
}

BridgeReply int2_secrets_providers_route(RouteCall&) {
    return payload_reply("providers", record_value(integrations::secrets_provider_list()));
}

BridgeReply int2_knowledge_providers_route(RouteCall&) {
    return payload_reply("providers", record_value(integrations::knowledge_provider_list()));
}

BridgeReply int2_observability_providers_route(RouteCall&) {
    return payload_reply("providers", record_value(integrations::observability_provider_list()));
}

// The body is not read here: the folder to scan comes from call.repo().
BridgeReply int2_registry_detect_route(RouteCall& call, RegistryDetectBody&) {
    return payload_reply("packages", record_value(integrations::package_detect(call.repo().path)));
}

}  // namespace qm::bridge
