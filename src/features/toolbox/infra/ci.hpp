#pragma once
// A repository's CI setup as its files show it (GitHub Actions workflows, a GitLab CI file; a
// plain line scan, no YAML reading), and one job tried on this machine with the matching local
// runner.
#include <string>
#include <vector>

#include "features/toolbox/infra/infra_records.hpp"

namespace qm::toolbox {

// The "github-actions" entry when .github/workflows exists (its ".yml" and ".yaml" files, in
// listing order, and the indented keys with nothing after their colon), then the "gitlab-ci"
// entry when .gitlab-ci.yml exists (its top-level keys with nothing after their colon). Never
// fails.
std::vector<CiConfigSummary> ci_inspect(const std::string& repo);

// Runs `act -j JOB` ("github-actions") or `gitlab-runner exec shell JOB` ("gitlab-ci") in `repo`.
// A runner not on PATH starts nothing and answers so in `stderr`. Throws AppError Invalid
// "unknown CI kind {}", "job must not start with '-'", or the untrusted repository's refusal
// (nothing started); Other "ci spawn: {}" when the runner cannot be started.
IacRunResult ci_run_local(const std::string& kind, const std::string& repo, const std::string& job);

}  // namespace qm::toolbox
