#pragma once
// The routes that show a client which team-integration providers the window offers and how they
// are set up: the integration settings, the provider list of each family, and the packages a
// repository declares. All only read.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply int2_settings_route(RouteCall& call);                // {"ok", "settings"}
BridgeReply int2_deploy_providers_route(RouteCall& call);        // {"ok", "providers"}
BridgeReply int2_secrets_providers_route(RouteCall& call);       // {"ok", "providers"}
BridgeReply int2_knowledge_providers_route(RouteCall& call);     // {"ok", "providers"}
BridgeReply int2_observability_providers_route(RouteCall& call); // {"ok", "providers"}
// {"ok", "packages"}: what the (tracked) repository folder declares.
BridgeReply int2_registry_detect_route(RouteCall& call, RegistryDetectBody& body);

}  // namespace qm::bridge
