/*
 * Runs one provider operation per call: look the provider up, throw if there is none, run the
 * operation and unwrap its result with or_fail. Failures that the providers return as values thus
 * become exceptions here. Most requests come by value so that their texts can be moved into the
 * provider; registry_latest takes a reference and reads its request again after the lookup.
 */
#include "features/integrations/calls/provider_calls.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/knowledge/knowledge_family.hpp"
#include "features/integrations/observability/observability_family.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "features/integrations/secrets/secrets_family.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::integrations {
namespace {

// Takes the result by value so that the success value can be moved out. On failure the kept parts
// are handed to the new error before it is thrown, so they are not lost with the result.
template <class T>
T or_fail(IntegrationResult<T> result) {
    if (!result) {
        AppError error = AppError::other(integration_error_text(result.error()));
        for (const std::string& part : result.error().kept) error.keep(part);
        throw error;
    }
    return std::move(*result);
}

}  // namespace

std::vector<DeploymentInfo> list_deployments(DeployListRequest req) {
    const auto provider = deploy_provider_by_id(req.provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown deploy provider '{}'", req.provider_id));
    // Moving starts only after the lookup, and provider_id is not moved, so the message above can
    // still name it.
    return or_fail(provider->deployments(std::move(req.project_locator), std::move(req.branch), std::move(req.token)));
}

// False is an ordinary answer, for a secret that resolves to nothing; a failed pull throws
// instead.
bool pull_secret(const std::string& provider_id, std::string locator) {
    const auto provider = secrets_provider_by_id(provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown secrets provider '{}'", provider_id));
    return or_fail(provider->pull(std::move(locator)));
}

KnowledgeExportResult export_knowledge_note(KnowledgeExportRequest req) {
    const auto provider = knowledge_provider_by_id(req.provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown knowledge provider '{}'", req.provider_id));
    return or_fail(provider->export_note(std::move(req.repo_path), std::move(req.title), std::move(req.body_md)));
}

ObservabilityLinkResult observability_link(ObservabilityLinkRequest req) {
    const auto provider = parse_observability_provider(req.provider_id);
    if (!provider) throw AppError::other(fmt::format("unknown observability provider '{}'", req.provider_id));
    return or_fail(provider->link(std::move(req.repo_remote), std::move(req.subject)));
}

RegistryLatestResult registry_latest(const RegistryLatestRequest& req) {
    const auto provider = registry_provider_by_kind(req.ecosystem);
    if (!provider) throw AppError::other(fmt::format("no registry provider for ecosystem '{}'", req.ecosystem));
    RegistryLatestResult result = or_fail(provider->latest(req.name));
    // With either version absent there is nothing to compare, and matches_local stays as the
    // provider's result had it.
    if (req.local_version && result.published_version)
        result.matches_local = versions_match(req.local_version, result.published_version);
    // Without a published version nothing is recorded, so this call does not overwrite a version
    // remembered earlier.
    if (result.published_version && req.repo_path) {
        // Remembered for the repository when it can be; a lookup never fails for the cache.
        try {
            record_registry_version(*req.repo_path, req.ecosystem, *result.published_version);
        } catch (const AppError&) {
        }
    }
    return result;
}

}  // namespace qm::integrations
