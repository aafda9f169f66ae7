#include "app/setup.hpp"

#include <mutex>
#include <stdexcept>

#include "app/background_tasks.hpp"
#include "app/tray_menu.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "features/automation/smart/repo_rules.hpp"
#include "features/automation/smart/tick.hpp"
#include "features/bridge/state.hpp"
#include "features/telemetry/crash_report.hpp"
#include "features/telemetry/delivery.hpp"
#include "core/platform/log.hpp"
#include "shell/window_shell.hpp"
#include "features/workspace/store.hpp"

namespace qm::app {
namespace {

// The program's tray icon lives as long as the application; nothing changes it afterwards.
struct AppTray {
    std::unique_ptr<shell::Tray> tray;
};

}  // namespace

bool started_for_autostart(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--autostart") return true;
    return false;
}

void emit_deep_links(ipc::AppHandle& app, const ipc::Json& payload) {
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

void setup_app(const std::shared_ptr<shell::WindowShell>& shell, const std::shared_ptr<mcp_bridge::McpStateInner>& mcp,
               const std::shared_ptr<mcp_bridge::McpAccessState>&) {
    {
        std::unique_lock lock(mcp->lock);
        mcp->app_handle = shell;
    }

    // Spooled security events go out from now on; a crash of the last run is reported once.
    telemetry::start_security_event_delivery();
    telemetry::start_crash_report();

    // Without a tray host there is no icon (logged); any other failure to build it is fatal.
    auto tray = build_tray(shell, shell->context().default_window_icon);
    if (!tray) throw std::runtime_error(tray.error());
    shell->managed().manage(std::make_shared<AppTray>(AppTray{std::move(*tray)}));

    // A close of window "main" hides it; the program keeps running.
    if (shell->main_window_exists()) shell->hide_main_on_close();
    if (started_for_autostart(shell->launch_args())) shell->hide_main_window();

    rt::spawn([app = std::shared_ptr<ipc::AppHandle>(shell), mcp] { auto_fetch_loop(app, mcp); });

    shell->deep_link_register_schemes();
    std::weak_ptr<shell::WindowShell> weak = shell;
    shell->listen_app_event("deep-link://new-url", [weak](const ipc::Json& payload) {
        if (auto s = weak.lock()) emit_deep_links(*s, payload);
    });

    // Each change of the main window's focus starts one pull-on-focus task (fetches and pulls on
    // gaining it, focus-loss triggers on losing it).
    shell->on_main_focus_change([weak](bool focused) {
        auto s = weak.lock();
        if (!s) return;
        rt::spawn([app = std::shared_ptr<ipc::AppHandle>(s), focused] { smart::focus_pull_run_body(app, focused); });
    });
    // The last background task: the smart-workflow tick, for the life of the program.
    smart::start_smart_workflows_tick(std::shared_ptr<ipc::AppHandle>(shell));

    try {
        workspace::ensure_default_workspace();
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::app").warn("workspace default init failed: {}", e.text());
    }
}

}  // namespace qm::app
