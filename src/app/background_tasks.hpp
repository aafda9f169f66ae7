#pragma once
// The long-lived background tasks the setup hook starts: the auto-fetch loop and the analytics
// pass at start-up. Both find the user's repositories through the settings' roots, extra paths
// and depth, and handle them one at a time in discovery order.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/call/call.hpp"

namespace qm::bridge {
struct McpStateInner;
}

namespace qm::app {

// A repository's upstream counts may grow many times an hour; one notification per repository
// in this time is enough.
inline constexpr std::chrono::seconds kAutoFetchNotifyGap{1800};
// How often the loop looks at the settings again while auto-fetch is off.
inline constexpr std::chrono::seconds kAutoFetchIdleRecheck{10};

// What the loop remembers between passes (never saved).
struct AutoFetchState {
    // path -> (ahead, behind) of the last successful status
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> last_counts;
    // path -> when the last notification for it was shown
    std::map<std::string, std::chrono::steady_clock::time_point> last_notified;
};

// The wait before the next pass, or nothing when auto-fetch is off: the settings cannot be
// read, `auto_fetch` is false, or `auto_fetch_interval_secs` is 0. Blocking (reads config.toml).
std::optional<std::chrono::seconds> auto_fetch_period();

enum class AutoFetchPass {
    Ran,        // every discovered repository was fetched (or tried)
    Busy,       // window "main" has the focus while the window runs a batch of its own
    Offline,    // offline mode is on: nothing goes to the network
    NoRepos,    // the settings or the discovery failed
};

// One pass: skips while the user watches a batch of the window's own or while offline; else
// fetches every discovered repository ("fetch", "--all", "--prune"), each holding a permit of
// the worker pool, then reports its ahead and behind as "auto_fetch::result" and notifies when
// the upstream counts grew (at most once per kAutoFetchNotifyGap and repository). `now` gives
// the time the throttle measures against. Blocking; never throws.
AutoFetchPass auto_fetch_pass(AutoFetchState& state, call::AppHandle& app, const bridge::McpStateInner* mcp,
                              const std::function<std::chrono::steady_clock::time_point()>& now =
                                  [] { return std::chrono::steady_clock::now(); });

// The loop itself: waits the period (or re-reads the settings every kAutoFetchIdleRecheck while
// auto-fetch is off), runs a pass, and so on until the process ends. Runs on a task of its own.
void auto_fetch_loop(std::shared_ptr<call::AppHandle> app, std::shared_ptr<bridge::McpStateInner> mcp);

// The analytics pass at start-up, after `delay`: runs `index_repo` for each discovered
// repository (its failure is logged as a warning, and the next one goes on), sending "analytics::sync::batch_start", one
// "analytics::sync::batch_progress" per repository and "analytics::sync::batch_done". Nothing
// at all when no repository is found. Blocking.
// `finish`, when given, runs after the last repository and before "analytics::sync::batch_done"
// (the writes the runs left waiting go to the store there).
void analytics_boot_index(call::AppHandle& app, const std::function<void(const std::string& path)>& index_repo,
                          std::chrono::milliseconds delay = std::chrono::seconds(2),
                          const std::function<void()>& finish = {});

}  // namespace qm::app
