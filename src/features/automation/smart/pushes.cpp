/*
 * Pushes the checked-out branch when a stored rule calls for it and records the outcome that the
 * rule needs next time. Cron jobs live in the global policy store, where firing one writes back
 * its time and result. The count rule lives in the repository's own rules: it compares the commits
 * since an anchor with a threshold, and a finished push moves the anchor to HEAD so that counting
 * starts again. Stores are changed through callbacks, and pushes run outside them.
 */
#include "features/automation/smart/pushes.hpp"

#include <fmt/format.h>

#include "core/config/text.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/automation/scheduler/cron.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/support.hpp"
#include "git/runner.hpp"

namespace qm::automation::smart {

std::vector<CronPushJob> cron_push_list() { return load_global_policy_store().cron_jobs; }

CronPushJob cron_push_upsert(CronPushJob job) {
    // Parsed before the store is opened, so a bad schedule changes nothing.
    if (auto parsed = automation::parse_cron(job.cron); !parsed) throw AppError::invalid(parsed.error());
    change_global_policy_store([&](GlobalPolicyStore& store) {
        // The id is made inside the callback, so the test for a taken id sees the same job list
        // the new job is added to.
        if (utf8::trim_white_space(job.id).empty()) {
            job.id = fresh_rule_id("cron", epoch_now(), [&](const std::string& id) {
                for (const auto& j : store.cron_jobs)
                    if (j.id == id) return true;
                return false;
            });
        }
        for (auto& stored : store.cron_jobs) {
            if (stored.id == job.id) {
                // The whole record is replaced, so the last fire time and outcome also become the
                // ones the caller passed.
                stored = job;
                return;
            }
        }
        store.cron_jobs.push_back(job);
    });
    return job;
}

bool cron_push_delete(const std::string& id) {
    bool removed = false;
    change_global_policy_store([&](GlobalPolicyStore& store) {
        const auto before = store.cron_jobs.size();
        std::erase_if(store.cron_jobs, [&](const CronPushJob& j) { return j.id == id; });
        removed = store.cron_jobs.size() < before;
    });
    return removed;
}

CronPushValidation cron_push_validate(const std::string& cron, std::int64_t now_ms) {
    // The first five pieces at white space, joined with single spaces.
    std::string joined;
    const auto pieces = credentials::text::words(cron);
    // Pieces after the fifth are ignored: "0 9 * * 1 note" is checked as "0 9 * * 1". Saving
    // through cron_push_upsert parses the full text instead.
    for (std::size_t i = 0; i < pieces.size() && i < 5; ++i) {
        if (i) joined += ' ';
        joined += pieces[i];
    }
    CronPushValidation out;
    if (joined.empty()) {
        out.error = "cron empty";
        return out;
    }
    auto parsed = automation::parse_cron(joined);
    if (!parsed) {
        out.error = parsed.error();
        return out;
    }
    out.valid = true;
    std::int64_t from = now_ms;
    // Each instant found is the start of the next search. A schedule that runs out of firings
    // stops early with a shorter list and still counts as valid.
    for (int i = 0; i < 5; ++i) {
        auto next = automation::cron_next_fire(*parsed, from);
        if (!next) break;
        out.next_fires_ms.push_back(*next);
        from = *next;
    }
    return out;
}

CronPushFireResult fire_cron_push_job(const std::string& id) {
    // The job pointer below points into this copy, so the copy has to live until the push is done.
    const GlobalPolicyStore store = load_global_policy_store();
    const CronPushJob* job = nullptr;
    for (const auto& j : store.cron_jobs) {
        if (j.id == id) {
            job = &j;
            break;
        }
    }
    if (!job) throw AppError::invalid(fmt::format("cron job not found: {}", id));
    CronPushFireResult result;
    result.id = job->id;
    // Returns before the store is touched, so a disabled job keeps its earlier fire time and
    // outcome.
    if (!job->enabled) {
        result.reason = "job disabled";
        return result;
    }
    // Errors thrown by the push become the result's reason, so that the attempt is still recorded
    // below. Store errors are outside this block and reach the caller.
    try {
        const git::GitOutput out = push_checked_out_branch(job->repo);
        result.stdout = out.stdout;
        result.stderr = out.stderr;
        if (out.exit_code == 0) {
            result.fired = true;
            result.reason = "ok";
        } else {
            result.reason = fmt::format("the push did not finish: {}", last_error_line(out.stderr));
        }
    } catch (const AppError& e) {
        result.reason = e.text();
    }
    const std::int64_t now = epoch_now();
    // The job is looked up again by id in the store handed to the callback, not in the copy loaded
    // before the push. If no job has that id any more, nothing is recorded.
    change_global_policy_store([&](GlobalPolicyStore& fresh) {
        for (auto& j : fresh.cron_jobs) {
            if (j.id == id) {
                j.last_fire_epoch = now;
                j.last_outcome = result.fired ? "ok" : "fail";
                break;
            }
        }
    });
    return result;
}

std::uint32_t commits_since_anchor(const std::string& repo, const std::optional<std::string>& anchor) {
    if (!anchor) return 0;
    // An anchor that reads as an option would change what git does: it counts nothing.
    if (anchor->empty() || anchor->front() == '-') return 0;
    try {
        // "anchor..HEAD" counts commits reachable from HEAD but not from the anchor: three new
        // commits give 3, and a HEAD moved back behind the anchor gives 0.
        return read_count(git::run_git(repo, {"rev-list", "--count", *anchor + "..HEAD"}).stdout);
    } catch (const AppError&) {
        return 0;
    }
}

namespace {

// HEAD's commit, only when `git rev-parse` resolved it.
std::optional<std::string> resolved_head(const std::string& repo) {
    // In a repository without commits HEAD names nothing, and git fails here without a message,
    // which gives an empty answer.
    const git::GitOutput out = git::run_git(repo, {"rev-parse", "--verify", "--quiet", "HEAD"});
    std::string id = trimmed(out.stdout);
    if (out.exit_code != 0 || id.empty()) return std::nullopt;
    return id;
}

CountPushStatus status_of(const std::string& repo, const RepoPolicyStore& rules) {
    return {rules.count_push_enabled, rules.count_push_threshold, rules.count_push_anchor_commit,
            commits_since_anchor(repo, rules.count_push_anchor_commit)};
}

}  // namespace

CountPushStatus count_push_get(const std::string& repo) { return status_of(repo, read_repo_smart_rules(repo)); }

CountPushStatus count_push_set(const std::string& repo, bool enabled, std::uint32_t threshold) {
    std::optional<std::string> head;
    if (enabled) {
        // A HEAD that cannot be read does not stop the switch from being stored. The rule is then
        // on without an anchor and counts 0 commits.
        try {
            head = resolved_head(repo);
        } catch (const AppError&) {
        }
    }
    const RepoPolicyStore saved = change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        rules.count_push_enabled = enabled;
        // A threshold of 0 would be met with no new commits at all, so it is raised to 1.
        rules.count_push_threshold = threshold == 0 ? 1 : threshold;
        // An anchor from an earlier time is kept when the rule is switched on again, so commits
        // made in between still count.
        if (enabled && !rules.count_push_anchor_commit && head) rules.count_push_anchor_commit = head;
    });
    return status_of(repo, saved);
}

