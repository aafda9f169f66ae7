#include "features/integrations/commands/provider_commands.hpp"

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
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
namespace {

using namespace integrations;

// A provider's result, or its failure as the command's error text.
template <class T>
T or_fail(IntegrationResult<T> result) {
    if (!result) throw AppError::other(integration_error_text(result.error()));
    return std::move(*result);
}

}  // namespace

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
    auto req = ipc::Args(call).req<DeployListRequest>("req");
    const auto provider = deploy_provider_by_id(req.provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown deploy provider '{}'", req.provider_id));
    return ipc::record_answer(
        or_fail(provider->deployments(std::move(req.project_locator), std::move(req.branch), std::move(req.token))));
}

ipc::Answer integration_secrets_pull(ipc::Call& call) {
    const ipc::Args args(call);
    const auto id = args.req<std::string>("providerId");
    auto locator = args.req<std::string>("locator");
    const auto provider = secrets_provider_by_id(id);
    if (!provider) throw AppError::other(fmt::format("unknown secrets provider '{}'", id));
    return ipc::record_answer(SecretsPullReply{or_fail(provider->pull(std::move(locator)))});
}

ipc::Answer integration_knowledge_export(ipc::Call& call) {
    auto req = ipc::Args(call).req<KnowledgeExportRequest>("req");
    const auto provider = knowledge_provider_by_id(req.provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown knowledge provider '{}'", req.provider_id));
    return ipc::record_answer(
        or_fail(provider->export_note(std::move(req.repo_path), std::move(req.title), std::move(req.body_md))));
}

ipc::Answer integration_observability_link(ipc::Call& call) {
    auto req = ipc::Args(call).req<ObservabilityLinkRequest>("req");
    const auto provider = parse_observability_provider(req.provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown observability provider '{}'", req.provider_id));
    return ipc::record_answer(or_fail(provider->link(std::move(req.repo_remote), std::move(req.subject))));
}

ipc::Answer integration_registry_detect(ipc::Call& call) {
    return ipc::record_answer(package_detect(ipc::Args(call).req<std::string>("repoPath")));
}

ipc::Answer integration_registry_latest(ipc::Call& call) {
    const auto req = ipc::Args(call).req<RegistryLatestRequest>("req");
    const auto provider = registry_provider_by_kind(req.ecosystem);
    if (!provider) throw AppError::other(fmt::format("no registry provider for ecosystem '{}'", req.ecosystem));
    RegistryLatestResult result = or_fail(provider->latest(req.name));
    if (req.local_version && result.published_version)
        result.matches_local = versions_match(req.local_version, result.published_version);
    if (result.published_version && req.repo_path) {
        // Remembered for the repository when it can be; a lookup never fails for the cache.
        try {
            record_registry_version(*req.repo_path, req.ecosystem, *result.published_version);
        } catch (const AppError&) {
        }
    }
    return ipc::record_answer(result);
}

}  // namespace qm::commands_integrations
