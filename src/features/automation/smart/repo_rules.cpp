/*
 * Carries out a repository's own rules: suggesting and making milestone tags, pruning branches
 * whose upstream is gone, pulling on focus and finding stale repositories. The parts share one
 * pattern: read the stored rules, ask git for the present state, then store new settings or run
 * times through change_repo_smart_rules. A focus change enters at focus_pull_run_body, which
 * fetches and pulls when focus is gained and fires focus_loss triggers when it is lost. Many git
 * failures become a neutral answer such as 0 or a reason text, so one repository does not hold up
 * the rest.
 */
#include "features/automation/smart/repo_rules.hpp"

#include <time.h>

#include <charconv>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/autocommit/events.hpp"
#include "features/autocommit/runtime.hpp"
#include "features/autocommit/state.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/support.hpp"
#include "features/automation/smart/triggers.hpp"
#include "git/merge_landing.hpp"
#include "git/runner.hpp"

namespace qm::automation::smart {
namespace fs = std::filesystem;

// ---- milestone tags ----------------------------------------------------------------------------

int iso_week_of(int year, int month, int day) {
    // struct tm counts years from 1900 and months from 0, so 2024-12-30 is stored as 124, 11, 30.
    // That Monday gives week 1, because an ISO week can belong to the following year.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    (void)::timegm(&tm);  // fills tm_wday and tm_yday
    // "%V" writes two digits, such as "01", which atoi turns into 1.
    char buf[8];
    if (std::strftime(buf, sizeof buf, "%V", &tm) == 0) return 1;
    return std::atoi(buf);
}

LocalDay local_today() {
    // POSIX does not require localtime_r to load the time zone, so tzset is called before it.
    const time_t now = std::time(nullptr);
    ::tzset();
    std::tm tm{};
    if (::localtime_r(&now, &tm) == nullptr) return {};
    // tm_wday counts from Sunday as 0, which makes Friday 5, the value milestone_status tests for.
    return {tm.tm_year + 1900, tm.tm_wday, iso_week_of(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)};
}

namespace {

// True unless `git tag -l` names the tag (a run that cannot start counts as missing).
bool tag_missing(const std::string& repo, const std::string& name) {
    try {
        // git tag -l also succeeds when nothing matches, so the printed text decides and not the
        // exit code.
        return trimmed(git::run_git(repo, {"tag", "-l", name}).stdout).empty();
    } catch (const AppError&) {
        return true;
    }
}

std::uint32_t head_commit_count(const std::string& repo) {
    try {
        return read_count(git::run_git(repo, {"rev-list", "--count", "HEAD"}).stdout);
    } catch (const AppError&) {
        // A count of 0 stays below any commit interval in use, so no commit milestone is suggested
        // when git cannot run.
        return 0;
    }
}

}  // namespace

MilestoneStatus milestone_status(const std::string& repo, const LocalDay& today) {
    const RepoPolicyStore rules = read_repo_smart_rules(repo);
    MilestoneStatus status;
    status.commits_every = rules.milestone_commits_every;
    status.friday_every_nth = rules.milestone_friday_every_nth;
    status.last_tag_epoch = rules.milestone_last_tag_epoch;
    status.head_commit_count = head_commit_count(repo);
    // This text stays whenever neither rule suggests a tag, also when a rule is set but not due.
    status.reason = "no policy";
    const std::uint32_t every = rules.milestone_commits_every;
    const std::uint32_t count = status.head_commit_count;
    // An interval of 0 means the rule is off, and testing it first also keeps the remainder below
    // from dividing by zero.
    if (every != 0 && count >= every) {
        // Rounds down to the last full interval: with 100 and 257 commits, 257 - 57 gives
        // "milestone-200". If HEAD goes from 190 to 310 between two checks, only 300 is suggested.
        // Once that tag exists, the Friday rule below gets its turn.
        const std::uint32_t multiple = count - count % every;
        const std::string name = fmt::format("milestone-{}", multiple);
        if (tag_missing(repo, name)) {
            status.tag_suggested = true;
            status.suggested_tag = name;
            status.reason = fmt::format("reached {} commits", multiple);
            return status;
        }
    }
    const std::uint32_t nth = rules.milestone_friday_every_nth;
    // With an nth of 2, the Friday of week 14 is due (14 % 2 is 0) and the one of week 15 is not.
    // 0 switches the rule off.
    if (nth != 0 && today.weekday == 5 && static_cast<std::uint32_t>(today.iso_week) % nth == 0) {
        const std::string name = fmt::format("friday-{}-w{}", today.year, today.iso_week);
        if (tag_missing(repo, name)) {
            status.tag_suggested = true;
            status.suggested_tag = name;
            status.reason = fmt::format("nth Friday (week {})", today.iso_week);
        }
    }
    return status;
}

MilestoneStatus milestone_status(const std::string& repo) { return milestone_status(repo, local_today()); }

MilestoneStatus milestone_tag_set(const std::string& repo, std::uint32_t commits_every, std::uint32_t friday_every_nth) {
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        rules.milestone_commits_every = commits_every;
        rules.milestone_friday_every_nth = friday_every_nth;
    });
    // The answer is worked out afresh from the stored rules, so a tag that is due under the new
    // numbers is suggested at once.
    return milestone_status(repo);
}

