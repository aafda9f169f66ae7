#pragma once
// Changing code across repositories: one literal text replaced by another in every text file
// that holds it (previewed first, then applied), and the outside codemod programs run in a
// repository with the caller's own arguments.
#include <string>
#include <vector>

#include "features/toolbox/code/code_records.hpp"

namespace qm::toolbox {

// The files of each repository (in order; at most 5,000 regular files each, the ".git" folders
// left out) whose relative path ends with `glob` after its leading "*" (no filter when that is
// empty) and whose UTF-8 text holds `find`: how often (not overlapping), and its first line
// holding it before and after the replacement. Reads only; never fails.
std::vector<RefactorChange> refactor_scan(const std::vector<std::string>& repos, const std::string& find,
                                          const std::string& replace, const std::string& glob);

// refactor_scan's list. Throws AppError Invalid "find must not be empty" (every file would be
// listed, and rewritten by apply).
std::vector<RefactorChange> multi_repo_refactor_preview(const std::vector<std::string>& repos, const std::string& find,
                                                        const std::string& replace, const std::string& glob);

// Scans afresh and rewrites each listed file with every occurrence replaced, through a sibling
// renamed over it (its permission bits kept); a file that can no longer be read, that is now a
// link or below one, or whose text would not change is passed over. Answers the number of files
// written. Throws AppError Invalid "find must not be empty", or Io at the first file that cannot
// be written (files written before it stay written, later ones are not tried).
std::uint32_t multi_repo_refactor_apply(const std::vector<std::string>& repos, const std::string& find,
                                        const std::string& replace, const std::string& glob);

// Runs `tool` ("comby", "ast-grep", "jscodeshift" or "gritql") with `args` in `repo` and answers
// what it printed and its exit status. Throws AppError Invalid "unknown codemod tool {}" (nothing
// started), Other "codemod spawn: {}" when it cannot be started.
CodemodRunResult codemod_run(const std::string& tool, const std::string& repo, const std::vector<std::string>& args);

}  // namespace qm::toolbox
