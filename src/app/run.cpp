#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/application_context.hpp"
#include "app/dispatcher.hpp"
#include "app/first_screen.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "core/platform/freed_memory.hpp"
#include "shell/assets/front_end_assets.hpp"
#include "features/autocommit/watchers.hpp"
#include "features/bridge/state.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/thread.hpp"
#include "shell/window_shell.hpp"
#include "core/config/paths.hpp"

namespace qm::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr const char* kAppId = "com.zorvharbor.quillmoor";

[[noreturn]] void end_process(int code) {
    spdlog::shutdown();
    std::fflush(nullptr);
    termination::wait_out_an_ending();
    std::_Exit(code);
}

void prepare_child_environment() {
    env::set("GIT_TERMINAL_PROMPT", "0");
    env::set("GCM_INTERACTIVE", "Never");
    env::set("GCM_GUI_PROMPT", "false");
    env::set("GCM_PROVIDER", "auto");
    env::set_if_absent("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

// With the DMA-BUF renderer off the window never draws through GTK's OpenGL, yet GTK's X11
// back end loads the GL driver at start only to choose its visuals: about a tenth of a second
// before the first paint with a software driver. A user's own GDK_GL setting is kept.
void skip_unused_gl() {
    if (env::get("WEBKIT_DISABLE_DMABUF_RENDERER").value_or("") == "1") env::set_if_absent("GDK_GL", "disable");
}

}  // namespace

void run(int argc, char** argv) {
    // Before anything reads the environment or starts a thread: the window works on the
    // repositories the user opens, not on one a hook or alias that started it was running in.
    env::forget_inherited_repository();
    platform::share_heaps();
    log::init_from_env();
    state::install_panic_hook();
    panic::install_terminate_handler();
    // Told to end (a session's logout, kill), the window ends its children and takes its lock
    // files away before it dies of the signal.
    termination::end_cleanly_on_signals();
    prepare_child_environment();
    skip_unused_gl();

    // A second launch only hands its arguments to the running instance: it must not touch that
    // instance's files, so this comes before any state or foundation step.
    auto shell = shell::WindowShell::create(kAppId);
    try {
        if (auto code = shell->hand_over_if_running(argc, argv)) end_process(*code);
    } catch (const std::exception& e) {
        panic::panic(std::string("error while building Quillmoor: ") + e.what());
    }

    shell->set_hooks({
        .command_handler = [](call::Call&& call) { return dispatch_command(std::move(call)); },
        // The hook runs once the window exists and its page has started loading, so the web
        // processes start while the foundation steps run. The page's first message is read
        // by the event loop, after this hook has returned: no command sees a missing state.
        .setup =
            [](const std::shared_ptr<shell::WindowShell>& s) {
                start_core(s->managed());
                setup_app(s, s->managed().get<bridge::McpStateInner>(),
                          s->managed().get<bridge::McpAccessState>());
            },
        .on_second_instance = on_second_instance,
        .first_screen = read_first_screen,
    });

    shell::ApplicationContext context;
    try {
        platform::run_on_thread("context", kContextStack,
                                [&] { context = build_application_context(&assets::embedded_front_end()); });
    } catch (const std::exception& e) {
        panic::panic(std::string("cannot build the application context: ") + e.what());
    }

    try {
        shell->build(std::move(context));
    } catch (const std::exception& e) {
        panic::panic(std::string("error while building Quillmoor: ") + e.what());
    }
    int code = shell->run(argc, argv);
    // Watchers hold repositories open and may be mid-pass; stop them before the process goes.
    autocommit::stop_all_autocommit_watchers();
    end_process(code);
}

}  // namespace qm::app
