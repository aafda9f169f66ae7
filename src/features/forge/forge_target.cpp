#include "features/forge/forge_target.hpp"

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_hosts.hpp"

namespace qm::forge {
namespace {

std::string_view host_name(std::string_view host) { return host.substr(0, host.find(':')); }

state::ForgeKind provider_of(RemoteForgeKind kind) {
    return kind == RemoteForgeKind::git_hub ? state::ForgeKind::github : state::ForgeKind::gitlab;
}

// The API root the target's requests go to; always https, whatever scheme the remote uses.
std::string api_base(const RemoteForgeInfo& remote) {
    if (remote.kind == RemoteForgeKind::git_lab) return "https://" + remote.host;
    if (host_name(remote.host) == kGithubHost) return std::string(kGithubApiBase);
    return forge::github_api_base(remote.host);
}

// The single-host token, only when its entry names the target's own server: the public GitHub
// host's token serves the public API and nothing else, so it never goes to a look-alike host.
std::optional<std::string> own_host_token(const state::AppConfig& config, const RemoteForgeInfo& remote) {
    const state::ForgeHost* entry = find_forge_host(config, remote.host);
    if (!entry) return std::nullopt;
    const std::string configured = forge::selection_host(entry->host);
    const bool same = configured == forge::selection_host(remote.host);
    const bool public_github = configured == kGithubHost && remote.base_url == kGithubApiBase;
    if (!same && !public_github) return std::nullopt;
    return forge_host_token_get(config, remote.host);
}

}  // namespace

ForgeTarget resolve_repo_forge_target(const std::string& repo_path) {
    const std::string origin = read_origin_url(repo_path);
    const state::AppConfig config = state::read_config_file();
    auto remote = parse_remote_url(origin, config.gitlab_hosts);
    if (!remote) throw AppError::invalid("could not detect forge from origin remote");
    if (remote->kind == RemoteForgeKind::unknown) throw AppError::invalid("forge is unknown");
    remote->base_url = api_base(*remote);

    ForgeTarget target;
    auto chosen = forge::resolve_forge_account(provider_of(remote->kind), remote->host, repo_path);
    if (chosen && chosen->token) {
        target.token = std::move(*chosen->token);
        target.account = std::move(chosen->account);
    } else if (auto token = own_host_token(config, *remote)) {
        target.token = std::move(*token);
    } else {
        throw AppError::invalid(remote->kind == RemoteForgeKind::git_hub ? "no GitHub token configured"
                                                                         : "no GitLab token configured");
    }
    target.remote = std::move(*remote);
    return target;
}

}  // namespace qm::forge
