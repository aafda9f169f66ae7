#pragma once
// The deploy, registry, secrets, knowledge and observability integrations: their provider lists,
// the user's switches, locators and bindings in the integration settings, and the work each
// provider does. A provider's failure is answered with its text.
#include "core/call/wrapper.hpp"

namespace qm::integrations::commands {

// IntegrationSettings.
call::Answer integration_settings_load(call::Call& call);

// Lists of IntegrationProviderDescriptor, in each family's order.
call::Answer integration_deploy_providers(call::Call& call);
call::Answer integration_secrets_providers(call::Call& call);
call::Answer integration_knowledge_providers(call::Call& call);
call::Answer integration_observability_providers(call::Call& call);

// `providerId`: text, `enabled`: boolean. IntegrationSettings as saved.
call::Answer integration_knowledge_set_enabled(call::Call& call);
call::Answer integration_observability_set_enabled(call::Call& call);
// `providerId`, `locator`: text (blank: forgotten). IntegrationSettings as saved.
call::Answer integration_secrets_set_locator(call::Call& call);
// `req`: DeployBindRequest. IntegrationSettings as saved.
call::Answer integration_deploy_bind(call::Call& call);

// `req`: DeployListRequest. DeploymentInfo list.
call::Answer integration_deploy_list(call::Call& call);
// `providerId`, `locator`: text. {"resolved": boolean}; the secret never leaves the provider.
call::Answer integration_secrets_pull(call::Call& call);
// `req`: KnowledgeExportRequest. KnowledgeExportResult.
call::Answer integration_knowledge_export(call::Call& call);
// `req`: ObservabilityLinkRequest. ObservabilityLinkResult.
call::Answer integration_observability_link(call::Call& call);
// `repoPath`: text. DetectedPackage list.
call::Answer integration_registry_detect(call::Call& call);
// `req`: RegistryLatestRequest. RegistryLatestResult.
call::Answer integration_registry_latest(call::Call& call);

}  // namespace qm::integrations::commands
