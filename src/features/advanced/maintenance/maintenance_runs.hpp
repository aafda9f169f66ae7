#pragma once
// The repository maintenance that runs Git: a repack (`git gc`) measured before and after, the
// sparse checkout switched on, given patterns and switched off (and read back from the
// repository), and the shallow and incremental fetches, each measured into the bandwidth history.
//
// Every function takes the working tree as `repo`, refuses one without ".git" directly in it
// (AppError RepoNotFound), runs Git through the engine's runner and blocks until Git has ended.
#include <optional>
#include <string>
#include <vector>

#include "features/advanced/maintenance/maintenance_records.hpp"

namespace qm::advanced {

// `git gc --auto`, or `git gc --aggressive --prune=now`, with the Git folder measured before and
// after, and one "perf" audit entry "repo-pack" (outcome "ok", or "failed" when Git exited with
// anything but 0; detail `before`, `after`, `aggressive`). Git's exit status is answered, never
// thrown. Throws AppError: RepoNotFound, Other "git spawn failed: {}".
RepackResult repo_repack(const std::string& repo, bool aggressive);

// The sparse checkout as the repository holds it: enabled only when core.sparseCheckout, as Git
// takes it (`git sparse-checkout init` writes it to the work tree's configuration, which a
// lookup of the repository's own file alone never sees), is exactly "true"; the patterns of .git/info/sparse-checkout, trimmed, blank
// lines and "#" comments left out (none when the file is missing or not UTF-8). Never fails.
SparseCheckoutReply read_sparse_status(const std::string& repo);

// `git sparse-checkout init --cone` (or `--no-cone`), then the status; audited "sparse-enable"
// with {"cone_mode"}. Throws AppError: RepoNotFound, Other "git spawn failed: {}", Other
// "sparse-checkout init failed: {}" with Git's error output when Git fails.
SparseCheckoutReply sparse_checkout_enable(const std::string& repo, bool cone_mode);

// `git sparse-checkout set` with the patterns trimmed, blank ones left out; audited
// "sparse-set-patterns" with {"count"} (every pattern given). A pattern that begins with "-"
// would be read as an option: refused (AppError Invalid) before Git runs. Throws as enable, with
// "sparse-checkout set failed: {}".
SparseCheckoutReply sparse_checkout_set_patterns(const std::string& repo, const std::vector<std::string>& patterns);

// `git sparse-checkout disable`, then the status. Throws as enable, with
// "sparse-checkout disable failed: {}".
SparseCheckoutReply sparse_checkout_disable(const std::string& repo);

// Fetches `remote` (origin when none) with the stored shallow depth (a stored 0 as 1):
// `git fetch --progress <remote> --depth=<n> --prune`, recorded in the bandwidth history as
// "fetch-shallow". Throws AppError: Invalid "shallow-fetch default is disabled; toggle it on first"
// while the preference is off (Git does not run), Invalid for a remote that begins with "-",
// RepoNotFound, the runner's (offline mode queued it, Git could not start).
GitRunResult shallow_fetch_run(const std::string& repo, const std::optional<std::string>& remote);

// `git fetch --progress <remote> [<refspec>] --prune` (origin when no remote; the refspec trimmed,
// left out when blank), recorded as "fetch". Throws as shallow_fetch_run, a refspec that begins
// with "-" refused too.
GitRunResult incremental_fetch(const std::string& repo, const std::optional<std::string>& remote,
                               const std::optional<std::string>& refspec_filter);

}  // namespace qm::advanced
