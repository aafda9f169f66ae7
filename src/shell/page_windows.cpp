// Windows of their own for single pages of the front end (a repository shown alone). Each has
// its own web view and message channel, so a call knows the window it came from and is checked
// against that window's grants; events go to every window. Closing one asks its page first. A
// page whose web process dies is loaded again as window "main" loads its own.
#include <future>
#include <stdexcept>
#include <vector>

#include "core/platform/log.hpp"
#include "shell/shell_impl.hpp"

namespace qm::shell {

struct PageWindow {
    WindowShell::Impl* im = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    std::string url;
    PageLife life;
};

namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

// Runs fn on the main thread and waits for its answer; `late` when the main loop does not get to
// it in time (it has ended, or hangs).
template <class T>
T on_main_and_wait(std::function<T()> fn, T late) {
    auto done = std::make_shared<std::promise<T>>();
    auto answer = done->get_future();
    on_main([fn = std::move(fn), done] {
        try {
            done->set_value(fn());
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return late;
    return answer.get();
}

// The window is being destroyed; its view still exists (a window's children go after its own
// "destroy" handlers have run).
void forget(PageWindow* pw) {
    // What the closed page listened for is heard by no page now: an event only it listened for
    // is held for the next page that listens instead of being sent to nobody.
    pw->im->forget_page_listeners(pw->label);
    if (pw->view) {
        g_signal_handlers_disconnect_by_data(pw->view, pw);
        g_signal_handlers_disconnect_by_data(pw->view, &pw->life);
        // A page given up is out of the window, kept alive by the reference taken then.
        if (pw->life.given_up) {
            gtk_widget_destroy(GTK_WIDGET(pw->view));
            g_object_unref(pw->view);
        }
    }
    auto& waiting = pw->im->quit_waiting;
    std::erase(waiting, pw->view);
    auto& windows = pw->im->page_windows;
    if (auto it = windows.find(pw->label); it != windows.end() && it->second == pw) windows.erase(it);
    if (pw->content_manager) {
        g_signal_handlers_disconnect_by_data(pw->content_manager, pw);
        g_object_unref(pw->content_manager);
    }
    delete pw;
}

}  // namespace

std::optional<std::string> WindowShell::Impl::open_page_window(const PageWindowOptions& options) {
    auto& im = *this;
    if (options.label == "main" || im.page_windows.contains(options.label))
        return "a window labelled " + options.label + " already exists";
    if (!im.web_context) return std::string("the web view is not ready");
    auto* pw = new PageWindow{&im, options.label};
    try {
        pw->content_manager = im.make_content_manager(
            pw, G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) -> gboolean {
                auto* self = static_cast<PageWindow*>(data);
                self->im->on_page_message(value, reply, self->view, self->label);
                return TRUE;
            }));
    } catch (const std::exception& e) {
        delete pw;
        return std::string(e.what());
    }
    pw->window = GTK_WINDOW(gtk_application_window_new(im.app));
    gtk_window_set_title(pw->window, options.title.c_str());
    gtk_window_set_default_size(pw->window, options.width, options.height);
    GdkGeometry geo{};
    geo.min_width = options.min_width;
    geo.min_height = options.min_height;
    gtk_window_set_geometry_hints(pw->window, nullptr, &geo, GDK_HINT_MIN_SIZE);
    // Under test automation the driver reaches this page as it reaches window "main"'s.
    pw->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", im.web_context,
                                            "user-content-manager", pw->content_manager,
                                            "is-controlled-by-automation", im.automation ? TRUE : FALSE, nullptr));
    im.configure_web_view(pw->view, false, false);
    gtk_container_add(GTK_CONTAINER(pw->window), GTK_WIDGET(pw->view));
    // A close asks the page first: one that holds unsaved text keeps its window, asks the user
    // and closes it itself ("close" on its web view); any other page lets it close at once. A
    // quit asks the page the same way, and its close lets the quit go on.
    g_signal_connect(pw->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* self = static_cast<PageWindow*>(data);
                         if (!self->view) return FALSE;
                         self->im->end_quit_round("a window was closed");
                         // A page given up has no process left to ask.
                         if (self->life.given_up) return FALSE;
                         webkit_web_view_try_close(self->view);
                         return TRUE;
                     }),
                     pw);
    g_signal_connect(pw->view, "close", G_CALLBACK(+[](WebKitWebView* closed, gpointer data) {
                         auto* self = static_cast<PageWindow*>(data);
                         self->im->page_let_go_for_quit(closed);
                         gtk_widget_destroy(GTK_WIDGET(self->window));
                     }),
                     pw);
    watch_page_coming_up(pw->view, pw->life);
    g_signal_connect(pw->view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         auto* self = static_cast<PageWindow*>(data);
                         self->im->page_process_gone(self->label, self->window, self->view, self->url, self->life,
                                                     reason);
                     }),
                     pw);
    g_signal_connect(pw->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         forget(static_cast<PageWindow*>(data));
                     }),
                     pw);
    im.page_windows.emplace(options.label, pw);
    pw->url = std::string(kAppOrigin) + "/" + options.page;
    webkit_web_view_load_uri(pw->view, pw->url.c_str());
    gtk_widget_show_all(GTK_WIDGET(pw->window));
    gtk_window_present(pw->window);
    lg().info("window {} opened", options.label);
    return std::nullopt;
}

std::vector<WebKitWebView*> WindowShell::Impl::web_views() const {
    std::vector<WebKitWebView*> views;
    // A page given up has no process to hear events or to be asked before a quit.
    if (view && !main_page.given_up) views.push_back(view);
    for (const auto& [label, pw] : page_windows)
        if (pw->view && !pw->life.given_up) views.push_back(pw->view);
    return views;
}

void WindowShell::Impl::present_page_window_of(WebKitWebView* shown) {
    for (const auto& [label, pw] : page_windows)
        if (pw->view == shown) gtk_window_present(pw->window);
}

bool WindowShell::focus_page_window(const std::string& label) {
    std::weak_ptr<WindowShell> weak = weak_from_this();
    return on_main_and_wait<bool>([weak, label] {
        auto self = weak.lock();
        if (!self) return false;
        auto& windows = self->impl_->page_windows;
        auto it = windows.find(label);
        if (it == windows.end()) return false;
        gtk_window_present(it->second->window);
        return true;
    }, false);
}

std::optional<std::string> WindowShell::create_page_window(const PageWindowOptions& options) {
    std::weak_ptr<WindowShell> weak = weak_from_this();
    return on_main_and_wait<std::optional<std::string>>([weak, options]() -> std::optional<std::string> {
        auto self = weak.lock();
        if (!self) return std::string("the window shell has ended");
        return self->impl_->open_page_window(options);
    }, std::optional<std::string>("the window shell did not answer"));
}

}  // namespace qm::shell
