#include "features/forge/homepage.hpp"

#include "core/error/app_error.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {

std::string set_repo_homepage(const ForgeRequestContext& ctx, std::string_view repo, std::string_view homepage) {
    const char* key = nullptr;
    const char* forge = nullptr;
    switch (ctx.provider()) {
        case ForgeKind::github: key = "homepage", forge = "github"; break;
        case ForgeKind::gitea: key = "website", forge = "gitea"; break;
        case ForgeKind::gitlab: throw AppError::invalid("GitLab does not expose a homepage URL field");
        default: throw AppError::invalid("homepage editing not supported on this provider");
    }
    http::Response response = ctx.send("PATCH", ctx.repo_url(repo), compact_json({{key, std::string(homepage)}}));
    if (!is_success(response.status))
        throw AppError::other(std::string(forge) + " homepage set failed: " + status_reason(response.status));
    return std::string(homepage);
}

}  // namespace qm::forge
