#pragma once
// The window shell's private state (GTK and WebKit types); only shell sources include this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "shell/window_shell.hpp"

namespace qm::updater {
class Updater;
}

namespace qm::assets {
struct AssetResponse;
}

namespace qm::shell {

struct MenuTrayState;
struct PageWindow;

// How a window's page has fared since it last came up: its window loads it again when its web
// process dies, and gives it up for a plain note once it keeps dying soon after coming up.
struct PageLife {
    // When the page last came up (its load committed, or it was loaded again).
    std::chrono::steady_clock::time_point up_since{};
    // How many pages in a row died within a minute of coming up.
    std::size_t deaths_in_row = 0;
    bool given_up = false;
};

// Runs fn on the main thread (at once when already there).
void on_main(std::function<void()> fn);
// Runs fn on the main thread from the main loop, never at once: after whatever the caller is in
// the middle of (answering a call) has finished.
void on_main_later(std::function<void()> fn);

struct WindowShell::Impl {
    std::weak_ptr<WindowShell> owner;
    GtkApplication* app = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;

    ApplicationContext context;
    ShellHooks hooks;
    call::ManagedState managed;
    std::vector<std::string> args;

    bool automation = false;
    bool started = false;
    // The start page's first screen once it has been read, until the first load of that page
    // takes it (a reload starts without it: the application is drawn from its own answers then).
    // A first load that asks while the saved list is still being read is held, with its answer
    // ready, and finished as soon as that read ends (or after kStartPageWaitLimit): never for the
    // folder search of a first start.
    struct HeldStartPage {
        WebKitURISchemeRequest* request = nullptr;  // a reference of its own
        std::shared_ptr<assets::AssetResponse> response;
        std::chrono::steady_clock::time_point since;
    };
    std::mutex first_screen_mutex;
    std::condition_variable start_page_asked;
    std::optional<assets::FirstScreen> first_screen;
    bool saved_list_reading = false;
    bool start_page_served = false;
    std::optional<HeldStartPage> held_start_page;
    guint held_start_page_limit = 0;  // main thread only
    bool hold_start_page(WebKitURISchemeRequest* request, const std::shared_ptr<assets::AssetResponse>& response);
    std::optional<HeldStartPage> take_held_start_page();
    void finish_held_start_page(HeldStartPage held, std::optional<assets::FirstScreen> screen);
    void first_screen_read(std::optional<assets::FirstScreen> screen, bool saved_step);
    void wait_for_start_page_to_ask();
    // The main page's first paint: the first draw of its view once its load has committed.
    bool start_page_committed = false;
    gulong first_paint_handler = 0;
    void prepare_first_screen();
    std::optional<assets::FirstScreen> take_first_screen();
    // What a close of window "main" does: the window goes (the default), it hides (a tray brings
    // it back; `on_first_hide` runs at the first hide), or the program quits (quit_asking_pages).
    enum class MainClose { destroy, hide, end_program };
    MainClose main_close = MainClose::destroy;
    // A quit asks the page of every open window about its unsaved text, one window after another
    // (window "main" first, shown, then each other window brought forward): a page lets go by
    // closing its view, after Save or Discard, and the program ends once every page has. A page
    // that cancels says nothing, so the round waits; the next quit starts a new one, and a close
    // the user starts meanwhile (window "main" hidden, another window closed) ends it.
    // Main thread only; the first view is the one asked now.
    std::vector<WebKitWebView*> quit_waiting;
    std::uint64_t quit_round = 0;  // a new quit, or one ended, makes a pending next step stale
    std::string quit_note;  // logged as the program ends
    void quit_asking_pages(std::string note);
    void ask_next_page_before_quit();
    // True when the view's close is the answer of the page asked now (the round goes on).
    bool page_let_go_for_quit(WebKitWebView* closed);
    void end_quit_round(const char* why);
    std::function<void()> on_first_hide;
    bool hidden_once = false;
    std::atomic<bool> exit_requested{false};
    std::atomic<bool> restart_requested{false};
    std::atomic<int> exit_code{0};
    std::atomic<bool> window_exists{false};
    std::atomic<bool> focused{false};
    GdkWindowState window_state = static_cast<GdkWindowState>(0);

