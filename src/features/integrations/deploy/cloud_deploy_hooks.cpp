// The cloud deploy hooks "provider": no request, one console link to an AWS, Google Cloud or
// Azure pipeline built from a locator "<cloud>/<region>/<id>".
#include <fmt/format.h>

#include "features/integrations/deploy/deploy_common.hpp"
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {
namespace {

using namespace deploy_detail;

// The unnamed last parameter is the token: nothing is fetched, so it is there only to match
// DeploymentsFn. Success always gives a list of one summary. For "gcp/us-central1/abc" the
// provider is "cloud_deploy_hooks_gcp", the project "abc", and the link's path and query are
// "/cloud-build/triggers/edit/abc?region=us-central1".
IntegrationResult<std::vector<DeploySummary>> cloud_hook_deployments(std::string locator, std::optional<std::string> branch,
                                                                     std::string) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Cuts at every slash and keeps what follows the last one, so "aws/eu-west-1/a/b" gives four
    // parts and fails the count below: an id cannot hold a slash.
    while (true) {
        const std::size_t slash = locator.find('/', start);
        parts.push_back(locator.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (parts.size() != 3)
        return std::unexpected(IntegrationError::msg("project locator must be '<aws|gcp|azure>/<region>/<id>'"));
    // These three refer into `parts`, which must stay unchanged from here on.
    const std::string& cloud = parts[0];
    const std::string& region = parts[1];
    const std::string& id = parts[2];
    // The final else further down relies on this check to mean Azure; a cloud added here needs its
    // own branch there.
    if (cloud != "aws" && cloud != "gcp" && cloud != "azure")
        return std::unexpected(IntegrationError::msg(fmt::format("unsupported cloud '{}': use aws / gcp / azure", cloud)));
    // The region stands in the host (AWS) or first in the path (Azure): it may not reach elsewhere.
    if (auto refused = refuse_host_label(region)) return std::unexpected(std::move(*refused));
    std::string link;
    if (cloud == "aws")
        link = fmt::format("https://{}.{}/codesuite/codepipeline/pipelines/{}/view", region,
                           service_host(ServiceHost::aws_console), id);
    else if (cloud == "gcp")
        link = service_url(ServiceHost::gcp_console, fmt::format("/cloud-build/triggers/edit/{}?region={}", id, region));
    else
        link = service_url(ServiceHost::azure_devops, fmt::format("/{}/_build?definitionId={}", region, id));
    DeploySummary s;
    s.provider = "cloud_deploy_hooks_" + cloud;
    s.project = id;
    // The branch is the caller's own, handed back unconfirmed, and with no service asked the state
    // can only be unknown.
    s.branch = std::move(branch);
    s.state = DeployState::unknown;
    s.inspector_url = std::move(link);
    return std::vector<DeploySummary>{std::move(s)};
}

}  // namespace

std::unique_ptr<DeployProvider> cloud_deploy_hooks_provider() {
    return std::make_unique<FnDeployProvider>("cloud_deploy_hooks", "AWS / GCP / Azure deploy hooks (viewer)",
                                              cloud_hook_deployments);
}

}  // namespace qm::integrations
