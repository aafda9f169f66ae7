#pragma once
// The same build, lint or smoke script over many repositories at once: one task per repository,
// each holding a permit of the process-wide worker pool while it runs, the entries answered in
// the order of the request. A failure in one repository is its entry's error and stops no other.
#include <string>
#include <vector>

#include "features/build_test/multi_repo_records.hpp"

namespace qm::build_test {

std::vector<RepoRunEntry<TestRunResult>> multi_repo_build(const std::vector<std::string>& repos,
                                                         const std::vector<std::string>& cmd);
LintRunSummary multi_repo_lint(const std::vector<std::string>& repos, const std::vector<std::string>& cmd, bool auto_fix);
std::vector<RepoSmokeScripts> multi_repo_smoke_list(const std::vector<std::string>& repos);
std::vector<RepoRunEntry<SmokeRunResult>> multi_repo_smoke_run(const std::vector<std::string>& repos,
                                                              const std::string& script_name);

// The smoke scripts in the repository's "scripts/smoke" folder (regular files named "*.sh" or
// "*.ps1", not "_*"), by name; empty when there is no such folder. Throws AppError Io when the
// folder cannot be read.
std::vector<SmokeScript> list_smoke_scripts(const std::string& repo);

// Each repository's work, as the fan-out runs it (a permit held throughout).
RepoRunEntry<TestRunResult> run_build_command(const std::string& repo, const std::vector<std::string>& argv);
RepoRunEntry<SmokeRunResult> run_smoke_script(const std::string& repo, const std::string& script_name);

}  // namespace qm::build_test
