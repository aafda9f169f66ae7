#pragma once
// The names of a repository's remotes, as git_remote_list gives them, and a remote's URL as
// git_remote_url gives it once looked up, without the library's leak.
//
// libgit2 1.5.1 (Debian) matches config names with PCRE2 in git_remote_list and keeps about
// 20 KB of match memory per config entry it looks at, for the rest of the process: every
// status of every repository grew the program by that much. git_remote_lookup does the same
// over every entry for its "url.<base>.insteadof" pattern, and git_branch_upstream looks the
// branch's remote up so (a branch's upstream is read in git/branch_upstream.hpp). This reads the
// same entries with the plain config iterator and exact lookups.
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

}  // namespace qm::git
