/*
 * Drives the background automation: one loop wakes about every 15 seconds and runs the schedules,
 * then the file watchers, then the smart rules. Schedules and watchers work on a snapshot of the
 * automation store taken at the start of the tick and hand their workflows to detached tasks. The
 * smart rules limit themselves to one pass a minute, first the cron pushes and then each
 * repository's rules. Their last pass, failures and prune times sit in one process-wide state
 * behind a mutex, while the loop itself owns the watcher and schedule times. None of this is
 * written to disk here, so a restart begins with fresh waits and baselines.
 */
#include "features/automation/smart/tick.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/autocommit/events.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/automation/scheduler/cron.hpp"
#include "features/automation/store.hpp"
#include "features/automation/smart/pushes.hpp"
#include "features/automation/smart/repo_rules.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/support.hpp"

namespace qm::automation::smart {
namespace fs = std::filesystem;
namespace {

// Guards state(). It is not recursive, so code that holds it must not call failed_recently,
// record_rule_outcome or tick_state_update.
std::mutex& state_mutex() {
    static std::mutex m;
    return m;
}
SmartTickState& state() {
    static SmartTickState s;
    return s;
}

// These three are in seconds, like the times in SmartTickState: a minute between passes, half an
// hour after a failure, six hours between prunes. The schedule and watcher code counts in
// milliseconds.
constexpr std::int64_t kPassGap = 60;
constexpr std::int64_t kFailureWait = 1800;
constexpr std::int64_t kPruneGap = 21600;

// Store marks whose save fails are dropped: the next successful save writes them.
template <class Mark>
void ignore_save_failure(Mark&& mark) {
    // Drops AppError alone; another exception leaves the pass and ends at the catch in the tick
    // loop.
    try {
        mark();
    } catch (const AppError&) {
    }
}

}  // namespace

// `change` runs with the lock held, so a check and the update that depends on it form one step. It
// should be short and must not call back into the functions that take the lock.
void tick_state_update(const std::function<void(SmartTickState&)>& change) {
    std::lock_guard lock(state_mutex());
    change(state());
}

void reset_tick_state_for_tests() {
    std::lock_guard lock(state_mutex());
    state() = SmartTickState{};
}

bool failed_recently(const std::string& key, std::int64_t now) {
    std::lock_guard lock(state_mutex());
    auto it = state().failures.find(key);
    // A failure at time t holds the key back up to t + 1799; at t + 1800 the rule may run again. A
    // key without a recorded failure is never held back.
    return it != state().failures.end() && now - it->second < kFailureWait;
}

void record_rule_outcome(const std::string& key, bool ok, std::int64_t now) {
    std::lock_guard lock(state_mutex());
    // Success forgets the failure, so the next due run is not delayed; another failure starts the
    // half hour anew.
    if (ok) state().failures.erase(key);
    else state().failures[key] = now;
}

void repo_rules_pass(const std::shared_ptr<call::AppHandle>& app, const RepoPolicyStore& rules, std::int64_t now,
                     std::int64_t since, bool detach_triggers) {
    // The order is count push, milestone tag, prune, triggers. Each of the first three catches its
    // own AppError, so that one failing does not keep the later ones from their turn.
    const std::string& repo = rules.repo;
    call::AppHandle* handle = app.get();
    if (rules.count_push_enabled) {
        const std::string key = "count-push::" + repo;
        if (!failed_recently(key, now)) {
            try {
                const CountPushRunResult r = count_push_run(repo);
                // Below the threshold nothing is recorded or announced, as the push is simply not
                // due. 0 counts as 1 here: otherwise a repository without new commits (0 >= 0)
                // would be reported as a failed push.
                const std::uint32_t threshold = rules.count_push_threshold == 0 ? 1 : rules.count_push_threshold;
                if (r.pushed) {
                    record_rule_outcome(key, true, now);
                    autocommit::emit_rule_ran(handle, repo, "push", true, fmt::format("Pushed after {} new commits.", r.since_anchor));
                } else if (r.since_anchor >= threshold) {
                    record_rule_outcome(key, false, now);
                    autocommit::emit_rule_ran(handle, repo, "push", false,
                                  fmt::format("The push after {} commits did not finish. {}", r.since_anchor, r.reason));
                }
            } catch (const AppError& e) {
                record_rule_outcome(key, false, now);
                autocommit::emit_rule_ran(handle, repo, "push", false, fmt::format("The push after N commits did not run. {}", e.text()));
            }
        }
    }
    if (rules.milestone_commits_every != 0 || rules.milestone_friday_every_nth != 0) {
        const std::string key = "milestone::" + repo;
        if (!failed_recently(key, now)) {
            // A status that cannot be read leaves this empty and records no failure, so the next
            // pass asks again. A tag that fails is recorded and waits half an hour.
            std::optional<MilestoneStatus> status;
            try {
                status = milestone_status(repo);
            } catch (const AppError&) {
            }
            if (status && status->tag_suggested && status->suggested_tag) {
                bool ok = false;
                try {
                    ok = apply_milestone_tag(repo, *status->suggested_tag, std::nullopt).tagged;
                } catch (const AppError&) {
                }
                record_rule_outcome(key, ok, now);
                autocommit::emit_rule_ran(handle, repo, "tag", ok,
                              ok ? fmt::format("Made the milestone tag {}.", *status->suggested_tag)
                                 : fmt::format("The milestone tag {} could not be made.", *status->suggested_tag));
            }
        }
    }
    if (rules.auto_prune_enabled) {
        bool due = false;
        // Takes the turn and notes the time in one step, before any branch is removed. A prune
        // that fails therefore also waits six hours, and two passes at once cannot both find it
        // due. A repository not yet in the map is due straight away.
        tick_state_update([&](SmartTickState& s) {
            auto it = s.prune_times.find(repo);
            due = it == s.prune_times.end() || now - it->second >= kPruneGap;
            if (due) s.prune_times[repo] = now;
        });
        if (due) {
            try {
                const auto deleted = prune_gone_branches(repo);
                if (!deleted.empty()) {
                    std::string names;
                    for (const auto& n : deleted) names += (names.empty() ? "" : ", ") + n;
                    autocommit::emit_rule_ran(handle, repo, "branch", true,
                                  fmt::format("Removed {} merged branches whose online copy is gone: {}.",
                                              deleted.size(), names));
                }
            } catch (const AppError&) {
            }
        }
    }
    run_trigger_checks(app, repo, rules.triggers, now, since, detach_triggers);
}

void smart_rules_pass(const std::shared_ptr<call::AppHandle>& app, std::int64_t now, bool detach_triggers) {
    try {
        // The start of the window in which a cron push counts as due. Without an earlier pass it
        // reaches back one minute.
        std::int64_t since = now - kPassGap;
        {
            std::lock_guard lock(state_mutex());
            // The tick calls more often than once a minute, so most calls end here. Check and
            // update share one lock, so two callers cannot both take the same pass.
            if (state().last_pass && now - *state().last_pass < kPassGap) return;
            // Starting where the last pass stood leaves no gap between windows: after passes at
            // 1000 and 1075, the second covers the 75 seconds between them, not just the last 60.
            if (state().last_pass) since = *state().last_pass;
            state().last_pass = now;
        }
        // Stays empty when the global rules cannot be loaded; the cron pushes are then skipped and
        // the repositories still get their rules.
        std::optional<GlobalPolicyStore> global;
        try {
            global = load_global_policy_store();
        } catch (const AppError&) {
        }
        if (global) {
            for (const CronPushJob& job : global->cron_jobs) {
                if (!job.enabled) continue;
                auto parsed = automation::parse_cron(job.cron);
                if (!parsed) continue;
                // The first firing time counted from `since`, in milliseconds. Since one time is
                // looked at, a job whose time came round several times during a long sleep pushes
                // once.
                const auto next = automation::cron_next_fire(*parsed, since * 1000);
                const std::string key = "cron-push::" + job.id;
                // A time that comes up during the wait after a failure is passed over, not saved
                // up, because the next pass starts its window from this one.
                if (!next || *next > now * 1000 || failed_recently(key, now)) continue;
                bool ok = false;
                std::string message;
                try {
                    const CronPushFireResult r = fire_cron_push_job(job.id);
                    // A push that answers without having fired counts as a failure just as a
                    // thrown one does, and starts the half-hour wait.
                    ok = r.fired;
                    message = r.fired ? "The scheduled push finished."
                                      : fmt::format("The scheduled push did not finish. {}", r.reason);
                } catch (const AppError& e) {
                    message = fmt::format("The scheduled push did not run. {}", e.text());
                }
                record_rule_outcome(key, ok, now);
                autocommit::emit_rule_ran(app.get(), job.repo, "push", ok, message);
            }
        }
        for (const RepoPolicyStore& rules : load_all_smart_rules()) repo_rules_pass(app, rules, now, since, detach_triggers);
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::smart").warn("smart rules pass failed: {}", e.what());
    }
}

// ---- schedules and watchers -----------------------------------------------------------------------

void schedule_pass(const std::shared_ptr<call::AppHandle>& app, const automation::AutomationStore& snapshot,
                   std::map<std::string, std::int64_t>& schedule_starts,
                   const std::shared_ptr<automation::InflightSchedules>& inflight, std::int64_t now_ms,
                   const TaskStarter& start) {
    // Marks saved in this loop do not change `snapshot`; they show up when the next tick reads the
    // store. Until then schedule_starts and inflight are what prevent a second start, so the
    // caller must pass the same two objects each time.
    for (const automation::Schedule& schedule : snapshot.schedules) {
        if (!schedule.enabled) continue;
        auto parsed = automation::parse_cron(schedule.cron);
        if (!parsed) {
            ignore_save_failure([&] {
                automation::mark_schedule_fired(schedule.id, false, fmt::format("cron parse: {}", parsed.error()),
                                                std::nullopt);
            });
            continue;
        }
        // Counts a run as missed when its time is over 90 seconds past, it is not running now and
        // nothing has fired since. For a run due at 09:00:00 and last fired yesterday, that holds
        // from just after 09:01:30, which leaves the due minute and a late tick their chance. The
        // miss is recorded together with the next time from now.
        if (schedule.next_fire_ts && *schedule.next_fire_ts < now_ms - 90'000 && !inflight->contains(schedule.id) &&
            (!schedule.last_fired_ts || *schedule.last_fired_ts < *schedule.next_fire_ts)) {
            const std::string when = automation::format_local_time(*schedule.next_fire_ts, "%Y-%m-%d %H:%M");
            ignore_save_failure([&] {
                automation::record_missed_schedule(
                    schedule.id,
                    fmt::format("The run at {} did not happen: the app was closed, the computer was asleep or the "
                                "schedule was off.",
                                when),
                    automation::cron_next_fire(*parsed, now_ms));
            });
        }
        // A missed run is not made up: after the record above, the schedule still starts only if
        // it is due at this moment.
        if (!automation::cron_due_at(*parsed, now_ms)) continue;
        // Several ticks fall into one due minute. A start at 09:00:05 blocks those at 09:00:20,
        // 09:00:35 and 09:00:50, 45 seconds on, while an every-minute schedule may start again at
        // 09:01:05, 60 seconds on.
        if (auto it = schedule_starts.find(schedule.id); it != schedule_starts.end() && now_ms - it->second < 50'000)
            continue;
        // Claims the schedule, so a run that is still going is not joined by a second. From here
        // the claim must be given back on each way out: the branch for a missing workflow removes
        // it, and otherwise `inflight` travels with the task.
        if (!inflight->try_add(schedule.id)) continue;
        // Noted before the workflow is looked up, so a missing one is not marked again on each
        // tick of the same minute.
        schedule_starts[schedule.id] = now_ms;
        const auto workflow = automation::find_workflow_def(schedule.workflow_id);
        if (!workflow) {
            inflight->remove(schedule.id);
            ignore_save_failure([&] {
                automation::mark_schedule_fired(schedule.id, false, "The workflow for this schedule no longer exists.",
                                                std::nullopt);
            });
            continue;
        }
        const auto next = automation::cron_next_fire(*parsed, now_ms);
        // Captures copies, because the task may outlive this loop and the snapshot that `schedule`
        // refers to.
        start([app, id = workflow->id, yaml = workflow->yaml, sid = schedule.id, next, inflight] {
            automation::fire_scheduled_workflow(app, id, yaml, sid, next, inflight);
        });
    }
}

// Matches the whole name against a glob in which "*" stands for any run of characters and "?" for
// one; everything else is literal, brackets included. "*.TXT" matches "notes.txt", but "notes"
// does not.
bool watcher_glob_match(std::string_view glob, std::string_view name) {
    // Characters, not bytes: a '?' stands for one whole character.
    auto chars = [](std::string_view s) {
        std::vector<std::string_view> out;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t n = utf8::sequence_length(reinterpret_cast<const unsigned char*>(s.data() + i), s.size() - i);
            // A byte that begins no valid sequence counts as one character; with a length of 0 the
            // loop would never move on.
            if (n == 0) n = 1;
            out.push_back(s.substr(i, n));
            i += n;
        }
        return out;
    };
    const auto g = chars(glob);
    const auto n = chars(name);
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() == 1 && b.size() == 1) {
            // Case is ignored for ASCII letters alone; longer characters must have equal bytes.
            return utf8::ascii_lower(a[0]) == utf8::ascii_lower(b[0]);
        }
        return a == b;
    };
    // One pass with a return to the latest '*' on a mismatch: time bounded by the product of the
    // two lengths, however many '*' the user's glob holds.
    std::size_t gi = 0;
    std::size_t ni = 0;
    std::optional<std::size_t> star;
    std::size_t star_ni = 0;
    while (ni < n.size()) {
        if (gi < g.size() && g[gi] == "*") {
            // Lets the "*" stand for nothing at first and remembers where to come back to.
            star = gi++;
            star_ni = ni;
        } else if (gi < g.size() && (g[gi] == "?" || same(g[gi], n[ni]))) {
            ++gi;
            ++ni;
        } else if (star) {
            // The latest "*" takes one more character and matching resumes behind it. For "*ab" on
            // "aab", "a" matches and "b" then meets the second "a"; the star takes the first "a",
            // and "ab" matches the rest.
            gi = *star + 1;
            ni = ++star_ni;
        } else {
            return false;
        }
    }
    while (gi < g.size() && g[gi] == "*") ++gi;
    // Once the name is used up, what remains of the glob must have been stars, which can stand for
    // nothing.
    return gi == g.size();
}