MilestoneTagResult apply_milestone_tag(const std::string& repo, const std::string& tag,
                                       const std::optional<std::string>& message) {
    const std::string name = trimmed(tag);
    if (name.empty()) throw AppError::invalid("tag required");
    // Git would read such a name as an option.
    if (name.front() == '-') throw AppError::invalid("a tag name must not begin with \"-\"");
    const std::string text = message ? *message : fmt::format("Milestone {}", name);
    // "-a" with "-m" makes an annotated tag without opening an editor.
    const git::GitOutput out = git::run_git(repo, {"tag", "-a", name, "-m", text});
    MilestoneTagResult result{false, name, out.stdout, out.stderr};
    // A failure reported by git, such as a tag that already exists, comes back as a result with
    // git's own output, and the last tag time stays as it was.
    if (out.exit_code != 0) return result;
    const std::int64_t now = epoch_now();
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) { rules.milestone_last_tag_epoch = now; });
    result.tagged = true;
    return result;
}

// ---- branch pruning ----------------------------------------------------------------------------

std::vector<PruneCandidate> branch_prune_candidates(const std::string& repo) {
    // Pruning drops the remote-tracking refs of branches deleted on the remote, and that is what
    // makes git report an upstream as gone. If the fetch cannot run, the listing works from the
    // refs already there.
    try {
        (void)git::run_git(repo, {"fetch", "--prune"});
    } catch (const AppError&) {
    }
    const git::GitOutput listing = git::run_git(
        repo, {"for-each-ref", "--format=%(refname:short)|%(upstream:short)|%(upstream:track)", "refs/heads/"});
    std::vector<PruneCandidate> out;
    for (std::string_view line : split_lines(listing.stdout)) {
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        // Splits by hand so that empty fields are kept. "fix|origin/fix|[gone]" becomes a
        // candidate; "main||" has three fields but no upstream and is passed over.
        while (true) {
            const std::size_t bar = line.find('|', start);
            fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        if (fields.size() < 3) continue;
        if (fields[1].empty() || fields[2].find("gone") == std::string_view::npos) continue;
        out.push_back({std::string(fields[0]), std::string(fields[1]), true});
    }
    return out;
}

PruneApplyResult branch_prune_apply(const std::string& repo, const std::vector<std::string>& branches) {
    PruneApplyResult result;
    for (const std::string& name : branches) {
        bool ok = false;
        if (!name.empty() && name.front() != '-') {
            try {
                // "-D" deletes a branch even when its commits are not merged, so the names should
                // be ones the user picked. Each name is tried alone and ends in exactly one of the
                // two lists.
                ok = git::run_git(repo, {"branch", "-D", name}).exit_code == 0;
            } catch (const AppError&) {
            }
        }
        (ok ? result.deleted : result.failed).push_back(name);
    }
    return result;
}

AutoPruneSetting branch_prune_get(const std::string& repo) { return {read_repo_smart_rules(repo).auto_prune_enabled}; }

AutoPruneSetting branch_prune_set(const std::string& repo, bool enabled) {
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) { rules.auto_prune_enabled = enabled; });
    return {enabled};
}

// The automatic counterpart of branch_prune_apply. It does not read the auto_prune_enabled switch
// itself, so that decision lies with the caller.
std::vector<std::string> prune_gone_branches(const std::string& repo) {
    std::vector<std::string> deleted;
    for (const PruneCandidate& c : branch_prune_candidates(repo)) {
        if (c.branch.empty() || c.branch.front() == '-') continue;
        try {
            // "-d" makes git refuse a branch that is not fully merged, so unmerged work stays.
            // Refused branches are left out of the answer without an error.
            if (git::run_git(repo, {"branch", "-d", c.branch}).exit_code == 0) deleted.push_back(c.branch);
        } catch (const AppError&) {
        }
    }
    return deleted;
}

// ---- pull on focus -----------------------------------------------------------------------------

FocusPullSetting focus_pull_get(const std::string& repo) {
    const RepoPolicyStore rules = read_repo_smart_rules(repo);
    return {rules.focus_pull_enabled, rules.focus_pull_last_run_epoch};
}

