#pragma once
// The integration routes: a repository bound to a deploy project, a project's deployments,
// whether a secret resolves, a package's newest published version, a note exported to a
// knowledge base and a deep link into an observability service, each the same provider call
// the window's Integrations panel makes. They make no rate check and keep no audit entry: each
// call past its own 400 checks leaves one operation-log entry (a token or secret never in it).
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/integrations/deploy_records.hpp"
#include "features/integrations/provider_exchange_records.hpp"

namespace qm::bridge {

BridgeReply int2_deploy_bind_route(RouteCall& call, integrations::DeployBindRequest& body);  // {"ok", "settings"}
// {"deployments", "ok"}; a blank provider_id, project_locator or token answers 400.
BridgeReply int2_deploy_list_route(RouteCall& call, integrations::DeployListRequest& body);
// {"ok", "resolved"}; a blank provider_id or locator answers 400.
BridgeReply int2_secrets_pull_route(RouteCall& call, SecretsPullBody& body);
BridgeReply int2_registry_latest_route(RouteCall& call, integrations::RegistryLatestRequest& body);  // {"ok", "published"}
BridgeReply int2_knowledge_export_route(RouteCall& call, integrations::KnowledgeExportRequest& body);  // {"ok", "result"}
BridgeReply int2_observability_link_route(RouteCall& call, integrations::ObservabilityLinkRequest& body);  // {"link", "ok"}

}  // namespace qm::bridge