std::expected<std::int64_t, std::string> watcher_fingerprint(const automation::WatcherRule& watcher) {
    // Takes a link's own time, not its target's; an entry whose time cannot be read counts as 0
    // and so cannot raise the maximum.
    auto ms_of = [](const fs::path& p) -> std::int64_t { return mtime_ms(p.string(), false).value_or(0); };
    std::error_code ec;
    const fs::file_status st = fs::status(watcher.path, ec);
    if (ec || !fs::exists(st)) return std::unexpected(fmt::format("watcher path does not exist: {}", watcher.path));
    // A watched file is read through links, unlike the entries of a watched folder.
    if (fs::is_regular_file(st)) return mtime_ms(watcher.path, true).value_or(0);
    static const std::set<std::string> skipped = {".git", "dist", "build", "target", "vendor", "node_modules"};
    const fs::path root(watcher.path);
    // A watched folder that itself bears one of these names is judged by its own time, without a
    // look inside.
    if (skipped.contains(root.filename().string())) return ms_of(root);
    std::int64_t newest = ms_of(root);
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return newest;
    // Levels of entries to look at: the folder's direct entries alone, or up to 16 levels, which
    // bounds the walk in a very deep tree.
    const int max_depth = watcher.recursive ? 16 : 1;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            ec.clear();
            continue;
        }
        const std::string file_name = utf8::lossy(it->path().filename().native());
        // Kept apart from `ec`, so that a failed question about one entry is not taken for a
        // failed step of the walk.
        std::error_code entry_ec;
        // A link to a folder is not a folder here; it falls through to the file checks and counts
        // with its own time.
        const bool is_dir = it->is_directory(entry_ec) && !it->is_symlink(entry_ec);
        if (skipped.contains(file_name)) {
            if (is_dir) it.disable_recursion_pending();
            continue;
        }
        // depth() is 0 for direct entries, so with a limit of 1 no subfolder is entered, and with
        // 16 the entries at depth 15 are the last. This has to come before the increment, which is
        // what would descend.
        if (it.depth() + 1 >= max_depth) it.disable_recursion_pending();
        // Subfolders add no time of their own; below the root, the files and links count.
        if (is_dir) continue;
        if (watcher.glob && !watcher_glob_match(*watcher.glob, file_name)) continue;
        newest = std::max(newest, ms_of(it->path()));
    }
    return newest;
}

