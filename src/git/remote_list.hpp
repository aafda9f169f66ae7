#pragma once
// The names of a repository's remotes, as git_remote_list gives them, a remote's URL as
// git_remote_url gives it once looked up, and a branch's upstream as git_branch_upstream_name
// gives it, without the library's leak.
//
// libgit2 1.5.1 (Debian) matches config names with PCRE2 in git_remote_list and keeps about
// 20 KB of match memory per config entry it looks at, for the rest of the process: every
// status of every repository grew the program by that much. git_remote_lookup does the same
// over every entry for its "url.<base>.insteadof" pattern, and git_branch_upstream looks the
// branch's remote up so. This reads the same entries with the plain config iterator and exact
// lookups.
#include <git2.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::git {

// Remotes with "remote.<name>.url" or "remote.<name>.pushurl", sorted (byte order) without
// repeats; nothing when the configuration cannot be read. Names are the raw config bytes.
std::optional<std::vector<std::string>> list_remotes(git_repository* repo);

// The configuration's URL rewrites: each "url.<base>.insteadof" value with its base.
std::vector<std::pair<std::string, std::string>> url_rewrites(git_config* config);

// The fetch URL of the remote `name` as git_remote_url gives it after git_remote_lookup: its
// "remote.<name>.url" with the longest matching rewrite applied; nothing when it has none.
std::optional<std::string> remote_fetch_url(git_config* config, const std::vector<std::pair<std::string, std::string>>& rewrites,
                                            const std::string& name);

// The full name of the upstream of the local branch `branch` as git_branch_upstream_name gives
// it: its "branch.<name>.merge" mapped through the first of its remote's fetch refspecs that
// takes it (taken as it is for the remote "."); nothing when either setting is missing or empty,
// or no refspec takes it.
std::optional<std::string> branch_upstream_name(git_config* config, const std::string& branch);

}  // namespace qm::git
