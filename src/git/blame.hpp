#pragma once
// Who last changed each line of a committed file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/history.hpp"

namespace qm::git {

// The blame of `file` (relative to the working tree, "/" as separator) as of the commit that
// `revspec` names (trimmed; none or blank means HEAD): one BlameLine per line of the file in that
// commit, in line order, numbered from 1. Only committed content counts: the index and the
// working tree play no part. A line that ends in "\r\n" keeps its "\r"; the empty piece after a
// final "\n" is no line. Lines the library finds no hunk for are left out, the others keep their
// numbers. Lines moved or copied within a commit are followed as far as the library can (its
// version 1.5 cannot yet, so the result matches plain `git blame`).
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound or Git from opening, Git for a revision that names no commit, a
// repository without commits or a file that is not in the commit, Invalid for a path holding a
// NUL character.
std::vector<BlameLine> blame_file(const std::string& repo_path, const std::string& file,
                                  const std::optional<std::string>& revspec);

}  // namespace qm::git