void watcher_pass(const std::shared_ptr<call::AppHandle>& app, const automation::AutomationStore& snapshot,
                  std::map<std::string, std::int64_t>& watcher_times, const TaskStarter& start) {
    for (const automation::WatcherRule& watcher : snapshot.watchers) {
        if (!watcher.enabled) continue;
        const auto fingerprint = watcher_fingerprint(watcher);
        if (!fingerprint) {
            ignore_save_failure([&] { automation::mark_watcher_fired(watcher.id, false, fingerprint.error()); });
            continue;
        }
        auto it = watcher_times.find(watcher.id);
        // The first look merely sets the baseline, so starting the program does not fire each
        // watcher. A stored 0, from a time that could not be read, is treated as no baseline.
        if (it == watcher_times.end() || it->second == 0) {
            watcher_times[watcher.id] = *fingerprint;
            continue;
        }
        // Any difference counts, an older time too, as when the newest file is removed.
        if (it->second == *fingerprint) continue;
        // Stored before the workflow is looked up, so one change leads to one run, or to one
        // failure mark if the workflow is gone.
        it->second = *fingerprint;
        const auto workflow = automation::find_workflow_def(watcher.workflow_id);
        if (!workflow) {
            ignore_save_failure([&] {
                automation::mark_watcher_fired(watcher.id, false,
                                               fmt::format("workflow {} not found", watcher.workflow_id));
            });
            continue;
        }
        // A change that comes while the watcher's run still goes makes one more run after it.
        start([app, id = workflow->id, yaml = workflow->yaml, wid = watcher.id, path = watcher.path] {
            automation::fire_watcher_workflow(app, id, yaml, wid, path);
        });
    }
}

