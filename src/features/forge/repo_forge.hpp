#pragma once
// The forge of a local repository, found from its "origin" remote. Every function here blocks
// (libgit2, config.toml, the credential store): call it from a runtime task or a blocking job.
#include <optional>
#include <string>

#include "features/forge/remote_url.hpp"

namespace qm::forge {

// The URL of the remote named "origin". Throws AppError: the errors of opening the repository
// (RepoNotFound, Git), Invalid "repo has no 'origin' remote", Invalid "origin remote has no URL"
// (not UTF-8).
std::string read_origin_url(const std::string& repo_path);

// A repository's forge with the token for it. The token never goes into a reply or a log.
struct ResolvedRepoForge {
    RemoteForgeInfo remote;  // kind is never unknown
    std::string token;
};

// The origin remote parsed with the settings' GitLab hosts, and the token that serves its host.
// Throws AppError: the errors of read_origin_url and of reading the settings, Invalid "could not
// detect forge from origin URL", Invalid "unknown forge host '{}'. Add it to Settings if it's a
// self-hosted GitLab.", the credential store's errors, Invalid "no GitHub token configured. Set
// one in Settings." or Invalid "no GitLab token configured for host '{}'. Set one in Settings.".
ResolvedRepoForge resolve_forge_for_repo(const std::string& repo_path);

// The origin remote parsed, whatever its kind; nothing when it cannot be parsed. Throws the
// errors of read_origin_url and of reading the settings.
std::optional<RemoteForgeInfo> forge_for_repo_body(const std::string& repo_path);

// Whether the origin's forge is known and a host entry with a token serves it (the credential
// store is not asked). Throws the errors of read_origin_url and of reading the settings.
bool forge_has_token_body(const std::string& repo_path);

}  // namespace qm::forge