FocusPullSetting focus_pull_set(const std::string& repo, bool enabled) {
    const RepoPolicyStore saved =
        change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) { rules.focus_pull_enabled = enabled; });
    return {enabled, saved.focus_pull_last_run_epoch};
}

FocusPullResult focus_pull_repo(const std::string& repo) {
    const RepoPolicyStore rules = read_repo_smart_rules(repo);
    FocusPullResult result;
    if (!rules.focus_pull_enabled) {
        result.reason = "feature disabled";
        return result;
    }
    // Untracked files are left out, so they do not hold back a pull.
    const git::GitOutput status = git::run_git(repo, {"status", "--porcelain=v1", "--untracked-files=no"});
    for (std::string_view line : split_lines(status.stdout)) {
        if (line.size() < 2) continue;
        const std::string_view xy = line.substr(0, 2);
        // A U on either side, AA or DD marks an unmerged path in the short status format. This is
        // tested before the dirty check, since such a line would also count as dirty and hide the
        // clearer reason.
        if (xy[0] == 'U' || xy[1] == 'U' || xy == "AA" || xy == "DD") {
            result.reason = "unresolved conflicts";
            return result;
        }
    }
    // A failed status counts as dirty: without knowing the state of the work tree, no pull is
    // started.
    if (status.exit_code != 0 || !utf8::trim_white_space(status.stdout).empty()) {
        result.reason = "working tree dirty";
        return result;
    }
    // With "--ff-only" a branch that has diverged makes the pull fail instead of creating a merge
    // commit.
    const git::GitOutput pull = git::pull_like_git(repo, {"pull", "--ff-only"});
    const std::int64_t now = epoch_now();
    // Stored after a failed pull too, so the 60 second pause in focus_pull_run_body also applies
    // to failures.
    change_repo_smart_rules(repo, [&](RepoPolicyStore& fresh) { fresh.focus_pull_last_run_epoch = now; });
    result.ran = pull.exit_code == 0;
    result.reason = result.ran ? "ok" : "the pull did not finish";
    result.stdout = pull.stdout;
    result.stderr = pull.stderr;
    // True also when there was nothing to pull, so it does not show by itself that new commits
    // came in.
    result.fast_forward = pull.stdout.find("Fast-forward") != std::string::npos ||
                          pull.stdout.find("Already up to date") != std::string::npos;
    return result;
}

namespace {

BusyKeys& focus_pulls_running() {
    // One set for the whole process, so overlapping focus changes see each other's running pulls.
    static BusyKeys keys;
    return keys;
}

constexpr auto kFocusFetchGap = std::chrono::seconds(120);

// The fetch-on-focus repositories of the watch list, each at most once in 120 s by auto-commit's
// focus-fetch times; each fetch is reported through auto-commit's events.
void fetch_on_focus(autocommit::AutoCommitRuntime& runtime) {
    for (const std::string& path : autocommit::load_autocommit_state().focus_fetch) {
        {
            // The lock covers only the look-up and the new time, not the fetch, so a slow remote
            // does not block others. Because the time is stored before fetching, a second focus
            // change during the fetch finds it and skips the repository.
            std::lock_guard lock(runtime.focus_lock);
            const timing::Instant now = runtime.clock->now();
            auto it = runtime.focus_fetch_times.find(path);
            // A stored time later than now also skips, so the difference is only taken when it is
            // not negative.
            if (it != runtime.focus_fetch_times.end() && (it->second > now || now - it->second < kFocusFetchGap))
                continue;
            runtime.focus_fetch_times[path] = now;
        }
        std::error_code ec;
        // A watched folder that is gone is passed over without an event.
        if (!fs::is_directory(path, ec)) continue;
        bool ok = false;
        try {
            ok = git::run_git(path, {"fetch", "--prune"}).exit_code == 0;
        } catch (const AppError&) {
        }
        (void)autocommit::emit_autocommit_event(
            runtime, "auto_fetch::result",
            call::Json{{"path", path}, {"name", autocommit::path_display_name(path)}, {"source", "focus"}, {"ok", ok}});
    }
}

}  // namespace

void focus_pull_run_body(const std::shared_ptr<call::AppHandle>& app, bool focused) {
    focus_pull_run_body(autocommit::autocommit_runtime(), app, focused);
}

