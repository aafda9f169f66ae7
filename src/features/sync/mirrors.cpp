/*
 * Runs mirrors through git and turns their stored run records into a dashboard. run_mirror catches
 * and reports, while run_mirror_steps does the work, fetching before it pushes, and signals
 * failure by throwing. run_all_mirrors picks mirrors from the jobs file, runs them one at a time
 * and writes each result back as a change of its own, so a later dashboard load counts it. The
 * dashboard is computed from a file and a time passed in; the overload without arguments supplies
 * the current ones.
 */
#include "features/sync/mirrors.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/gate/push_path.hpp"
#include "features/sync/jobs_store.hpp"
#include "features/sync/sync_health.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"

namespace qm::sync {
namespace {

constexpr const char* kNoAddress = "This mirror has no address to push to.";

// Clamps rather than truncates, so 4294967296 gives 4294967295, not 0.
std::uint32_t count32(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Compares before adding, because the sum itself would wrap: with a at the maximum and b = 1, a is
// greater than the maximum less 1, so the maximum is returned.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::int64_t run_key(const std::optional<std::int64_t>& last_run_ms) { return last_run_ms.value_or(0); }

// The output git printed, counted towards a run's bytes.
std::uint64_t printed(const git::GitOutput& out) { return out.stdout.size() + out.stderr.size(); }

bool finished(const git::GitOutput& out) { return out.exit_code == 0; }

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

// The repository's local branch names; none when the path holds no repository (the push then
// reports it).
std::vector<std::string> local_branches(const std::string& repo) {
    auto reader = git::RepoReader::open_if_repository(repo);
    return reader ? reader->local_branch_names() : std::vector<std::string>{};
}

// Builds git's argument list from the branch lists. Include {main, dev} with exclude {dev} sends
// only refs/heads/main:refs/heads/main; names are compared exactly, not as patterns.
std::vector<std::string> push_arguments(const MirrorConfig& mirror, bool two_way) {
    const bool filtered = !mirror.include_branches.empty() || !mirror.exclude_branches.empty();
    // --mirror makes the remote match the local refs, deletions included, so it is kept for a
    // one-way push without lists.
    if (!filtered && !two_way) return {"push", "--mirror", "--", mirror.remote_url};

    std::vector<std::string> candidates =
        !mirror.include_branches.empty() ? mirror.include_branches : local_branches(mirror.repo_path);
    std::erase_if(candidates, [&](const std::string& branch) {
        return std::ranges::find(mirror.exclude_branches, branch) != mirror.exclude_branches.end();
    });
    // Without this stop, a filtered push would go out with no refspec, and git would then choose
    // by its own configuration what to push.
    if (candidates.empty()) {
        if (filtered)
            throw AppError::other("Every branch of this repository is excluded from the mirror, so nothing was pushed.");
    }
    std::vector<std::string> args{"push", "--", mirror.remote_url};
    for (const auto& branch : candidates) args.push_back(fmt::format("refs/heads/{0}:refs/heads/{0}", branch));
    // A two-way mirror with no lists sends what --mirror would, short of deleting what only the
    // remote has: every local branch and tag.
    if (!filtered) args.emplace_back("refs/tags/*:refs/tags/*");
    return args;
}

// The run's bytes; throws the mirror's failure.
std::uint64_t run_mirror_steps(const MirrorConfig& mirror) {
    // Checked ahead of the validation, which lets a blank address pass when a local destination is
    // set.
    if (utf8::trim_white_space(mirror.remote_url).empty()) throw AppError::other(kNoAddress);
    if (auto failure = validate_mirror_config(mirror)) throw AppError::invalid(*failure);
    const bool fetch = mirror.direction == "fetch" || mirror.direction == "two_way";
    const bool push = mirror.direction != "fetch";
    std::uint64_t bytes = 0;
    if (fetch) {
        // The remote's branches land under refs/remotes/mirror-{id}/, so local branches are not
        // moved. The leading "+" accepts rewritten history, and --prune drops tracking refs whose
        // remote branch is gone.
        git::GitOutput out = git::run_git(
            mirror.repo_path, {"fetch", "--prune", "--", mirror.remote_url,
                               fmt::format("+refs/heads/*:refs/remotes/mirror-{}/*", mirror.id)});
        bytes = add_saturating(bytes, printed(out));
        if (!finished(out))
            throw AppError::other(fmt::format("Fetching from the mirror did not finish: {}", trimmed(out.stderr)));
    }
    if (push) {
        // Inside this block fetch is true only for "two_way", which is why it serves as the
        // two_way argument. A failed fetch has already thrown, so no push follows it.
        git::GitOutput out = security::gated_push(mirror.repo_path, push_arguments(mirror, fetch));
        bytes = add_saturating(bytes, printed(out));
        if (!finished(out))
            throw AppError::other(fmt::format("Pushing to the mirror did not finish: {}", trimmed(out.stderr)));
    }
    return bytes;
}

// Records the run on the newest jobs file; a mirror removed meanwhile or a store that cannot be
// written does not change the outcome already made.
void record_quietly(const std::string& id, bool ok, std::uint64_t bytes, std::optional<std::string> error) {
    // record_mirror_run throws when the id is gone; letting that out would end run_all_mirrors
    // before the remaining mirrors ran.
    try {
        change_sync_jobs([&](SyncJobsFile& file) { record_mirror_run(file, id, ok, bytes, error); });
    } catch (const std::exception&) {
    }
}

}  // namespace

SyncJobsView sync_jobs_view(const SyncJobsFile& file) {
    return {file.sync_jobs, file.mirrors, file.templates, file.bulk_clone_accounts};
}

// The age limit is inclusive: a success exactly 604800000 ms ago is still fresh, and one
// millisecond more makes it stale. A mirror that never ran, or whose last run failed, is stale at
// any age.
MirrorTargetRow mirror_health_row(const MirrorConfig& mirror, std::int64_t now_ms) {
    const JobStats& s = mirror.stats;
    MirrorTargetRow row{.mirror = mirror,
                        .last_run_ms = s.last_run_ms,
                        .last_ok = s.last_ok,
                        .last_error = s.last_error,
                        .run_count = s.run_count,
                        .failure_count = s.failure_count,
                        .success_rate_pct = success_percentage(s.run_count, s.failure_count)};
    // A run stamped in the future (a clock set back) is not stale either.
    row.stale = !(s.last_run_ms && s.last_ok == true && now_ms - *s.last_run_ms <= kMirrorStaleAfterMs);
    return row;
}

MirrorDashboard mirror_dashboard(const SyncJobsFile& file, std::int64_t now_ms) {
    std::map<std::string, std::vector<MirrorTargetRow>> groups;
    for (const auto& mirror : file.mirrors) groups[mirror.repo_path].push_back(mirror_health_row(mirror, now_ms));

    MirrorDashboard board;
    std::uint64_t all_runs = 0;
    std::uint64_t all_failures = 0;
    std::size_t enabled = 0;
    std::size_t stale = 0;
    for (auto& [path, rows] : groups) {
        std::ranges::stable_sort(rows, std::greater<>{}, [](const MirrorTargetRow& r) { return run_key(r.last_run_ms); });
        MirrorRepoRow repo{.repo_path = path, .target_count = count32(rows.size())};
        std::uint64_t runs = 0;
        std::uint64_t failures = 0;
        for (const auto& row : rows) {
            if (row.mirror.enabled) ++repo.enabled_count;
            if (row.stale) ++stale;
            if (row.last_run_ms && (!repo.last_run_ms || *row.last_run_ms > *repo.last_run_ms))
                repo.last_run_ms = row.last_run_ms;
            runs = add_saturating(runs, row.run_count);
            failures = add_saturating(failures, row.failure_count);
        }
        // Takes the outcome of the newest run. When no mirror of the repository has run, both
        // times are empty and compare equal, so the first row's last_ok is used.
        for (const auto& row : rows) {
            if (row.last_run_ms == repo.last_run_ms) {
                repo.last_ok = row.last_ok;
                break;
            }
        }
        // Rated from summed counts, not averaged percentages, so a mirror with 90 runs weighs more
        // than one with 10.
        repo.success_rate_pct = success_percentage(runs, failures);
        enabled += repo.enabled_count;
        all_runs = add_saturating(all_runs, runs);
        all_failures = add_saturating(all_failures, failures);
        // Moves the rows away, so it has to follow the loops that read them.
        repo.targets = std::move(rows);
        board.repos.push_back(std::move(repo));
    }
    std::ranges::stable_sort(board.repos, std::greater<>{},
                             [](const MirrorRepoRow& r) { return run_key(r.last_run_ms); });
    board.totals = {.repo_count = count32(board.repos.size()),
                    .target_count = count32(file.mirrors.size()),
                    .enabled_target_count = count32(enabled),
                    .stale_target_count = count32(stale),
                    .global_success_rate_pct = success_percentage(all_runs, all_failures)};
    return board;
}

MirrorDashboard mirror_dashboard() { return mirror_dashboard(load_sync_jobs(), time_text::unix_now_ms()); }

MirrorRunOutcome run_mirror(const MirrorConfig& mirror) {
    MirrorRunOutcome outcome{.mirror_id = mirror.id, .remote_url = mirror.remote_url};
    try {
        // Assigned only when no step throws, so a two-way run whose push fails reports 0 bytes
        // even if its fetch printed text.
        outcome.bytes = run_mirror_steps(mirror);
        outcome.ok = true;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    // Stamped once the steps are over, so it is the end of the run, for a failure too.
    outcome.when = time_text::unix_now_ms();
    return outcome;
}

MirrorRunAllResult run_all_mirrors(const MirrorRunAllRequest& request) {
    // Filled before the first run, so the jobs file writes between runs do not disturb the walk; a
    // mirror edited meanwhile still runs as it was loaded here.
    std::vector<MirrorConfig> selected;
    for (auto& mirror : load_sync_jobs().mirrors) {
        if (!request.include_disabled && !mirror.enabled) continue;
        if (request.repo_path && *request.repo_path != mirror.repo_path) continue;
        selected.push_back(std::move(mirror));
    }

    MirrorRunAllResult result;
    for (const auto& mirror : selected) {
        MirrorRunOutcome outcome = run_mirror(mirror);
        // run_mirror has already answered with kNoAddress, which counts as an error below; an
        // address of mere spaces is reported as empty.
        if (utf8::trim_white_space(mirror.remote_url).empty()) {
            // Nothing was tried, so the mirror's run record stays as it was.
            outcome.remote_url.clear();
        } else {
            record_quietly(mirror.id, outcome.ok, outcome.bytes, outcome.error);
        }
        ++(outcome.ok ? result.ok_count : result.error_count);
        result.outcomes.push_back(std::move(outcome));
    }
    return result;
}

SyncJobsView upsert_mirror(MirrorConfig mirror) {
    // The mirror is moved into the file, which relies on change_sync_jobs calling the function
    // once.
    return sync_jobs_view(change_sync_jobs([&](SyncJobsFile& file) { upsert_mirror_config(file, std::move(mirror)); }));
}

SyncJobsView remove_mirror(const std::string& id) {
    return sync_jobs_view(change_sync_jobs(
        [&](SyncJobsFile& file) { std::erase_if(file.mirrors, [&](const MirrorConfig& m) { return m.id == id; }); }));
}

}  // namespace qm::sync
