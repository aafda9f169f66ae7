#include "app/background_tasks.hpp"

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>

#include "features/discovery/configured_repos.hpp"
#include "core/config/app_config.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "features/bridge/state.hpp"
#include "features/indexer/worker_pool.hpp"
#include "features/offline/offline_queue.hpp"
#include "git/runner.hpp"
#include "git/status.hpp"

namespace qm::app {
namespace {

using Clock = std::chrono::steady_clock;

// The window shows a batch of its own while the user watches it; a fetch pass now would only
// compete with it.
bool user_watches_a_batch(call::AppHandle& app, const bridge::McpStateInner* mcp) {
    bool focused = false;
    try {
        focused = app.main_window_exists() && app.main_window_focused();
    } catch (...) {
        focused = false;
    }
    if (!focused || !mcp) return false;
    std::shared_lock lock(mcp->lock);
    return mcp->ui_state.batch_running.has_value();
}

bool offline_now() {
    try {
        return offline::offline_mode_enabled();
    } catch (...) {
        // Not knowing is no reason to go to the network.
        return true;
    }
}

// Fetches under a permit of the worker pool, so that the loop and the window's batches together
// stay within its limit. The outcome does not matter: the status read afterwards tells.
void fetch_quietly(const std::string& path) {
    try {
        auto permit = indexer::worker_pool_acquire();
        git::run_git(path, {"fetch", "--all", "--prune"});
    } catch (...) {
    }
}

void maybe_notify(AutoFetchState& state, call::AppHandle& app, const discovery::DiscoveredRepo& repo,
                  std::uint32_t ahead, std::uint32_t behind, Clock::time_point now) {
    auto last = state.last_counts.find(repo.path);
    if (last == state.last_counts.end()) return;  // the first status after start is only recorded
    if (!(behind > last->second.second || ahead > last->second.first)) return;
    if (auto shown = state.last_notified.find(repo.path); shown != state.last_notified.end()) {
        // A reading before the last one (a clock that went back) counts as too soon.
        if (now < shown->second || now - shown->second < kAutoFetchNotifyGap) return;
    }
    std::string body = behind != 0 ? fmt::format("{} new commits on upstream", behind)
                                   : fmt::format("{} commits ahead of upstream", ahead);
    try {
        if (auto failed = app.notify(fmt::format("{}: new activity", repo.name), body))
            log::logger("quillmoor_lib::app").debug("auto-fetch notification not shown: {}", *failed);
    } catch (...) {
    }
    state.last_notified[repo.path] = now;
}

}  // namespace

std::optional<std::chrono::seconds> auto_fetch_period() {
    try {
        state::AppConfig config = state::read_config_file();
        if (!config.auto_fetch || config.auto_fetch_interval_secs == 0) return std::nullopt;
        return std::chrono::seconds(config.auto_fetch_interval_secs);
    } catch (...) {
        return std::nullopt;
    }
}

AutoFetchPass auto_fetch_pass(AutoFetchState& state, call::AppHandle& app, const bridge::McpStateInner* mcp,
                              const std::function<Clock::time_point()>& now) {
    if (user_watches_a_batch(app, mcp)) return AutoFetchPass::Busy;
    if (offline_now()) return AutoFetchPass::Offline;
    std::vector<discovery::DiscoveredRepo> repos;
    try {
        repos = discovery::discover_configured_repos();
    } catch (...) {
        return AutoFetchPass::NoRepos;
    }
    for (const auto& repo : repos) {
        // Offline mode may be switched on during a long pass.
        if (offline_now()) return AutoFetchPass::Offline;
        fetch_quietly(repo.path);
        git::RepoStatus status;
        try {
            status = git::repo_status_summary(repo.path);
        } catch (...) {
            continue;
        }
        try {
            app.emit("auto_fetch::result", call::Json{{"path", repo.path},
                                                     {"name", repo.name},
                                                     {"ahead", status.ahead},
                                                     {"behind", status.behind},
                                                     {"source", "auto"}});
        } catch (...) {
        }
        maybe_notify(state, app, repo, status.ahead, status.behind, now());
        state.last_counts[repo.path] = {status.ahead, status.behind};
    }
    return AutoFetchPass::Ran;
}

void auto_fetch_loop(std::shared_ptr<call::AppHandle> app, std::shared_ptr<bridge::McpStateInner> mcp) {
    AutoFetchState state;
    for (;;) {
        auto period = auto_fetch_period();
        if (!period) {
            rt::sleep_for(kAutoFetchIdleRecheck);
            continue;
        }
        rt::sleep_for(*period);
        // Switched off during the wait: no pass.
        if (!auto_fetch_period()) continue;
        auto_fetch_pass(state, *app, mcp.get());
    }
}

void analytics_boot_index(call::AppHandle& app, const std::function<void(const std::string& path)>& index_repo,
                          std::chrono::milliseconds delay, const std::function<void()>& finish) {
    rt::sleep_for(delay);
    std::vector<std::string> paths;
    try {
        paths = discovery::list_configured_repos();
    } catch (...) {
        paths.clear();
    }
    if (paths.empty()) return;
    const std::size_t total = paths.size();
    auto send = [&app](std::string_view event, const call::Json& payload) {
        try {
            app.emit(event, payload);
        } catch (...) {
        }
    };
    send("analytics::sync::batch_start", {{"total", total}});
    std::size_t completed = 0;
    // A repository that fails (its helper stalled, say) is left for the next pass; the others go on.
    for (const auto& path : paths) {
        try {
            index_repo(path);
        } catch (const std::exception& e) {
            log::logger("quillmoor_lib::app").warn("analytics index of {} failed: {}", path, e.what());
        } catch (...) {
        }
        ++completed;
        send("analytics::sync::batch_progress", {{"completed", completed}, {"total", total}});
    }
    if (finish) finish();
    send("analytics::sync::batch_done", {{"total", total}});
    log::logger("quillmoor_lib::app").info("analytics indexer boot pass done: {} repos", total);
}

}  // namespace qm::app
