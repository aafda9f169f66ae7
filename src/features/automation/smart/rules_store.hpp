#pragma once
// Where the smart rules live and how they are read and changed: the "smart-rules" folder of the
// program's configuration folder (once called "r9u", moved on first use) holds "global.json" and
// one "repo-{hash}.json" per repository, the hash being the 64-bit FNV-1a of the repository path's
// bytes exactly as given.
//
// Nothing is kept in memory: every call reads the file afresh. A change holds the file's lock
// ("<name>.lock", taken by every thread and process alike) from its load to its save, and the
// save replaces the file in one step, so two changes of one file never undo each other and no
// reader ever sees half a file. A change that meets a damaged file moves it aside and reports it,
// so nothing the user had is written over.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "features/automation/smart/rules_records.hpp"

namespace qm::automation::smart {

// The folder, created (or moved from "r9u") when nothing stands at its path. Throws AppError
// Other "could not resolve OS config dir" or Io.
std::filesystem::path smart_rules_dir();

// "repo-{:016x}.json" in the folder for the path exactly as given. Throws as smart_rules_dir().
std::filesystem::path repo_smart_rules_path(std::string_view repo_path);

// The record a rules file holds; the default record when nothing can be found at the path or the
// file holds only white space. Throws AppError Io (unreadable, not UTF-8) or Json (not a record).
RepoPolicyStore load_repo_smart_rules(const std::filesystem::path& rules_file);

// repo_smart_rules_path then load_repo_smart_rules.
RepoPolicyStore read_repo_smart_rules(const std::string& repo_path);

// Writes the record, its `repo` set to the path, as the repository's rules file. Throws the
// folder's AppError or Io.
void save_repo_smart_rules(const std::string& repo_path, const RepoPolicyStore& rules);

// Loads, changes and saves the repository's rules under the file's lock; answers the record as
// saved. A damaged file is moved aside and the call fails with AppError Json saying so; nothing
// is saved when `change` throws.
RepoPolicyStore change_repo_smart_rules(const std::string& repo_path,
                                        const std::function<void(RepoPolicyStore&)>& change);

GlobalPolicyStore load_global_policy_store();
void save_global_policy_store(const GlobalPolicyStore& store);
GlobalPolicyStore change_global_policy_store(const std::function<void(GlobalPolicyStore&)>& change);

// Every readable rules file whose `repo` names an existing folder, in listing order. Never throws.
std::vector<RepoPolicyStore> load_all_smart_rules();

// "{prefix}-{seconds}", or "{prefix}-{seconds}-{n}" with the smallest n from 2 that `taken` does
// not refuse: ids made in the same second never coincide.
std::string fresh_rule_id(std::string_view prefix, std::int64_t seconds, const std::function<bool(const std::string&)>& taken);

// The current Unix time in whole seconds, 0 before the epoch.
std::int64_t epoch_now();

}  // namespace qm::automation::smart