    // Event listeners: the pages' (id -> event name and the window label of the page that
    // listens) and native ones (event -> callbacks). A page's listeners go with the page: a page
    // loaded again in place of a dead one listens anew.
    struct PageListener {
        std::string event;
        std::string page;
    };
    std::mutex listen_mutex;
    std::map<std::uint64_t, PageListener> page_listeners;
    std::uint64_t next_listener_id = 1;
    std::map<std::string, std::vector<std::function<void(const call::Json&)>>> app_listeners;
    // Events no page listened for when they were sent (emit_when_heard), by name, in the order
    // sent: they go to the page once it listens.
    std::map<std::string, std::vector<call::Json>> unheard_events;

    // Image resources handed to the page by id.
    std::mutex resource_mutex;
    std::map<std::uint64_t, GdkPixbuf*> images;
    std::uint64_t next_resource_id = 1;

    // Page windows by label (shell/page_windows.cpp); main thread only.
    std::map<std::string, PageWindow*> page_windows;

    // Menus and trays the page built (shell/facilities/menu_tray.hpp); made on first use.
    std::shared_ptr<MenuTrayState> menu_tray;

    // The self-update state, made on the first updater call; shared with its running tasks.
    std::mutex updater_mutex;
    std::shared_ptr<updater::Updater> updater;

    void on_command_line(GApplicationCommandLine* cl);
    void create_windows();
    void create_main_window(const WindowSettings& settings);
    // The steps of create_main_window, in the order it takes them.
    void make_window(const WindowSettings& settings);
    void set_default_icon();
    void make_web_view(const WindowSettings& settings);
    void watch_first_paint();
    void connect_window_signals(const WindowSettings& settings);
    void show_start_page(const WindowSettings& settings);
    // The start page loads again when its web process dies; one that keeps dying is given up
    // for a note in the window itself. Page windows do the same with their own pages.
    void watch_page_process();
    void on_page_process_gone(WebKitWebProcessTerminationReason reason);
    // Keeps `life.up_since` at the time the page of `v` last came up.
    static void watch_page_coming_up(WebKitWebView* v, PageLife& life);
    // What window `label` (shown in `win`, its page `v` loaded from `url`) does when its page's
    // web process has died.
    void page_process_gone(const std::string& label, GtkWindow* win, WebKitWebView* v, const std::string& url,
                           PageLife& life, WebKitWebProcessTerminationReason reason);
    // Lets go of the listeners the page of window `page` registered.
    void forget_page_listeners(const std::string& page);
    std::string start_url;
    PageLife main_page;
    // Opens a page window (main thread); the failure's text when it could not.
    std::optional<std::string> open_page_window(const PageWindowOptions& options);
    void serve_asset(WebKitURISchemeRequest* request);
    // The message channel and the bridge script, for the web view of one window.
    WebKitUserContentManager* make_content_manager(void* handler_data, GCallback on_message);
    void on_page_message(JSCValue* value, WebKitScriptMessageReply* reply, WebKitWebView* from,
                         const std::string& window_label);
    static CallOrigin page_origin(WebKitWebView* from);
    gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    gboolean zoom_key(GdkEventKey* ev);
    void open_outside(const std::string& uri);
    void on_automation_started(WebKitAutomationSession* session);
    void send_event_to_page(const std::string& name, const std::string& payload_text);
    // The settings every web view of the program gets (scripts, no pop-ups, links outside).
    void configure_web_view(WebKitWebView* view, bool javascript_disabled, bool devtools);
    bool page_listens(const std::string& name);
    // The web views of every open window, window "main" first.
    std::vector<WebKitWebView*> web_views() const;
    // Brings forward the page window that shows the view, if one does.
    void present_page_window_of(WebKitWebView* shown);
};

}  // namespace qm::shell