void focus_pull_run_body(const std::shared_ptr<autocommit::AutoCommitRuntime>& runtime,
                         const std::shared_ptr<call::AppHandle>& app, bool focused) {
    // Nothing thrown inside leaves this function. The inner handlers are narrower: an AppError
    // from one repository's pull lets the loop go on to the next repository.
    try {
        if (focused) fetch_on_focus(*runtime);
        // Taken once, after the fetches, so every repository is measured against the same moment.
        const std::int64_t now = epoch_now();
        for (const RepoPolicyStore& rules : load_all_smart_rules()) {
            const std::string& repo = rules.repo;
            if (focused) {
                // A pull 59 seconds ago still holds this one back; at 60 seconds it may run again.
                if (!rules.focus_pull_enabled || now - rules.focus_pull_last_run_epoch < 60) continue;
                // One pull of a repository at a time: a focus change while it still pulls leaves it.
                BusyGuard busy(focus_pulls_running(), repo);
                if (!busy.held()) continue;
                try {
                    const FocusPullResult r = focus_pull_repo(repo);
                    // Only a pull that brought something or one that failed is reported. An up to
                    // date branch, a dirty work tree and open conflicts stay quiet, since this
                    // runs on every return to the window.
                    if (r.ran && r.stdout.find("Already up to date") == std::string::npos)
                        autocommit::emit_rule_ran(app.get(), repo, "pull", true, "Pulled new work when the app came back into focus.");
                    else if (!r.ran && r.reason == "the pull did not finish")
                        autocommit::emit_rule_ran(app.get(), repo, "pull", false,
                                      "The pull on focus did not finish. Pull by hand to see why.");
                } catch (const AppError&) {
                }
                // Gaining focus ends here; the triggers below are for losing it.
                continue;
            }
            for (const TriggerRule& rule : rules.triggers) {
                // Each trigger has its own 60 second pause, so two rules of one repository do not
                // hold each other back.
                if (!rule.enabled || rule.kind != "focus_loss" || now - rule.last_fired_epoch < 60) continue;
                fire_and_report(app, repo, rule, {});
            }
        }
    } catch (...) {
    }
}

// ---- stale archive -----------------------------------------------------------------------------

std::int64_t last_commit_epoch(const std::string& repo) {
    std::string text;
    try {
        // Without the signature check a user's log.showSignature would print before the time.
        text = trimmed(git::run_git(repo, {"log", "--no-show-signature", "-1", "--format=%ct"}).stdout);
    } catch (const AppError&) {
        return 0;
    }
    std::string_view t = text;
    // from_chars does not accept a leading plus, so one is removed first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || (t.front() == '-' && t.size() == 1)) return 0;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text has to be a number: "1700000000x" gives 0, the same answer as a repository
    // without commits.
    if (ec != std::errc() || end != t.data() + t.size()) return 0;
    return value;
}

namespace {
// Whole days, cut towards zero: 90000 seconds are 1 day. A commit dated two days ahead gives -2.
std::int64_t days_between(std::int64_t now, std::int64_t then) { return (now - then) / 86400; }
}  // namespace

StaleArchiveStatus stale_archive_status(const std::string& repo) {
    const RepoPolicyStore rules = read_repo_smart_rules(repo);
    StaleArchiveStatus status;
    status.stale_days = rules.archive_stale_days;
    status.archived = rules.archive_archived;
    status.last_commit_epoch = last_commit_epoch(repo);
    // With an unknown commit time the day count keeps its default; subtracting 0 would give the
    // days since 1970.
    if (status.last_commit_epoch != 0) status.days_since_last_commit = days_between(epoch_now(), status.last_commit_epoch);
    return status;
}

StaleArchiveStatus stale_archive_set(const std::string& repo, std::uint32_t stale_days, bool archived) {
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        // At least 1, since with 0 a commit made today would already count as stale.
        rules.archive_stale_days = stale_days == 0 ? 1 : stale_days;
        rules.archive_archived = archived;
    });
    return stale_archive_status(repo);
}

std::vector<StaleRepo> stale_archive_scan(const std::vector<std::string>& repos) {
    std::vector<StaleRepo> rows;
    for (const std::string& repo : repos) {
        const RepoPolicyStore rules = read_repo_smart_rules(repo);
        // Archived repositories are left out before git is run for them.
        if (rules.archive_archived) continue;
        const std::int64_t last = last_commit_epoch(repo);
        // No commits or an unreadable time gives no age to judge, so the repository is not listed.
        if (last == 0) continue;
        const std::int64_t days = days_between(epoch_now(), last);
        // The minimum is applied again to the stored value, so a stored 0 also acts as 1. With a
        // threshold of 30, a last commit 30 full days old is listed and one of 29 is not.
        const std::uint32_t threshold = rules.archive_stale_days == 0 ? 1 : rules.archive_stale_days;
        // A last commit dated in the future is not stale, however far ahead it lies.
        if (days >= static_cast<std::int64_t>(threshold)) rows.push_back({repo, days, threshold});
    }
    return rows;
}

}  // namespace qm::automation::smart
