#include "features/forge/repo_forge.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/forge/forge_hosts.hpp"
#include "git/repo_reads.hpp"
#include "core/config/app_config.hpp"

namespace qm::forge {

std::string read_origin_url(const std::string& repo_path) {
    auto url = git::RepoReader::open(repo_path).remote_url("origin");
    if (url) return std::move(*url);
    if (url.error() == git::RemoteUrlProblem::no_such_remote) throw AppError::invalid("repo has no 'origin' remote");
    throw AppError::invalid("origin remote has no URL");
}

ResolvedRepoForge resolve_forge_for_repo(const std::string& repo_path) {
    const std::string origin = read_origin_url(repo_path);
    const state::AppConfig config = state::read_config_file();
    auto remote = parse_remote_url(origin, config.gitlab_hosts);
    if (!remote) throw AppError::invalid("could not detect forge from origin URL");
    if (remote->kind == RemoteForgeKind::unknown)
        throw AppError::invalid(fmt::format(
            "unknown forge host '{}'. Add it to Settings if it's a self-hosted GitLab.", remote->host));
    auto token = forge_host_token_get(config, remote->host);
    if (!token) {
        if (remote->kind == RemoteForgeKind::git_hub)
            throw AppError::invalid("no GitHub token configured. Set one in Settings.");
        throw AppError::invalid(
            fmt::format("no GitLab token configured for host '{}'. Set one in Settings.", remote->host));
    }
    return {std::move(*remote), std::move(*token)};
}

std::optional<RemoteForgeInfo> forge_for_repo_body(const std::string& repo_path) {
    const std::string origin = read_origin_url(repo_path);
    const state::AppConfig config = state::read_config_file();
    return parse_remote_url(origin, config.gitlab_hosts);
}

bool forge_has_token_body(const std::string& repo_path) {
    const std::string origin = read_origin_url(repo_path);
    const state::AppConfig config = state::read_config_file();
    auto remote = parse_remote_url(origin, config.gitlab_hosts);
    if (!remote || remote->kind == RemoteForgeKind::unknown) return false;
    return find_forge_host(config, remote->host) != nullptr;
}

}  // namespace qm::forge