void smart_workflows_tick(const std::shared_ptr<call::AppHandle>& app,
                          const std::function<bool(std::chrono::milliseconds)>& sleep,
                          const std::function<std::int64_t()>& now_ms) {
    // These live as long as the loop because the passes compare each tick with the ones before it.
    std::map<std::string, std::int64_t> watcher_times;
    std::map<std::string, std::int64_t> schedule_starts;
    auto inflight = std::make_shared<automation::InflightSchedules>();
    // Workflows run as tasks of their own, so a long one does not hold up later ticks.
    const TaskStarter detached = [](std::function<void()> task) { rt::spawn(std::move(task)); };
    // Waits before the first pass as well. The loop ends when `sleep` answers false, and with
    // `now_ms` also passed in, a caller can drive it without real time.
    while (sleep(std::chrono::seconds(15))) {
        // Inside the loop, so an error costs the rest of this tick and the next one starts from a
        // new snapshot.
        try {
            const automation::AutomationStore snapshot = automation::automation_store_snapshot();
            // Read once, so the schedules and the smart rules judge the same moment.
            const std::int64_t now = now_ms();
            schedule_pass(app, snapshot, schedule_starts, inflight, now, detached);
            watcher_pass(app, snapshot, watcher_times, detached);
            const std::int64_t secs = now / 1000;
            smart_rules_pass(app, secs < 0 ? 0 : secs);
        } catch (const std::exception& e) {
            log::logger("quillmoor_lib::automation").warn("automation: state load failed: {}", e.what());
        }
    }
}

void start_smart_workflows_tick(const std::shared_ptr<call::AppHandle>& app) {
    // Later calls do nothing, even with another `app`; the loop keeps the handle of the first call
    // alive.
    static std::once_flag started;
    std::call_once(started, [&] {
        rt::spawn([app] {
            smart_workflows_tick(
                app,
                [](std::chrono::milliseconds d) {
                    // Answering true each time keeps this loop going for as long as the process
                    // runs.
                    rt::sleep_for(d);
                    return true;
                },
                automation::automation_now_ms);
        });
    });
}

}  // namespace qm::automation::smart
