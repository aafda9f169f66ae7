/*
 * Builds the tray icon and turns its menu choices and clicks into window actions or background
 * repository work. The icon's handlers lock a weak reference to the application and pass the
 * entry's id on; window actions run on the spot, while the two repository tasks are spawned and
 * report back through events or a notification. Both tasks discover the repositories afresh on
 * each run, so they share no state here, and a repository that fails does not stop the rest.
 */
#include "app/tray_menu.hpp"

#include <fmt/format.h>

#include "features/discovery/configured_repos.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "features/indexer/worker_pool.hpp"
#include "git/runner.hpp"
#include "git/status.hpp"

namespace qm::app {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::app"); }

// AppError carries its message in text(), so it is looked for first; other exceptions give what().
std::string error_text(const std::exception& e) {
    if (auto* app_error = dynamic_cast<const AppError*>(&e)) return app_error->text();
    return e.what();
}

// Repository work leaves the main thread at once; the task holds the application for its run.
void spawn_with(const std::shared_ptr<call::AppHandle>& app, void (*task)(call::AppHandle&)) {
    // The shared pointer is captured by value, so the reference handed to the task stays valid
    // until the task returns.
    rt::spawn([app, task] { task(*app); });
}

}  // namespace

std::string tray_tooltip() { return fmt::format("Quillmoor v{}", app_version()); }

std::vector<shell::TrayMenuEntry> tray_menu_entries() {
    using E = shell::TrayMenuEntry;
    // The ids are matched literally in handle_tray_menu_event: an id changed here alone leaves an
    // entry that does nothing.
    return {E::item("show", "Show window"),
            E::item("fetch_all", "Fetch all"),
            E::item("status_summary", "Status summary..."),
            E::divider(),
            E::item("settings", "Settings"),
            E::item("quit", "Quit Quillmoor")};
}

void handle_tray_menu_event(const std::shared_ptr<call::AppHandle>& app, const std::string& id) {
    if (!app) return;
    if (id == "show") {
        app->show_main_window();
    } else if (id == "fetch_all") {
        spawn_with(app, tray_fetch_all);
    } else if (id == "status_summary") {
        spawn_with(app, tray_status_summary);
    } else if (id == "settings") {
        app->show_main_window();
        // Sent after the window is asked to show, so that the settings do not open behind a hidden
        // window.
        app->emit("tray::open-settings", nullptr);
    } else if (id == "quit") {
        // Unsaved edits are asked about first, in every open window; the hidden window shows.
        lg().info("Quit requested from tray");
        app->request_quit();
    }
}

void handle_tray_icon_click(const std::shared_ptr<call::AppHandle>& app) {
    if (app) app->show_main_window();
}

void tell_where_the_window_went(call::AppHandle& app) {
    // notify gives back a reason on failure and nothing on success, so this branch is the failure
    // path.
    if (auto failed = app.notify(kWindowHiddenTitle, kWindowHiddenBody)) {
        lg().info("window main hidden to the tray; not said: {}", *failed);
        // No desktop notification said it: the window says it, where the user finds it again.
        app.emit(kWindowHiddenEvent, call::Json{{"title", kWindowHiddenTitle}, {"body", kWindowHiddenBody}});
    }
}

void tray_fetch_all(call::AppHandle& app) {
    std::vector<discovery::DiscoveredRepo> repos;
    try {
        repos = discovery::discover_configured_repos();
    } catch (const std::exception& e) {
        lg().warn("tray fetch_all failed: {}", error_text(e));
        return;
    }
    // Repositories are fetched one after another. The permit ends with the try block, so it is
    // given back before the result event is sent, also when the fetch throws.
    for (const auto& repo : repos) {
        try {
            // One permit of the worker pool per fetch, as every batch over repositories holds.
            auto permit = indexer::worker_pool_acquire();
            git::run_git(repo.path, {"fetch", "--all", "--prune"});
        } catch (...) {
            // A fetch refused (offline) or failed still reports the repository.
        }
        app.emit("auto_fetch::result", call::Json{{"path", repo.path}, {"name", repo.name}, {"source", "tray"}});
    }
    app.emit("tray::fetch-all-done", nullptr);
}

void tray_status_summary(call::AppHandle& app) {
    std::vector<discovery::DiscoveredRepo> repos;
    try {
        repos = discovery::discover_configured_repos();
    } catch (const std::exception& e) {
        lg().warn("tray status_summary failed: {}", error_text(e));
        return;
    }
    // Clean and dirty exclude each other, while ahead and behind are counted independently. With
    // five repositories, one unreadable, two with changes and one of those ahead, the text reads 5
    // repos, 2 clean, 2 dirty, 1 ahead, 0 behind.
    std::size_t total = 0, clean = 0, dirty = 0, ahead = 0, behind = 0;
    for (const auto& repo : repos) {
        ++total;
        git::RepoStatus status;
        try {
            status = git::repo_status_summary(repo.path);
        } catch (...) {
            continue;  // counted in the total only
        }
        const auto& d = status.dirty;
        if (d.staged || d.unstaged || d.untracked || d.conflicted) ++dirty;
        else ++clean;
        if (status.ahead) ++ahead;
        if (status.behind) ++behind;
    }
    auto failed = app.notify(fmt::format("Quillmoor status ({} repos)", total),
                             fmt::format("{} repos clean, {} dirty, {} ahead, {} behind", clean, dirty, ahead, behind));
    if (failed) lg().debug("status summary notification not shown: {}", *failed);
}

std::expected<std::unique_ptr<shell::Tray>, std::string> build_tray(const std::shared_ptr<call::AppHandle>& app,
                                                                    const shell::Icon& icon) {
    const std::string tooltip = tray_tooltip();
    const auto entries = tray_menu_entries();
    // The pixels must be exactly four bytes each: a 32 by 32 icon needs 4096. The cast widens the
    // product to size_t before it is compared.
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return std::unexpected(std::string("the application has no default window icon"));

    auto made = shell::Tray::create("main");
    if (!made) {
        if (made.error() == shell::kNoTrayHost) {
            // GNOME without an extension, a bare X server: the window and the rest work without.
            lg().warn("tray not shown: {}", made.error());
            // An empty pointer is a value here, not an error: setup_app tests the expected first
            // and the pointer second, and ends start-up only on an error.
            return std::unique_ptr<shell::Tray>();
        }
        return std::unexpected(made.error());
    }
    std::unique_ptr<shell::Tray> tray = std::move(*made);
    if (auto set = tray->set_icon(icon.rgba, icon.width, icon.height); !set) return std::unexpected(set.error());
    tray->set_tooltip(tooltip);
    tray->set_menu(entries);
    // The application's managed state comes to own the tray, so handlers holding it strongly would
    // form a cycle that keeps both alive.
    std::weak_ptr<call::AppHandle> weak = app;
    tray->on_menu_item([weak](const std::string& id) {
        if (auto a = weak.lock()) handle_tray_menu_event(a, id);
    });
    tray->on_left_click([weak] {
        if (auto a = weak.lock()) handle_tray_icon_click(a);
    });
    return tray;
}

}  // namespace qm::app
