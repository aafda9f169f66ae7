#pragma once
// Searching many repositories at once for a text or a regular expression: each repository's
// tracked files (Git's list; a walk of the folder, dependency and build folders left out, when
// Git gives none), files up to 5 MiB that are UTF-8 text without a NUL near their start, the
// matching lines with one line of context each side, at most 500 hits in all.
#include <string>
#include <vector>

#include "features/build_test/multi_repo_records.hpp"

namespace qm::build_test {

inline constexpr std::uint32_t kGrepHitLimit = 500;
inline constexpr std::uint64_t kGrepFileLimit = 5'242'880;

// Throws AppError Invalid "bad regex: {}" with the engine's text when a regular expression does
// not compile. A blank query finds nothing and scans nothing.
GrepResult grep_repositories(const std::string& query, const std::vector<std::string>& repos, bool case_insensitive,
                             bool regex_mode);

// The search with its hits counted per repository, most first (equal counts by path).
GrepSummary grep_summary(const std::string& query, const std::vector<std::string>& repos, bool case_insensitive,
                         bool regex_mode);

// The regular files below `repo` when Git lists none, paths relative to it with "/" separators.
std::vector<std::string> grep_walk_files(const std::string& repo);

}  // namespace qm::build_test
