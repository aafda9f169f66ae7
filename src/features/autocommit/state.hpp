#pragma once
// The auto-commit watch list, "auto-commit-state.json" in the program's configuration folder:
// the repositories to watch, those to fetch when the main window gains focus, and the branches
// that already had a pull request opened automatically. Also the branch-name lookup that the
// pass, the messages, the push and repo_pull share.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::autocommit {

// Repository paths are kept exactly as the front end passed them; membership is exact equality.
struct AutoCommitWatchEntry {
    std::vector<std::string> watched;
    std::vector<std::string> focus_fetch;
    std::vector<std::string> pr_opened;  // "{repository path}::{branch}"

    bool operator==(const AutoCommitWatchEntry&) const = default;
};

constexpr auto record_fields(const AutoCommitWatchEntry*) {
    using namespace records;
    using E = AutoCommitWatchEntry;
    return record<E>("AutoCommitWatchEntry", def("watched", &E::watched), def("focus_fetch", &E::focus_fetch),
                     def("pr_opened", &E::pr_opened));
}

// The file's path; none when there is no configuration folder (loads are then empty and saves
// are skipped).
std::optional<std::filesystem::path> autocommit_state_path();

// The watch list; the empty record when the file is missing or cannot be read as one (a
// repeated key, a wrong type, trailing text). Never fails; takes no lock.
AutoCommitWatchEntry load_autocommit_state();

// Applies `change` to the stored watch list and saves it when any list changed: under the watch
// list's process-wide lock, and from reading the file to saving it under its cross-process lock
// ("auto-commit-state.json.lock"), so that no other process's change is undone. `change` may run
// twice (a look first, then the change itself). A damaged file is set aside before the save; a
// file that cannot be read is not written. A failure to save is logged ("autocommit: could not
// save the watch list: {}") and not reported: the operation that asked for the change still
// succeeds.
void update_autocommit_state(const std::function<void(AutoCommitWatchEntry&)>& change);

// The first line of `git rev-parse --abbrev-ref HEAD` in the repository, trimmed ("HEAD" on a
// detached head, "" when Git printed nothing; Git's exit status is not looked at).
// Blocks until Git has ended. Throws the runner's AppError.
std::string current_branch_name(const std::string& repo_path);

}  // namespace qm::autocommit
