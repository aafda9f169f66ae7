#pragma once
// The bug bash: running totals of bugs found and fixed (the toolbox store file "bugbash.json",
// a map of counters by name; names other than "found" and "fixed" are kept as they are) and
// the repository chosen as its target (the education store's `bugbash_repo`). Counters stop at
// 4294967295 instead of wrapping round to a small number.
#include <cstdint>
#include <map>
#include <string>

#include "features/toolbox/learning/learning_records.hpp"

namespace qm::toolbox {

inline constexpr const char* kBugBashFile = "bugbash.json";

using BugBashCounts = std::map<std::string, std::uint32_t>;

// The chosen repository and both totals (0 for an absent counter). Throws the counter file's
// path AppError.
BugBashState bug_bash_current_state();
// Adds the increments (each counter made 0 first when absent), saves, and answers the state
// read afresh.
BugBashState bug_bash_record(std::uint32_t found, std::uint32_t fixed);
// Stores `repo` exactly as given (an empty text too); the counters stay.
void bug_bash_set_repo(const std::string& repo);

}  // namespace qm::toolbox
