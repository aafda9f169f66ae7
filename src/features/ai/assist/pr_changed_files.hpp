#pragma once
// The files a pull request changes.
#include <optional>
#include <string>
#include <vector>

namespace qm::ai {

// The paths that differ between `base_ref` and `source_ref` (default "HEAD"), as `git diff
// --name-only base...source` prints them (trimmed, empty lines dropped, Git's order). Without a
// base, or when that diff fails (an unknown ref), the working tree's staged, unstaged and
// untracked paths, sorted bytewise without repeats; conflicted files are not listed. The refs are
// always taken as revisions, never as options. Blocks: run it on a task or the blocking pool.
// Throws AppError: Other with the runner's text when `git` cannot be run; the status walk's error.
std::vector<std::string> pr_changed_files(const std::string& repo, const std::optional<std::string>& base_ref,
                                          const std::optional<std::string>& source_ref);

}  // namespace qm::ai
