#include "features/integrations/commands/provider_commands.hpp"

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/integrations/calls/provider_calls.hpp"
#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/knowledge/knowledge_family.hpp"
#include "features/integrations/lists/provider_lists.hpp"
#include "features/integrations/observability/observability_family.hpp"
#include "features/integrations/provider_exchange_records.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/registry/package_detect.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "features/integrations/secrets/secrets_family.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::commands_integrations {

using namespace integrations;

ipc::Answer integration_settings_load(ipc::Call&) { return ipc::record_answer(integrations::integration_settings_load()); }

ipc::Answer integration_deploy_providers(ipc::Call&) { return ipc::record_answer(deploy_provider_list()); }

ipc::Answer integration_secrets_providers(ipc::Call&) { return ipc::record_answer(secrets_provider_list()); }

ipc::Answer integration_knowledge_providers(ipc::Call&) { return ipc::record_answer(knowledge_provider_list()); }

ipc::Answer integration_observability_providers(ipc::Call&) {
    return ipc::record_answer(observability_provider_list());
}

ipc::Answer integration_knowledge_set_enabled(ipc::Call& call) {
    const ipc::Args args(call);
    return ipc::record_answer(set_knowledge_enabled(args.req<std::string>("providerId"), args.req<bool>("enabled")));
}

ipc::Answer integration_observability_set_enabled(ipc::Call& call) {
    const ipc::Args args(call);
    return ipc::record_answer(set_observability_enabled(args.req<std::string>("providerId"), args.req<bool>("enabled")));
}

ipc::Answer integration_secrets_set_locator(ipc::Call& call) {
    const ipc::Args args(call);
    return ipc::record_answer(set_secrets_locator(args.req<std::string>("providerId"), args.req<std::string>("locator")));
}

ipc::Answer integration_deploy_bind(ipc::Call& call) {
    const auto req = ipc::Args(call).req<DeployBindRequest>("req");
    return ipc::record_answer(set_deploy_binding(req.repo_path, req.provider_id, req.project_locator));
}

ipc::Answer integration_deploy_list(ipc::Call& call) {
    return ipc::record_answer(list_deployments(ipc::Args(call).req<DeployListRequest>("req")));
}

ipc::Answer integration_secrets_pull(ipc::Call& call) {
    const ipc::Args args(call);
    const auto id = args.req<std::string>("providerId");
    return ipc::record_answer(SecretsPullReply{pull_secret(id, args.req<std::string>("locator"))});
}

ipc::Answer integration_knowledge_export(ipc::Call& call) {
    return ipc::record_answer(export_knowledge_note(ipc::Args(call).req<KnowledgeExportRequest>("req")));
}

ipc::Answer integration_observability_link(ipc::Call& call) {
    return ipc::record_answer(observability_link(ipc::Args(call).req<ObservabilityLinkRequest>("req")));
}

ipc::Answer integration_registry_detect(ipc::Call& call) {
    return ipc::record_answer(package_detect(ipc::Args(call).req<std::string>("repoPath")));
}

ipc::Answer integration_registry_latest(ipc::Call& call) {
    return ipc::record_answer(registry_latest(ipc::Args(call).req<RegistryLatestRequest>("req")));
}

}  // namespace qm::commands_integrations