CountPushRunResult count_push_run(const std::string& repo) {
    const RepoPolicyStore rules = read_repo_smart_rules(repo);
    CountPushRunResult result;
    if (!rules.count_push_enabled) {
        result.reason = "feature disabled";
        return result;
    }
    result.since_anchor = commits_since_anchor(repo, rules.count_push_anchor_commit);
    result.new_anchor = rules.count_push_anchor_commit;
    // With a threshold of 5, four commits stop here and the fifth lets the push go ahead.
    if (result.since_anchor < rules.count_push_threshold) {
        result.reason = fmt::format("only {} commit(s) since last push", result.since_anchor);
        return result;
    }
    const git::GitOutput out = push_checked_out_branch(repo);
    // The anchor stays after a failed push, so the same commits count again on the next run.
    if (out.exit_code != 0) {
        result.reason = fmt::format("the push did not finish: {}", last_error_line(out.stderr));
        return result;
    }
    // Read after the push, because this commit becomes the new start of the count.
    const std::optional<std::string> head = resolved_head(repo);
    if (!head) {
        // Pushed, but HEAD could not be read back: the anchor stays where it was rather than
        // become a text that names no commit.
        result.reason = "the push finished, but HEAD could not be read to move the anchor";
        return result;
    }
    change_repo_smart_rules(repo, [&](RepoPolicyStore& fresh) { fresh.count_push_anchor_commit = head; });
    result.pushed = true;
    // On success the reason carries the push's own standard output, not a fixed word.
    result.reason = out.stdout;
    result.new_anchor = head;
    return result;
}

}  // namespace qm::automation::smart
