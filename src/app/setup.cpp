#include "app/setup.hpp"

#include <mutex>

#include "core/error/app_error.hpp"
#include "features/bridge/state.hpp"
#include "core/platform/log.hpp"
#include "shell/window_shell.hpp"
#include "features/workspace/store.hpp"

namespace qm::app {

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
    // A close of window "main" hides it; the program keeps running.
    if (shell->main_window_exists()) shell->hide_main_on_close();
    if (started_for_autostart(shell->launch_args())) shell->hide_main_window();

    shell->deep_link_register_schemes();
    std::weak_ptr<shell::WindowShell> weak = shell;
    shell->listen_app_event("deep-link://new-url", [weak](const ipc::Json& payload) {
        if (auto s = weak.lock()) emit_deep_links(*s, payload);
    });

    try {
        workspace::ensure_default_workspace();
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::app").warn("workspace default init failed: {}", e.text());
    }
}

}  // namespace qm::app
