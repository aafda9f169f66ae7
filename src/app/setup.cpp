#include "app/setup.hpp"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "app/background_tasks.hpp"
#include "app/tray_menu.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/records/record.hpp"
#include "features/addons/host/host.hpp"
#include "features/analytics/history_indexer.hpp"
#include "features/analytics/store.hpp"
#include "features/autocommit/watchers.hpp"
#include "features/automation/smart/repo_rules.hpp"
#include "features/automation/smart/tick.hpp"
#include "features/bridge/server/server.hpp"
#include "features/bridge/state.hpp"
#include "features/productivity/navigation_views.hpp"
#include "features/telemetry/crash_report.hpp"
#include "features/telemetry/delivery.hpp"
#include "core/platform/log.hpp"
#include "shell/facilities/tray.hpp"
#include "shell/window_shell.hpp"
#include "features/workspace/store.hpp"
#include "core/platform/freed_memory.hpp"
#include "core/platform/helper_process.hpp"
#include "core/platform/first_page.hpp"

namespace qm::app {
namespace {

// Repository windows, made by the window shell with the sizes the repository view needs.
class ShellRepoWindows : public productivity::RepoWindowShell {
public:
    explicit ShellRepoWindows(std::weak_ptr<shell::WindowShell> shell) : shell_(std::move(shell)) {}
    bool focus_window(const std::string& label) override {
        auto s = shell_.lock();
        return s && s->focus_page_window(label);
    }
    std::optional<std::string> create_window(const std::string& label, const std::string& page,
                                             const std::string& title) override {
        auto s = shell_.lock();
        if (!s) return std::string("the window shell has ended");
        return s->create_page_window({.label = label,
                                      .page = page,
                                      .title = title,
                                      .width = productivity::kRepoWindowWidth,
                                      .height = productivity::kRepoWindowHeight,
                                      .min_width = productivity::kRepoWindowMinWidth,
                                      .min_height = productivity::kRepoWindowMinHeight});
    }

private:
    std::weak_ptr<shell::WindowShell> shell_;
};

// The program's tray icon lives as long as the application; nothing changes it afterwards.
struct AppTray {
    std::unique_ptr<shell::Tray> tray;
};

// What a focus change of window "main" starts: the fetch and pull on focus of the smart
// workflows when it gains the focus, the focus-loss triggers when it loses it.
autocommit::FocusTask focus_task() {
    return [](std::shared_ptr<call::AppHandle> app, bool focused) { automation::smart::focus_pull_run_body(app, focused); };
}

}  // namespace

bool started_for_autostart(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--autostart") return true;
    return false;
}

void emit_deep_links(call::AppHandle& app, const call::Json& payload) {
    if (!payload.is_array()) return;
    for (const auto& url : payload) {
        if (!url.is_string()) return;
    }
    for (const auto& url : payload) app.emit("qvx://deep-link", url);
}

void on_second_instance(const std::shared_ptr<shell::WindowShell>& shell, const std::vector<std::string>& args,
                        const std::string&) {
    shell->deep_link_take_args(args);
    shell->show_main_window();
}

// The longest the bridge's tokens wait for the first screen (a page that never loads).
constexpr std::chrono::seconds kBridgeTokensWaitLimit{3};

// The window's first pass over its list's statuses has ended once no status has been read for
// this long; the analytics catch-up waits for that at most the limit (a window that shows no
// list reads none).
constexpr std::chrono::milliseconds kStatusPassQuiet{500};
constexpr std::chrono::seconds kStatusPassWaitLimit{60};

void setup_app(const std::shared_ptr<shell::WindowShell>& shell, const std::shared_ptr<bridge::McpStateInner>& mcp,
               const std::shared_ptr<bridge::McpAccessState>& access) {
    {
        std::unique_lock lock(mcp->lock);
        mcp->app_handle = shell;
    }
    // Loading the tray's indicator library (and the libraries it brings) is most of the tray's
    // cost: it is loaded on the pool while the steps below run, and the tray is made last. The
    // main thread is what the web process waits for while it starts.
    auto tray_library = rt::spawn_blocking([] { return shell::Tray::library_available(); });
    // Spooled security events go out from now on; a crash of the last run is reported once, and
    // the window says so when it shows.
    telemetry::start_security_event_delivery();
    telemetry::start_crash_report([weak = std::weak_ptr<shell::WindowShell>(shell)](const telemetry::TelemetryOutcome& o) {
        if (auto s = weak.lock()) s->emit_when_heard(telemetry::kLastRunCrashedEvent, telemetry::last_run_crashed_payload(o));
    });

    // The loopback bridge for local AI tools, once per process and never waited for: it logs its
    // own failures, and the program runs on without it. It holds its port at once, but issues its
    // tokens (two keyring writes, the first of which may start the keyring daemon) only once the
    // first screen is shown: until then a client waits in the listener's queue.
    rt::spawn([mcp, access] {
        bridge::serve_mcp_bridge(mcp, access, [] { platform::wait_for_first_page(kBridgeTokensWaitLimit); });
    });

    shell->managed().manage<productivity::RepoWindowShell>(std::make_shared<ShellRepoWindows>(shell));


    rt::spawn([app = std::shared_ptr<call::AppHandle>(shell), mcp] { auto_fetch_loop(app, mcp); });

    // The analytics store catches up with every known repository, one after another, on one task
    // of the runtime's pool, sending its progress to the window. A long history is read by the
    // index helper, in a process of its own: the window would keep what the reading took. It
    // starts once the window has read its list's statuses, which it would otherwise slow down,
    // and the small histories' writes go to the store many repositories at a time.
    platform::use_history_helper_beside_program();
    rt::spawn([app = std::shared_ptr<call::AppHandle>(shell)] {
        call::wait_for_status_lull(kStatusPassQuiet, kStatusPassWaitLimit);
        analytics::BatchedIndexWrites batched;
        analytics_boot_index(
            *app,
            [&app, &batched](const std::string& path) {
                analytics::analytics_sync_repo(
                    path,
                    [&app](const analytics::AnalyticsSyncProgress& p) { call::emit_record(*app, analytics::kSyncProgressEvent, p); },
                    analytics::SyncAsker::program, &batched);
            },
            std::chrono::seconds(2), [&batched] { batched.flush(); });
        // The pass's writes go into the file and its log is emptied.
        analytics::with_analytics_store([](sqlite::Database& db) { analytics::store_checkpoint(db); });
    });

    // What a large job freed goes back to the system soon after, instead of staying with the
    // window for the rest of its life.
    platform::give_back_freed_memory_regularly();

    // The smart-workflow tick, for the life of the program: schedules, watchers and smart rules.
    automation::smart::start_smart_workflows_tick(std::shared_ptr<call::AppHandle>(shell));

    // Watched repositories are watched again; events of auto-commit go to the window from now on.
    std::weak_ptr<shell::WindowShell> focus_shell = shell;
    autocommit::resume_autocommit_watchers(
        autocommit::autocommit_runtime(), shell,
        [focus_shell](std::function<void(bool)> on_focus) {
            if (auto s = focus_shell.lock())
                s->listen_app_event(shell::kMainFocusEvent, [on_focus](const call::Json& payload) {
                    on_focus(payload.value("focused", false));
                });
        },
        focus_task());

    try {
        workspace::ensure_default_workspace();
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::app").warn("workspace default init failed: {}", e.text());
    }

    // How the add-on host started (an empty fallback folder, a damaged registry set aside) arose
    // before the window: each notice waits for the page to listen.
    if (auto host = shell->managed().get<addons::ExtensionHost>())
        for (const auto& notice : host->notices())
            shell->emit_when_heard(kAddonNoticeEvent, call::Json{{"message", notice.message}});

    // The desktop's handler for the program's link schemes: a file written and the desktop's
    // defaults set on every start. Nothing in this process reads them, so they are written
    // beside the window's start rather than on the main thread it waits for.
    rt::spawn([weak_shell = std::weak_ptr<shell::WindowShell>(shell)] {
        if (auto s = weak_shell.lock()) s->deep_link_register_schemes();
    });
    std::weak_ptr<shell::WindowShell> weak = shell;
    shell->listen_app_event("deep-link://new-url", [weak](const call::Json& payload) {
        if (auto s = weak.lock()) emit_deep_links(*s, payload);
    });

    // Without a tray host there is no icon (logged); any other failure to build it is fatal.
    tray_library.wait();
    auto tray = build_tray(shell, shell->context().default_window_icon);
    if (!tray) throw std::runtime_error(tray.error());
    const bool has_tray = *tray != nullptr;
    shell->managed().manage(std::make_shared<AppTray>(AppTray{std::move(*tray)}));

    // A close of window "main" hides it while the tray is there to bring it back, and says so the
    // first time. Without a tray nothing could: the close quits as "Quit Quillmoor" does, once
    // the pages have asked about unsaved edits; and a start for sign-in leaves the window shown
    // rather than hidden where nothing brings it back.
    if (started_for_autostart(shell->launch_args())) {
        if (has_tray) shell->hide_main_window();
        else log::logger("quillmoor_lib::app").info("started for sign-in without a tray: the window stays shown");
    }
    if (shell->main_window_exists()) {
        if (has_tray) {
            std::weak_ptr<shell::WindowShell> weak_tray_shell = shell;
            shell->hide_main_on_close([weak_tray_shell] {
                if (auto s = weak_tray_shell.lock()) tell_where_the_window_went(*s);
            });
        } else {
            shell->end_program_on_main_close();
        }
    }
}

}  // namespace qm::app
