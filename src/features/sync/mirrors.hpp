#pragma once
// Repository mirrors: running them (fetch, push or both, by their branch lists), the dashboard of
// their run records grouped by repository, and adding and removing them in "sync_jobs.toml".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"
#include "features/sync/run_report_records.hpp"

namespace qm::sync {

// A mirror whose last successful run is older than this is stale.
inline constexpr std::int64_t kMirrorStaleAfterMs = 604'800'000;  // 7 days

// Which mirrors sync_mirror_run_all runs: those of one repository (exact path) or all, and the
// disabled ones too when asked.
struct MirrorRunAllRequest {
    std::optional<std::string> repo_path;
    bool include_disabled = false;

    bool operator==(const MirrorRunAllRequest&) const = default;
};

constexpr auto record_fields(const MirrorRunAllRequest*) {
    using namespace records;
    using R = MirrorRunAllRequest;
    return record<R>("MirrorRunAllRequest", opt("repo_path", &R::repo_path),
                     def("include_disabled", &R::include_disabled));
}

// One mirror's run. `bytes` is the length of what git printed (fetch and push), not the amount
// transferred; 0 on failure.
struct MirrorRunOutcome {
    std::string mirror_id;
    std::string remote_url;
    bool ok = false;
    std::uint64_t bytes = 0;
    std::optional<std::string> error;
    std::int64_t when = 0;

    bool operator==(const MirrorRunOutcome&) const = default;
};

constexpr auto record_fields(const MirrorRunOutcome*) {
    using namespace records;
    using R = MirrorRunOutcome;
    return record<R>("MirrorRunOutcome", req("mirror_id", &R::mirror_id), req("remote_url", &R::remote_url),
                     req("ok", &R::ok), req("bytes", &R::bytes), opt("error", &R::error), req("when", &R::when));
}

struct MirrorRunAllResult {
    std::vector<MirrorRunOutcome> outcomes;
    std::uint32_t ok_count = 0;
    std::uint32_t error_count = 0;

    bool operator==(const MirrorRunAllResult&) const = default;
};

constexpr auto record_fields(const MirrorRunAllResult*) {
    using namespace records;
    using R = MirrorRunAllResult;
    return record<R>("MirrorRunAllResult", req("outcomes", &R::outcomes), req("ok_count", &R::ok_count),
                     req("error_count", &R::error_count));
}

struct MirrorDashboardTotals {
    std::uint32_t repo_count = 0;
    std::uint32_t target_count = 0;
    std::uint32_t enabled_target_count = 0;
    std::uint32_t stale_target_count = 0;
    std::uint32_t global_success_rate_pct = 0;

    bool operator==(const MirrorDashboardTotals&) const = default;
};

constexpr auto record_fields(const MirrorDashboardTotals*) {
    using namespace records;
    using R = MirrorDashboardTotals;
    return record<R>("MirrorDashboardTotals", req("repo_count", &R::repo_count),
                     req("target_count", &R::target_count), req("enabled_target_count", &R::enabled_target_count),
                     req("stale_target_count", &R::stale_target_count),
                     req("global_success_rate_pct", &R::global_success_rate_pct));
}

struct MirrorDashboard {
    MirrorDashboardTotals totals;
    std::vector<MirrorRepoRow> repos;

    bool operator==(const MirrorDashboard&) const = default;
};

constexpr auto record_fields(const MirrorDashboard*) {
    using namespace records;
    using R = MirrorDashboard;
    return record<R>("MirrorDashboard", req("totals", &R::totals), req("repos", &R::repos));
}

// The four lists of the jobs file as the window reads them: `jobs` is the file's `sync_jobs`, and
// `templates` comes before `bulk_clone_accounts`.
struct SyncJobsView {
    std::vector<SyncJob> jobs;
    std::vector<MirrorConfig> mirrors;
    std::vector<SyncTemplate> templates;
    std::vector<BulkCloneAccount> bulk_clone_accounts;

    bool operator==(const SyncJobsView&) const = default;
};

constexpr auto record_fields(const SyncJobsView*) {
    using namespace records;
    using R = SyncJobsView;
    return record<R>("SyncJobsView", req("jobs", &R::jobs), req("mirrors", &R::mirrors),
                     req("templates", &R::templates), req("bulk_clone_accounts", &R::bulk_clone_accounts));
}

SyncJobsView sync_jobs_view(const SyncJobsFile& file);

// The mirror's dashboard row at `now_ms`: stale unless its last run succeeded at most
// kMirrorStaleAfterMs ago.
MirrorTargetRow mirror_health_row(const MirrorConfig& mirror, std::int64_t now_ms);

// Every mirror (disabled ones too) grouped by repo_path; rows and repositories newest run first
// (never run counting as 0, ties in file order and path order).
MirrorDashboard mirror_dashboard(const SyncJobsFile& file, std::int64_t now_ms);
// The same over the jobs file now. Throws load_sync_jobs's AppError.
MirrorDashboard mirror_dashboard();

// Runs one mirror with git in its repository: fetch ("fetch"), fetch then push ("two_way") or
// push (anything else). Addresses go after "--" so none is read as an option, and a mirror that
// breaks validate_mirror_config (an address beginning with "-", no repository) fails before git
// starts. A push sends only branches: the include list, or the local branches less the exclude
// list; with no lists a push mirror is pushed with --mirror, while a two-way mirror pushes its
// local branches and tags, so branches that exist only on the remote survive. Pushes go through
// the push gate. Never throws for a mirror's failure; the statistics are not recorded.
MirrorRunOutcome run_mirror(const MirrorConfig& mirror);

// The selected mirrors, in file order, one after the other, each run recorded in the jobs file
// afresh (a failed record is ignored); a mirror without an address is reported but neither run
// nor recorded. Throws only load_sync_jobs's AppError, before anything runs.
MirrorRunAllResult run_all_mirrors(const MirrorRunAllRequest& request);

// upsert_mirror_config on the newest jobs file, saved; the saved file's view. Throws the
// validation's AppError Invalid (nothing saved) and the store's.
SyncJobsView upsert_mirror(MirrorConfig mirror);
// Every mirror with exactly this id removed (none is no error); the file is saved either way.
SyncJobsView remove_mirror(const std::string& id);

}  // namespace qm::sync
