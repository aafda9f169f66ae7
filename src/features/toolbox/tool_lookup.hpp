#pragma once
// Whether an outside program is there before the toolbox starts it or reports on it: the folders
// of PATH searched the way a shell would, without testing the execute permission (a file that
// is there but may not run is the start's failure to report, not a missing program).
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::toolbox {

// The first regular file (links followed) named `program`, or `program` followed by ".exe",
// ".cmd" or ".bat" (in that order), in the folders of PATH taken in order (split at ":"; an empty
// entry is the current folder, the candidate then the bare name). Nothing when PATH is unset or
// not UTF-8, or nothing matches. PATH is read afresh on each call.
std::optional<std::filesystem::path> toolbox_find_on_path(std::string_view program);

}  // namespace qm::toolbox
