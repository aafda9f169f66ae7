#pragma once
// The newest commits of HEAD read straight from a repository's files, without loading libgit2:
// loading it (and the dozen libraries it brings) and starting it cost a one-command process more
// than reading a hundred commits does.
//
// Part of the Git engine; uses only the library's id type, none of its functions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/model/commit.hpp"

namespace qm::git {

// The first `limit` commits from HEAD in the order repo_commit_log gives them, with the same
// CommitInfo, for a plain repository: a ".git" folder in `path`, both owned by the user, no
// extensions, alternates, grafts or shallow boundary, HEAD a branch or a commit id. Nothing when
// the repository is not such, `limit` is 0, or anything on the way does not read exactly as
// expected: the caller then reads it through the library, which gives the commits or the error.
std::optional<std::vector<CommitInfo>> plain_commit_log(const std::string& path, std::uint32_t limit);

}  // namespace qm::git
