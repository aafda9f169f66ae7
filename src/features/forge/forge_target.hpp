#pragma once
// The forge project behind a local repository: which forge its "origin" remote points to, the
// project's path there, the API base the requests go to, and the token that may be sent there.
// Blocks (libgit2, config.toml, multiforge.toml, the credential store): call it from a runtime
// task or a blocking job.
#include <optional>
#include <string>

#include "features/forge/account_selection.hpp"
#include "features/forge/remote_url.hpp"
#include "features/forge/repo_forge.hpp"

namespace qm::forge {

struct ForgeTarget {
    // kind is GitHub or GitLab, never unknown. host carries ":port" when the remote names one;
    // project_path is owner/repo (GitLab: the whole group path), without ".git". base_url is
    // always https: for GitHub the API root of its host (https://api.github.com for the public
    // service, "https://{host}/api/v3" for another one), for GitLab "https://{host}" (callers
    // append "/api/v4/..."). web_url is "https://{host}/{project_path}".
    RemoteForgeInfo remote;
    // Sent only to remote.base_url's host: the serving account's token, or the single-host
    // token of the forge host entry for exactly this host. Never written to a reply or a log.
    std::string token;
    // The account whose token it is; none when the single-host token serves.
    std::optional<forge::ForgeAccount> account;

    // The form the older forge operations take (merge requests, release upload).
    ResolvedRepoForge resolved() const { return {remote, token}; }
};

// Resolves the repository's forge target: reads the origin URL, then config.toml, parses the
// URL with the settings' GitLab hosts, chooses the account (resolve_forge_account with the
// repository's path) and its token, else the single-host token.
// Throws AppError: the errors of reading the origin (RepoNotFound, Git, Invalid "repo has no
// 'origin' remote", Invalid "origin remote has no URL") before config.toml is read, those of
// reading config.toml, Invalid "could not detect forge from origin remote", Invalid "forge is
// unknown", the errors of multiforge.toml and the credential store, and Invalid "no GitHub token
// configured" / "no GitLab token configured".
ForgeTarget resolve_repo_forge_target(const std::string& repo_path);

}  // namespace qm::forge
