#pragma once
// One call of an integration provider family, as the window's integration commands and the
// bridge's integration routes make it: the provider looked up by its id, its one operation, and
// its failure as an AppError Other with the provider's text. Each blocks for the provider's
// exchange.
#include <string>
#include <vector>

#include "features/integrations/deploy_records.hpp"
#include "features/integrations/provider_exchange_records.hpp"

namespace qm::integrations {

// Throws Other "unknown deploy provider '{}'".
std::vector<DeploymentInfo> list_deployments(DeployListRequest req);
// Whether the secret resolves to a non-empty value (the value never leaves the provider).
// Throws Other "unknown secrets provider '{}'".
bool pull_secret(const std::string& provider_id, std::string locator);
// Throws Other "unknown knowledge provider '{}'".
KnowledgeExportResult export_knowledge_note(KnowledgeExportRequest req);
// Throws Other "unknown observability provider '{}'".
ObservabilityLinkResult observability_link(ObservabilityLinkRequest req);
// The newest published version; `matches_local` compares it with the local version as given,
// and the version is remembered for the repository when one is named (a failure to remember it
// is no failure of the lookup). Throws Other "no registry provider for ecosystem '{}'".
RegistryLatestResult registry_latest(const RegistryLatestRequest& req);

}  // namespace qm::integrations
