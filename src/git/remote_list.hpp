#pragma once
// The names of a repository's remotes, as git_remote_list gives them, without its leak.
//
// libgit2 1.5.1 (Debian) matches config names with PCRE2 in git_remote_list and keeps about
// 20 KB of match memory per config entry it looks at, for the rest of the process: every
// status of every repository grew the program by that much. This reads the same entries with
// the plain config iterator.
#include <git2.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::git {

// Remotes with "remote.<name>.url" or "remote.<name>.pushurl", sorted (byte order) without
// repeats; nothing when the configuration cannot be read. Names are the raw config bytes.
std::optional<std::vector<std::string>> list_remotes(git_repository* repo);

}  // namespace qm::git
