/*
 * Polls watched repositories with git status and starts an auto-commit pass once a changed status
 * has stayed the same for the debounce time. Starting a watcher spawns a loop task and files its
 * cancel signal in the runtime's watcher map under the repository path; stopping removes that
 * entry and wakes the signal, which ends the loop at its next check. The snapshot and the debounce
 * clock belong to the loop alone, while the map is shared and touched under watchers_lock.
 */
#include "features/autocommit/watchers.hpp"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "features/autocommit/events.hpp"
#include "features/autocommit/pass.hpp"
#include "features/autocommit/policy.hpp"
#include "features/autocommit/state.hpp"
#include "git/runner.hpp"

namespace qm::autocommit {
namespace {

auto& logger() { return log::logger("quillmoor_lib::autocommit"); }

// Splits at single spaces into at most `count` fields; the last keeps the rest (spaces included).
std::vector<std::string_view> split_fields(std::string_view record, std::size_t count) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < count) {
        std::size_t space = record.find(' ');
        if (space == std::string_view::npos) break;
        fields.push_back(record.substr(0, space));
        record.remove_prefix(space + 1);
    }
    fields.push_back(record);
    return fields;
}

// What one watcher keeps between its cycles.
struct WatcherState {
    // Starts empty, so a repository that already has changes counts as changed on the first
    // successful scan and gets a pass after the debounce.
    std::map<std::string, std::string> snapshot;
    // Time of the latest seen change not yet handed to a pass; empty when nothing waits.
    std::optional<timing::Instant> pending_since;
    bool failing = false;  // the last scan failed (said once, until a scan works again)
};

void autocommit_watch_loop(std::shared_ptr<AutoCommitRuntime> runtime, std::string repo,
                           std::chrono::milliseconds debounce, std::shared_ptr<timing::WakeSignal> cancel) {
    WatcherState state;
    for (;;) {
        if (!runtime->clock->wait_for(kWatchPollPeriod, cancel)) {
            logger().info("autocommit watcher canceled for {}", repo);
            return;
        }
        git::GitOutput out;
        try {
            out = git::run_git(repo, {"status", "--porcelain=v2", "-z", "--untracked-files=normal"});
        } catch (const AppError& e) {
            // A refusal stands until the file is removed: said when it starts, not every second.
            if (!state.failing) logger().warn("autocommit watcher scan failed for {}: {}", repo, e.text());
            state.failing = true;
            // Snapshot and pending time survive a failed scan, so a change seen before it keeps
            // its debounce running.
            continue;
        }
        state.failing = false;
        // The scan can take a while; a stop that arrived during it must not lead to another pass.
        if (cancel->woken()) {
            logger().info("autocommit watcher canceled for {}", repo);
            return;
        }
        std::map<std::string, std::string> fresh = parse_porcelain_status(out.stdout);
        // With equal sizes, finding every fresh path in the old map with the same code proves the
        // maps equal, so a path that vanished needs no separate search.
        bool changed = fresh.size() != state.snapshot.size();
        if (!changed) {
            for (const auto& [path, code] : fresh) {
                auto it = state.snapshot.find(path);
                if (it == state.snapshot.end() || it->second != code) {
                    changed = true;
                    break;
                }
            }
        }
        const timing::Instant now = runtime->clock->now();
        state.snapshot = std::move(fresh);
        if (changed) state.pending_since = now;
        // With a debounce of 2500 ms, a change seen at second 0 is followed by scans near seconds
        // 1, 2 and 3, and the pass starts at the third if none of them differed. The cycle that
        // sees a change cannot start the pass, since the elapsed time is then zero.
        if (state.pending_since && now - *state.pending_since >= debounce && !state.snapshot.empty()) {
            std::vector<std::string> paths;
            paths.reserve(state.snapshot.size());
            for (const auto& [path, code] : state.snapshot) paths.push_back(path);
            // Cleared so that an unchanged status does not start a pass every second; another one
            // needs a new change.
            state.pending_since.reset();
            rt::spawn([runtime, repo, paths = std::move(paths)]() mutable {
                autocommit_run_task(runtime, repo, std::move(paths));
            });
        }
    }
}

}  // namespace

