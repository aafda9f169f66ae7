#pragma once
// The deploy, registry, secrets, knowledge and observability integrations: their provider lists,
// the user's switches, locators and bindings in the integration settings, and the work each
// provider does. A provider's failure is answered with its text.
#include "core/call/wrapper.hpp"

namespace qm::commands_integrations {

// IntegrationSettings.
ipc::Answer integration_settings_load(ipc::Call& call);

// Lists of IntegrationProviderDescriptor, in each family's order.
ipc::Answer integration_deploy_providers(ipc::Call& call);
ipc::Answer integration_secrets_providers(ipc::Call& call);
ipc::Answer integration_knowledge_providers(ipc::Call& call);
ipc::Answer integration_observability_providers(ipc::Call& call);

// `providerId`: text, `enabled`: boolean. IntegrationSettings as saved.
ipc::Answer integration_knowledge_set_enabled(ipc::Call& call);
ipc::Answer integration_observability_set_enabled(ipc::Call& call);
// `providerId`, `locator`: text (blank: forgotten). IntegrationSettings as saved.
ipc::Answer integration_secrets_set_locator(ipc::Call& call);
// `req`: DeployBindRequest. IntegrationSettings as saved.
ipc::Answer integration_deploy_bind(ipc::Call& call);

// `req`: DeployListRequest. DeploymentInfo list.
ipc::Answer integration_deploy_list(ipc::Call& call);
// `providerId`, `locator`: text. {"resolved": boolean}; the secret never leaves the provider.
ipc::Answer integration_secrets_pull(ipc::Call& call);
// `req`: KnowledgeExportRequest. KnowledgeExportResult.
ipc::Answer integration_knowledge_export(ipc::Call& call);
// `req`: ObservabilityLinkRequest. ObservabilityLinkResult.
ipc::Answer integration_observability_link(ipc::Call& call);
// `repoPath`: text. DetectedPackage list.
ipc::Answer integration_registry_detect(ipc::Call& call);
// `req`: RegistryLatestRequest. RegistryLatestResult.
ipc::Answer integration_registry_latest(ipc::Call& call);

}  // namespace qm::commands_integrations
