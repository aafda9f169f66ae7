#pragma once
// The deploy-status family: seven providers that list a project's recent deployments on a
// hosting service (or, for the cloud deploy hooks, build one console link), looked up by id.
// Providers hold nothing; the token comes with each call and is never kept.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/deploy_records.hpp"
#include "features/integrations/providers/integration_error.hpp"

namespace qm::integrations {

using DeploySummary = DeploymentInfo;

class DeployProvider {
public:
    virtual ~DeployProvider() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view label() const = 0;
    // The project's deployments in the service's order.
    virtual IntegrationResult<std::vector<DeploySummary>> deployments(std::string project_locator,
                                                                      std::optional<std::string> branch,
                                                                      std::string token) const = 0;
};

// vercel, netlify, cloudflare_pages, fly, render, railway, cloud_deploy_hooks: in this order.
std::vector<std::unique_ptr<DeployProvider>> deploy_family();
// The provider whose id is exactly `id` (case counts, nothing trimmed); nothing otherwise.
std::unique_ptr<DeployProvider> deploy_provider_by_id(std::string_view id);

// The providers (each in its own file).
std::unique_ptr<DeployProvider> vercel_deploy_provider();
std::unique_ptr<DeployProvider> netlify_deploy_provider();
std::unique_ptr<DeployProvider> cloudflare_pages_deploy_provider();
std::unique_ptr<DeployProvider> fly_deploy_provider();
std::unique_ptr<DeployProvider> render_deploy_provider();
std::unique_ptr<DeployProvider> railway_deploy_provider();
std::unique_ptr<DeployProvider> cloud_deploy_hooks_provider();

// A word of a service's own mapped to the six states.
DeployState cloudflare_state(const std::optional<std::string>& word);
DeployState render_state(const std::optional<std::string>& word);
DeployState vercel_state(const std::optional<std::string>& word);
DeployState netlify_state(const std::optional<std::string>& word);
DeployState fly_state(const std::optional<std::string>& word);
DeployState railway_state(const std::optional<std::string>& word);

}  // namespace qm::integrations
