#pragma once
// The window shell: one GTK application with window "main" holding a WebKit view that shows
// the embedded front end, the message channel between the page and the native side, events to
// the page, the facilities the page may call, and single-instance hand-over.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "shell/assets/first_screen.hpp"
#include "shell/context.hpp"

namespace qm::shell {

// Told to the page of a window before the program ends (a quit, or a close of window "main"
// without a tray): it asks about its unsaved edits and closes itself (`window.close()`) once it
// may go.
inline constexpr const char* kMainCloseRequestedEvent = "window::close-requested";

// The scheme and host the front end is served from.
inline constexpr const char* kAppScheme = "quillmoor";
inline constexpr const char* kAppOrigin = "quillmoor://localhost";
// The application event sent on the main thread when window "main" gains or loses the focus,
// with {"focused": bool}.
inline constexpr const char* kMainFocusEvent = "window-focus://main";

class WindowShell;

// A window of its own for a page of the front end other than the start page (a repository shown
// alone, say). Sizes are logical pixels.
struct PageWindowOptions {
    std::string label;  // unique among the shell's windows; "main" is taken
    std::string page;   // relative to the front end's files, with its query
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

struct ShellHooks {
    // The program's own commands (names not starting with "plugin:"): false when the name is no command.
    std::function<bool(call::Call&&)> command_handler;
    // Once on the main thread when the loop is ready and window "main" exists; throwing is fatal.
    std::function<void(const std::shared_ptr<WindowShell>&)> setup;
    // A later launch handed over its arguments and working folder (main thread).
    std::function<void(const std::shared_ptr<WindowShell>&, const std::vector<std::string>& args, const std::string& cwd)>
        on_second_instance;
    // What the start page's first screen lists (the saved repository list, or the folder search
    // that finds it on a first start). Called once, on the blocking pool, before window "main" is
    // made; the search it hands back runs after it on the same thread.
    std::function<assets::FirstScreenRead()> first_screen;
};

class WindowShell : public call::AppHandle, public std::enable_shared_from_this<WindowShell> {
public:
    // Creates the application object for the given id; nothing is shown yet.
    static std::shared_ptr<WindowShell> create(const std::string& app_id);
    ~WindowShell() override;

    // Single instance: registers the application. When another instance already runs, hands it
    // this launch's arguments and returns the exit code this process should end with. Without a
    // session bus the hand-over is off (logged) and this process carries on alone.
    std::optional<int> hand_over_if_running(int argc, char** argv);

    void set_hooks(ShellHooks hooks);

    // Takes the context and prepares the web context (asset scheme, message channel). Throws
    // std::runtime_error when that cannot be done.
    void build(ApplicationContext context);

    // Runs the event loop on the calling (main) thread until the application ends; returns the
    // exit code the application's exit request carried.
    int run(int argc, char** argv);

    // call::AppHandle
    bool emit(std::string_view event, const call::Json& payload) override;
    bool emit_json(std::string_view event, const std::string& payload_json) override;
    std::optional<std::string> notify(std::string_view title, std::string_view body) override;
    void show_main_window() override;
    bool main_window_exists() override;
    bool main_window_focused() override;
    void request_exit(int code) override;
    void request_quit() override;
    call::ManagedState& managed() override;

    // For the setup hook (main thread). A close of window "main" hides it, where a tray brings it
    // back (`on_first_hide` runs, on the main thread, at the first hide of the process); or, where
    // nothing could bring it back, quits as request_quit does.
    void hide_main_on_close(std::function<void()> on_first_hide = {});
    void end_program_on_main_close();
    void hide_main_window();
    const std::vector<std::string>& launch_args() const;
    // Application events (such as "deep-link://new-url") reach native listeners here.
    void listen_app_event(const std::string& event, std::function<void(const call::Json&)> listener);
    void emit_app_event(const std::string& event, const call::Json& payload);
    // Sends an event to the page now when it listens for it, else as soon as it starts to: for
    // what the start itself has to say, which may happen before the page has loaded. Events of
    // one name still waiting reach it in the order sent.
    void emit_when_heard(const std::string& event, const call::Json& payload);
    // The deep-link facility: takes a launch's arguments as a deep link when there is exactly
    // one argument after the program path and it is a URL of a configured scheme.
    void deep_link_take_args(const std::vector<std::string>& args);
    // Asks the desktop to send links of the configured schemes to this program; best effort.
    bool deep_link_register_schemes();

    // Page windows. Callable from any thread: the work is done on the main thread and these wait
    // for it. focus_page_window is false when no window has the label; create_page_window answers
    // an error text when the window could not be made.
    bool focus_page_window(const std::string& label);
    std::optional<std::string> create_page_window(const PageWindowOptions& options);

    const ApplicationContext& context() const;

    struct Impl;

private:
    WindowShell();
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::shell