std::map<std::string, std::string> parse_porcelain_status(std::string_view output) {
    std::map<std::string, std::string> snapshot;
    std::vector<std::string_view> records;
    while (!output.empty()) {
        std::size_t nul = output.find('\0');
        records.push_back(output.substr(0, nul));
        if (nul == std::string_view::npos) break;
        output.remove_prefix(nul + 1);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string_view record = records[i];
        if (record.starts_with("? ")) {
            snapshot[std::string(record.substr(2))] = "??";
            continue;
        }
        if (record.starts_with("! ")) {
            snapshot[std::string(record.substr(2))] = "!!";
            continue;
        }
        std::size_t count = 0;
        // Field counts with the path last, so a path with spaces stays whole: `1 .M N... 100644
        // 100644 100644 h1 h2 my file.txt` splits into nine fields and maps "my file.txt" to ".M".
        // Other records, such as `#` headers, are passed over.
        if (record.starts_with('1')) count = 9;
        else if (record.starts_with('2')) count = 10;
        else if (record.starts_with('u')) count = 11;
        else continue;
        // The record after a rename or copy is the path it came from.
        if (count == 10) ++i;
        // The old path was stepped over above even if this record proves malformed; otherwise an
        // old name such as `? x` would be read as an entry.
        auto fields = split_fields(record, count);
        if (fields.size() < count || fields.back().empty()) continue;
        snapshot[std::string(fields.back())] = std::string(fields[1]);
    }
    return snapshot;
}

void start_autocommit_watcher(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                              std::uint32_t debounce_ms) {
    stop_autocommit_watcher(*runtime, repo);
    const auto debounce = std::max(std::chrono::milliseconds(debounce_ms), kMinDebounce);
    auto cancel = std::make_shared<timing::WakeSignal>();
    rt::spawn([runtime, repo, debounce, cancel] { autocommit_watch_loop(runtime, repo, debounce, cancel); });
    {
        std::lock_guard lock(runtime->watchers_lock);
        auto [it, inserted] = runtime->watchers.try_emplace(repo, WatcherHandle{cancel});
        if (!inserted) {
            // Another start slipped in between: the newest watcher wins.
            it->second.cancel->wake();
            it->second = WatcherHandle{cancel};
        }
    }
    (void)emit_autocommit_event(*runtime, "autocommit::watch_started", call::Json{{"repo", repo}});
}

void stop_autocommit_watcher(AutoCommitRuntime& runtime, const std::string& repo) {
    std::lock_guard lock(runtime.watchers_lock);
    auto it = runtime.watchers.find(repo);
    if (it == runtime.watchers.end()) return;
    // Taken out first, since erasing destroys the entry and the signal is still needed to wake the
    // loop.
    WatcherHandle handle = std::move(it->second);
    runtime.watchers.erase(it);
    (void)emit_autocommit_event(runtime, "autocommit::watch_stopped", call::Json{{"repo", repo}});
    handle.cancel->wake();
}

void stop_all_autocommit_watchers(AutoCommitRuntime& runtime) {
    std::vector<std::string> repos;
    {
        // Names are copied first: the stop call takes this lock itself and erases from the map
        // being walked.
        std::lock_guard lock(runtime.watchers_lock);
        for (const auto& [repo, handle] : runtime.watchers) repos.push_back(repo);
    }
    for (const auto& repo : repos) stop_autocommit_watcher(runtime, repo);
}

void stop_all_autocommit_watchers() { stop_all_autocommit_watchers(*autocommit_runtime()); }

void resume_autocommit_watchers(const std::shared_ptr<AutoCommitRuntime>& runtime,
                                const std::shared_ptr<call::AppHandle>& app, const FocusRegistrar& register_focus,
                                const FocusTask& focus_task) {
    {
        std::lock_guard lock(runtime->slot_lock);
        if (runtime->app) return;
        runtime->app = app;
    }
    for (const std::string& repo : load_autocommit_state().watched) {
        LoadedPolicy loaded = load_autocommit_policy(repo);
        struct stat st {};
        const bool folder = ::stat(repo.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (folder && !loaded.error && loaded.policy.commit_on_save &&
            loaded.policy.commit_message_provider != "none") {
            start_autocommit_watcher(runtime, repo, loaded.policy.debounce_ms);
        } else {
            update_autocommit_state([&](AutoCommitWatchEntry& s) { set_repo_listed(s.watched, repo, false); });
        }
    }
    if (app && register_focus && focus_task && app->main_window_exists()) {
        // The registered handler holds only a weak handle, so it does not keep the application
        // alive; a focus change after its end does nothing.
        std::weak_ptr<call::AppHandle> weak = app;
        register_focus([weak, focus_task](bool focused) {
            auto handle = weak.lock();
            if (!handle) return;
            rt::spawn([handle, focus_task, focused] { focus_task(handle, focused); });
        });
    }
}

}  // namespace qm::autocommit
