/*
 * Builds the whole set of deploy providers anew on each call and picks one out by id, keeping no
 * registry between calls.
 */
#include "features/integrations/deploy/deploy_family.hpp"

namespace qm::integrations {

std::vector<std::unique_ptr<DeployProvider>> deploy_family() {
    std::vector<std::unique_ptr<DeployProvider>> family;
    family.push_back(vercel_deploy_provider());
    family.push_back(netlify_deploy_provider());
    family.push_back(cloudflare_pages_deploy_provider());
    family.push_back(fly_deploy_provider());
    family.push_back(render_deploy_provider());
    family.push_back(railway_deploy_provider());
    family.push_back(cloud_deploy_hooks_provider());
    return family;
}

std::unique_ptr<DeployProvider> deploy_provider_by_id(std::string_view id) {
    // The temporary vector lives until the loop is left, so the match is moved out before the
    // others are destroyed with it.
    for (auto& provider : deploy_family())
        if (provider->id() == id) return std::move(provider);
    return nullptr;
}

}  // namespace qm::integrations
