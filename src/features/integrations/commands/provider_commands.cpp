#include "features/integrations/commands/provider_commands.hpp"

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/integrations/calls/provider_calls.hpp"
#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/knowledge/knowledge_family.hpp"
#include "features/integrations/observability/observability_family.hpp"
#include "features/integrations/provider_exchange_records.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/registry/package_detect.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "features/integrations/secrets/secrets_family.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::commands_integrations {
namespace {

using namespace integrations;
using Descriptors = std::vector<IntegrationProviderDescriptor>;

// The lists answer whatever the settings file holds: a file that cannot be read counts as empty.
IntegrationSettings settings_or_default() {
    try {
        return integrations::integration_settings_load();
    } catch (const AppError&) {
        return {};
    }
}

bool switched_on(const std::map<std::string, bool>& switches, std::string_view id) {
    auto it = switches.find(std::string(id));
    return it != switches.end() && it->second;
}

template <class Family>
Descriptors switch_list(const Family& family, IntegrationFamily kind, const std::map<std::string, bool>& switches) {
    // Set up: the environment the providers read names what they need.
    const auto env = integration_env();
    const auto lookup = [&](const char* name) { return env->get(name); };
    Descriptors out;
    for (const auto& p : family)
        out.push_back({std::string(p->id()), std::string(p->label()), kind, switched_on(switches, p->id()),
                       provider_installed_from_env(p->id(), lookup), std::nullopt});
    return out;
}

}  // namespace

ipc::Answer integration_settings_load(ipc::Call&) { return ipc::record_answer(integrations::integration_settings_load()); }

ipc::Answer integration_deploy_providers(ipc::Call&) {
    Descriptors out;
    for (const auto& p : deploy_family())
        out.push_back({std::string(p->id()), std::string(p->label()), IntegrationFamily::deploy, true, std::nullopt,
                       std::nullopt});
    return ipc::record_answer(out);
}

ipc::Answer integration_secrets_providers(ipc::Call&) {
    const IntegrationSettings settings = settings_or_default();
    const auto family = secrets_family();
    const std::vector<bool> installed = secrets_family_checks(family);
    Descriptors out;
    for (std::size_t i = 0; i < family.size(); ++i) {
        const auto it = settings.secrets_provider_locators.find(std::string(family[i]->id()));
        const bool stored = it != settings.secrets_provider_locators.end();
        out.push_back({std::string(family[i]->id()), std::string(family[i]->label()), IntegrationFamily::secrets, stored,
                       installed[i], stored ? std::optional(it->second) : std::nullopt});
    }
    return ipc::record_answer(out);
}

ipc::Answer integration_knowledge_providers(ipc::Call&) {
    return ipc::record_answer(
        switch_list(knowledge_family(), IntegrationFamily::knowledge, settings_or_default().knowledge_enabled));
}

ipc::Answer integration_observability_providers(ipc::Call&) {
    return ipc::record_answer(switch_list(observability_family(), IntegrationFamily::observability,
                                          settings_or_default().observability_enabled));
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
