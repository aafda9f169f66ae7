#pragma once
// The status summary of one repository, and the display name of a repository path.
#include <optional>
#include <string>
#include <string_view>

#include "git/model/status.hpp"

namespace qm::git {

// The last component of a path when it is an ordinary name (a trailing "/" and "." components
// are passed over) and valid UTF-8; nothing for "/", "", ".", a path ending in "..", or a name
// that is not UTF-8.
std::optional<std::string> last_path_name(std::string_view path);

// last_path_name, or "?" when there is none (RepoStatus::name, RepoBranches::name).
std::string repo_display_name(std::string_view path);

// The summary of the repository at exactly `path` (no upward search): HEAD's branch (or "HEAD"
// when detached, or the unborn branch's name), upstream with ahead/behind, the counts of one
// status walk, the last commit, the remotes, the stash count and the last fetch time.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound (no repository at the path), Git (a library failure that ends
// the summary, for example the status walk of a bare repository, which has no working tree).
RepoStatus repo_status_summary(const std::string& path);

}  // namespace qm::git
