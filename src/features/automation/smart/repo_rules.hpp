#pragma once
// A repository's own rules that act on its history and working tree: milestone tags, pruning of
// branches whose upstream is gone, pull on focus and the stale archive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "features/automation/smart/result_records.hpp"

namespace qm::autocommit {
struct AutoCommitRuntime;
}

namespace qm::automation::smart {

// ---- milestone tags ----

// A local calendar date and what the Friday rule reads of it.
struct LocalDay {
    int year = 1970;
    int weekday = 4;   // 0 (Sunday) .. 6
    int iso_week = 1;  // 1 .. 53
};
// Today in local time.
LocalDay local_today();
// The ISO 8601 week number of a date.
int iso_week_of(int year, int month, int day);

// Whether a tag is due: every `milestone_commits_every` commits ("milestone-{M}"), else on every
// Nth Friday by ISO week ("friday-{year}-w{week}"), only while no such tag exists.
MilestoneStatus milestone_status(const std::string& repo, const LocalDay& today);
MilestoneStatus milestone_status(const std::string& repo);
MilestoneStatus milestone_tag_set(const std::string& repo, std::uint32_t commits_every, std::uint32_t friday_every_nth);
// An annotated tag (message "Milestone {tag}" when none is given); a success notes its time.
// Throws Invalid "tag required" for a blank tag and for one that begins with "-".
MilestoneTagResult apply_milestone_tag(const std::string& repo, const std::string& tag,
                                       const std::optional<std::string>& message);

// ---- branch pruning ----

// After a fetch with pruning, the local branches whose upstream is gone, in git's order.
std::vector<PruneCandidate> branch_prune_candidates(const std::string& repo);
// Force-deletes each name in turn; a name that begins with "-" is not handed to git and fails.
PruneApplyResult branch_prune_apply(const std::string& repo, const std::vector<std::string>& branches);
AutoPruneSetting branch_prune_get(const std::string& repo);
AutoPruneSetting branch_prune_set(const std::string& repo, bool enabled);
// The candidates deleted with "-d" (merged ones only); the names that went.
std::vector<std::string> prune_gone_branches(const std::string& repo);

// ---- pull on focus ----

FocusPullSetting focus_pull_get(const std::string& repo);
FocusPullSetting focus_pull_set(const std::string& repo, bool enabled);
// A fast-forward-only pull when the switch is on and the tree is clean and free of conflicts.
FocusPullResult focus_pull_repo(const std::string& repo);
// What a change of the main window's focus starts: on gaining it, the fetch-on-focus
// repositories are fetched (each at most every 120 s) and the switched-on repositories pulled
// (each at most once a minute); on losing it, the enabled "focus_loss" triggers fire (each at
// most once a minute). Reports through events only; never throws. The fetches are spaced and
// reported by auto-commit's runtime (the process-wide one unless one is given).
void focus_pull_run_body(const std::shared_ptr<call::AppHandle>& app, bool focused);
void focus_pull_run_body(const std::shared_ptr<autocommit::AutoCommitRuntime>& runtime,
                         const std::shared_ptr<call::AppHandle>& app, bool focused);

// ---- stale archive ----

// The committer time of HEAD's commit; 0 when it cannot be read.
std::int64_t last_commit_epoch(const std::string& repo);
StaleArchiveStatus stale_archive_status(const std::string& repo);
StaleArchiveStatus stale_archive_set(const std::string& repo, std::uint32_t stale_days, bool archived);
std::vector<StaleRepo> stale_archive_scan(const std::vector<std::string>& repos);

}  // namespace qm::automation::smart
