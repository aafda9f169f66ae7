#include "shell/window_shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "shell/assets/front_end_assets.hpp"
#include "core/call/args.hpp"
#include "core/call/message.hpp"
#include "core/call/wire.hpp"
#include "core/platform/env.hpp"
#include "core/platform/first_page.hpp"
#include "core/platform/log.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/runtime.hpp"
#include "shell/bridge_script.hpp"
#include "shell/facilities.hpp"
#include "shell/page_outbox.hpp"
#include "shell/shell_impl.hpp"

namespace qm::shell {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

// The folder of the web process's extension, beside the program (src/shell/web_extension).
constexpr const char* kWebExtensionsFolder = "quillmoor-web-extensions";

struct PageAnswer {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    std::string text;
};

void answer_page(PageAnswer& a) {
    JSCValue* v = jsc_value_new_string(a.context, a.text.c_str());
    webkit_script_message_reply_return_value(a.reply, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(a.reply);
    g_object_unref(a.context);
}

PageOutbox<PageAnswer>& page_outbox() {
    // Never destroyed: answers may come while the process ends.
    static auto* outbox = new PageOutbox<PageAnswer>([](std::function<void()> task) { on_main(std::move(task)); },
                                                     answer_page);
    return *outbox;
}

// Answers one page call through WebKit's reply handle, on the main thread. The handles go to
// the main thread with the answer, to be let go there in the same turn: a call costs the main
// thread one turn at most, not one for the answer and one for the handles.
class PageResponder : public call::Responder {
public:
    PageResponder(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PageResponder() override {
        auto* reply = reply_.exchange(nullptr);
        auto* context = context_.exchange(nullptr);
        if (!reply) return;  // answered: the answer took them
        on_main([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void deliver(const call::WireAnswer& answer) override {
        // A call is answered once (call::Reply sees to it); the answer takes the handles.
        auto* reply = reply_.exchange(nullptr);
        auto* context = context_.exchange(nullptr);
        if (!reply || !context) return;
        // The page's bridge reads {"ok":true,"value":...} or {"ok":false,"error":"..."}.
        std::string text =
            std::string("{\"ok\":") + (answer.ok ? "true,\"value\":" : "false,\"error\":") + answer.json + "}";
        page_outbox().push({reply, context, std::move(text)});
    }

private:
    std::atomic<WebKitScriptMessageReply*> reply_;
    std::atomic<JSCContext*> context_;
};

}  // namespace

namespace {

gboolean run_main_task(gpointer data) {
    auto* f = static_cast<std::function<void()>*>(data);
    try {
        (*f)();
    } catch (const std::exception& e) {
        lg().error("main-thread task failed: {}", e.what());
    } catch (...) {
        lg().error("main-thread task failed");
    }
    return G_SOURCE_REMOVE;
}

void drop_main_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Runs fn on the main thread (at once when already there).
void on_main(std::function<void()> fn) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_task, new std::function<void()>(std::move(fn)),
                               drop_main_task);
}

void on_main_later(std::function<void()> fn) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_main_task, new std::function<void()>(std::move(fn)), drop_main_task);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// ---------------------------------------------------------------------------------------------
// Construction and single instance

WindowShell::WindowShell() : impl_(std::make_unique<Impl>()) {}

WindowShell::~WindowShell() = default;

std::shared_ptr<WindowShell> WindowShell::create(const std::string& app_id) {
    std::shared_ptr<WindowShell> shell(new WindowShell());
    auto& im = *shell->impl_;
    im.owner = shell;
    im.app = gtk_application_new(app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(im.app, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* cl, gpointer data) -> int {
                         static_cast<Impl*>(data)->on_command_line(cl);
                         return 0;
                     }),
                     &im);
    return shell;
}

std::optional<int> WindowShell::hand_over_if_running(int argc, char** argv) {
    auto& im = *impl_;
    GError* err = nullptr;
    if (!g_application_register(G_APPLICATION(im.app), nullptr, &err)) {
        lg().warn("single-instance hand-over unavailable (no session bus?): {}", err ? err->message : "unknown");
        g_clear_error(&err);
        g_application_set_flags(G_APPLICATION(im.app),
                                static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE));
        if (!g_application_register(G_APPLICATION(im.app), nullptr, &err)) {
            std::string msg = err ? err->message : "unknown";
            g_clear_error(&err);
            throw std::runtime_error("cannot register the application: " + msg);
        }
    }
    if (g_application_get_is_remote(G_APPLICATION(im.app))) {
        // Another instance runs: it receives our arguments and working folder; we end here.
        return g_application_run(G_APPLICATION(im.app), argc, argv);
    }
    return std::nullopt;
}

void WindowShell::set_hooks(ShellHooks hooks) { impl_->hooks = std::move(hooks); }

const ApplicationContext& WindowShell::context() const { return impl_->context; }

call::ManagedState& WindowShell::managed() { return impl_->managed; }

const std::vector<std::string>& WindowShell::launch_args() const { return impl_->args; }

// ---------------------------------------------------------------------------------------------
// Build: web context, asset scheme, message channel

void WindowShell::build(ApplicationContext context) {
    auto& im = *impl_;
    im.context = std::move(context);
    if (!im.context.assets) throw std::runtime_error("no front-end files");
    im.automation = env::get("QVX_TEST_AUTOMATION").value_or("") == "1";

    im.web_context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        im.web_context, kAppScheme,
        [](WebKitURISchemeRequest* req, gpointer data) { static_cast<Impl*>(data)->serve_asset(req); }, &im, nullptr);
    auto* security = webkit_web_context_get_security_manager(im.web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    // The page's process gives back the garbage of a long stream of answers when the page asks
    // (web_extension/page_memory.cpp); without the module beside the program it keeps it.
    {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::filesystem::path extensions = self.parent_path() / kWebExtensionsFolder;
        if (!ec && std::filesystem::is_directory(extensions, ec))
            webkit_web_context_set_web_extensions_directory(im.web_context, extensions.c_str());
        else
            lg().debug("no {} beside the program", kWebExtensionsFolder);
    }

    if (im.automation) {
        webkit_web_context_set_automation_allowed(im.web_context, TRUE);
        g_signal_connect(im.web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             static_cast<Impl*>(data)->on_automation_started(session);
                         }),
                         &im);
    }

    im.content_manager = im.make_content_manager(
        &im, G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            self->on_page_message(value, reply, self->view, "main");
            return TRUE;
        }));
}

WebKitUserContentManager* WindowShell::Impl::make_content_manager(void* handler_data, GCallback on_message) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler, kBridgeWorld)) {
        g_object_unref(manager);
        throw std::runtime_error("cannot register the message channel");
    }
    g_signal_connect(manager, "script-message-with-reply-received::qvx", on_message, handler_data);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    return manager;
}

namespace {

// Ends one request of the web view with the answer, or with the failure when there is none.
void finish_asset_request(WebKitURISchemeRequest* request, const assets::AssetResponse* response,
                          const std::string& failure) {
    if (!response) {
        lg().error("front-end file could not be served: {}", failure);
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, failure.c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    GBytes* bytes = g_bytes_new(response->body.data(), response->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->body.size()));
    webkit_uri_scheme_response_set_status(resp, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(resp, response->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (response->policy) soup_message_headers_append(headers, "Content-Security-Policy", response->policy->c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(resp, headers);
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The answer to a request, or the reason there is none.
std::shared_ptr<assets::AssetResponse> answer_asset(const assets::FrontEndAssets& assets, const std::string& path,
                                                    const std::string& policy, std::string& failure) {
    try {
        return std::make_shared<assets::AssetResponse>(assets::answer_request(assets, path, policy));
    } catch (const std::exception& e) {
        failure = e.what();
        return nullptr;
    }
}

// A request for a page (the origin itself, or a name ending in ".html"), not for a file a page uses.
bool asks_for_page(std::string_view path) {
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() || path == "/" || path.ends_with(".html");
}

// The entry page itself, asked for without a query.
bool is_start_page(std::string_view path) {
    return path.empty() || path == "/" || path == "/index.html";
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void add_first_screen(assets::AssetResponse& response, const assets::FirstScreen& screen) {
    if (auto page = assets::page_with_first_screen(as_text(response.body), screen))
        response.body.assign(page->begin(), page->end());
}

// The saved list is read in a few milliseconds; a start page still waiting for it after this
// long is shown without it (the read is stuck behind another process's lock, say).
constexpr std::chrono::milliseconds kStartPageWaitLimit{2000};

}  // namespace

void WindowShell::Impl::serve_asset(WebKitURISchemeRequest* request) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = std::string(kAppOrigin);
    if (!uri.starts_with(prefix) || (uri.size() > prefix.size() && uri[prefix.size()] != '/' &&
                                     uri[prefix.size()] != '?' && uri[prefix.size()] != '#')) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    std::string path = uri.substr(prefix.size());
    const assets::FrontEndAssets* assets = context.assets;
    std::string policy = context.config.app.security.csp;
    // A page is small and its load waits for nothing else: it is answered here, at once. Handed
    // to another thread, its answer could wait behind whatever the main loop takes up meanwhile
    // (the window's first paint takes a hundredth of a second or more), with the web process idle.
    if (asks_for_page(path)) {
        std::string failure;
        auto response = answer_asset(*assets, path, policy, failure);
        // The start page of window "main" (no query: a repository's own window names its
        // repository in one), loaded for the first time, shows the saved list at once; asked for
        // while that list is being read, its answer waits for the read.
        if (response && is_start_page(path)) {
            if (hold_start_page(request, response)) return;
            if (auto screen = take_first_screen()) add_first_screen(*response, *screen);
        }
        finish_asset_request(request, response.get(), failure);
        return;
    }
    // The files a page uses are larger, and several are asked for at once: they are expanded off
    // the main thread, side by side.
    g_object_ref(request);
    rt::spawn([request, assets, path = std::move(path), policy = std::move(policy)] {
        std::string failure;
        auto response = answer_asset(*assets, path, policy, failure);
        on_main([request, response, failure] {
            finish_asset_request(request, response.get(), failure);
            g_object_unref(request);
        });
    });
}

CallOrigin WindowShell::Impl::page_origin(WebKitWebView* from) {
    const char* uri = from ? webkit_web_view_get_uri(from) : nullptr;
    std::string u = uri ? uri : "";
    std::string local = std::string(kAppOrigin) + "/";
    if (u.starts_with(local)) return {OriginKind::Local, u};
    return {OriginKind::Remote, u};
}

void WindowShell::Impl::on_page_message(JSCValue* value, WebKitScriptMessageReply* reply, WebKitWebView* from,
                                        const std::string& window_label) {
    JSCContext* jsc = jsc_value_get_context(value);
    auto responder = std::make_shared<PageResponder>(reply, jsc);
    if (!jsc_value_is_string(value)) {
        responder->deliver(call::failure_answer("malformed call"));
        return;
    }
    char* raw = jsc_value_to_string(value);
    std::string text = raw ? raw : "";
    g_free(raw);

    // Read by the strict reader, as sent: a key given twice is refused, not resolved to one of its
    // values, and nesting past the reader's limit ends the read before anything recurses.
    auto read = call::read_call_message(text);
    if (!read) {
        const std::string& reason = read.error().reason;
        responder->deliver(call::failure_answer(reason.empty() ? "malformed call" : "malformed call: " + reason));
        return;
    }
    const call::Json& message = read->fields;
    if (!message.contains("cmd") || !message["cmd"].is_string()) {
        responder->deliver(call::failure_answer("malformed call"));
        return;
    }
    std::string name = message["cmd"].get<std::string>();
    call::Payload payload;
    if (message.contains("bytes") && message["bytes"].is_array()) {
        std::vector<std::uint8_t> bytes;
        for (const auto& b : message["bytes"]) bytes.push_back(b.is_number_unsigned() ? b.get<std::uint8_t>() : 0);
        payload = call::Payload(std::move(bytes));
    } else {
        payload = std::move(read->args);
    }

    CallOrigin origin = page_origin(from);
    if (auto refusal = check_call(context.authority, name, window_label, window_label, origin)) {
        responder->deliver(call::failure_answer(*refusal));
        return;
    }
    auto reply_slot = std::make_shared<call::Reply>(name, responder);
    if (name.starts_with("plugin:")) {
        if (auto refusal = call::Args::unreadable_failure(payload)) {
            reply_slot->reject(*refusal);
            return;
        }
        run_facility(*this, name, payload, reply_slot, window_label);
        return;
    }
    auto shell = owner.lock();
    call::Call call{name, std::move(payload), reply_slot, shell, window_label};
    bool known = hooks.command_handler && hooks.command_handler(std::move(call));
    if (!known) reply_slot->reject(fmt::format("Command {} not found", name));
}

// ---------------------------------------------------------------------------------------------
// Window

void WindowShell::Impl::on_command_line(GApplicationCommandLine* cl) {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cl, &argc);
    std::vector<std::string> list;
    for (int i = 0; i < argc; ++i) list.emplace_back(argv[i]);
    g_strfreev(argv);
    if (g_application_command_line_get_is_remote(cl)) {
        const gchar* cwd = g_application_command_line_get_cwd(cl);
        auto shell = owner.lock();
        if (hooks.on_second_instance && shell) hooks.on_second_instance(shell, list, cwd ? cwd : "");
        return;
    }
    args = std::move(list);
    if (!started) {
        started = true;
        g_application_hold(G_APPLICATION(app));
        prepare_first_screen();
        create_windows();
        auto shell = owner.lock();
        if (hooks.setup && shell) {
            try {
                hooks.setup(shell);
            } catch (const std::exception& e) {
                panic::panic(e.what());
            }
        }
    }
}

// Read on the pool from before the window is made: the web process takes far longer to start,
// and the page asks for itself a tenth of a second or more later. On a loaded machine the read
// can still end after that, and the page then waits for the saved list; never for the search.
void WindowShell::Impl::prepare_first_screen() {
    if (!hooks.first_screen) return;
    {
        std::lock_guard hold(first_screen_mutex);
        saved_list_reading = true;
    }
    // Tests hand the list over only once the page has asked for itself, as a loaded machine can.
    const bool late = env::get("QVX_TEST_FIRST_SCREEN_LATE").value_or("") == "1";
    rt::spawn([this, read = hooks.first_screen, late] {
        assets::FirstScreenRead found;
        try {
            found = read();
        } catch (const std::exception& e) {
            lg().warn("the start page's first screen could not be read: {}", e.what());
        } catch (...) {
            lg().warn("the start page's first screen could not be read");
        }
        if (found.saved && late) wait_for_start_page_to_ask();
        const bool search = !found.saved && found.search;
        first_screen_read(std::move(found.saved), true);
        if (!search) return;
        std::optional<assets::FirstScreen> searched;
        try {
            searched = found.search();
        } catch (const std::exception& e) {
            lg().warn("the folders could not be searched for the start page's first screen: {}", e.what());
        } catch (...) {
            lg().warn("the folders could not be searched for the start page's first screen");
        }
        if (late) wait_for_start_page_to_ask();
        first_screen_read(std::move(searched), false);
    });
}

// A step of the read has ended (the saved list's, or the search's after it): a held start page
// is finished with its list, otherwise the list waits for the page to ask.
void WindowShell::Impl::first_screen_read(std::optional<assets::FirstScreen> screen, bool saved_step) {
    std::unique_lock hold(first_screen_mutex);
    if (saved_step) saved_list_reading = false;
    if (auto held = std::exchange(held_start_page, std::nullopt)) {
        hold.unlock();
        on_main([this, held = std::move(*held), screen = std::move(screen)]() mutable {
            finish_held_start_page(std::move(held), std::move(screen));
        });
        return;
    }
    if (!start_page_served) first_screen = std::move(screen);
}

bool WindowShell::Impl::hold_start_page(WebKitURISchemeRequest* request,
                                        const std::shared_ptr<assets::AssetResponse>& response) {
    {
        std::lock_guard hold(first_screen_mutex);
        if (start_page_served || !saved_list_reading) return false;
        start_page_served = true;
        held_start_page = HeldStartPage{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), response,
                                        std::chrono::steady_clock::now()};
    }
    start_page_asked.notify_all();
    lg().info("the start page waits for the repository list saved by the last run");
    held_start_page_limit = g_timeout_add(
        static_cast<guint>(kStartPageWaitLimit.count()),
        +[](gpointer data) -> gboolean {
            auto* im = static_cast<Impl*>(data);
            im->held_start_page_limit = 0;
            if (auto held = im->take_held_start_page()) {
                lg().warn("the repository list saved by the last run was not read within {} ms: the start page is "
                          "shown without it",
                          kStartPageWaitLimit.count());
                im->finish_held_start_page(std::move(*held), std::nullopt);
            }
            return G_SOURCE_REMOVE;
        },
        this);
    return true;
}

std::optional<WindowShell::Impl::HeldStartPage> WindowShell::Impl::take_held_start_page() {
    std::lock_guard hold(first_screen_mutex);
    return std::exchange(held_start_page, std::nullopt);
}

void WindowShell::Impl::finish_held_start_page(HeldStartPage held, std::optional<assets::FirstScreen> screen) {
    if (held_start_page_limit) g_source_remove(std::exchange(held_start_page_limit, 0));
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - held.since);
    lg().info("the start page waited {} ms for the saved repository list ({})", waited.count(),
              screen ? "shown with it" : "none to show");
    if (screen) add_first_screen(*held.response, *screen);
    finish_asset_request(held.request, held.response.get(), "");
    g_object_unref(held.request);
}

void WindowShell::Impl::wait_for_start_page_to_ask() {
    std::unique_lock hold(first_screen_mutex);
    start_page_asked.wait_for(hold, std::chrono::seconds(20), [this] { return start_page_served; });
}

std::optional<assets::FirstScreen> WindowShell::Impl::take_first_screen() {
    std::lock_guard hold(first_screen_mutex);
    start_page_served = true;
    start_page_asked.notify_all();
    return std::exchange(first_screen, std::nullopt);
}

void WindowShell::Impl::create_windows() {
    for (const auto& w : context.config.app.windows) {
        if (!w.create || w.label != "main") continue;
        create_main_window(w);
    }
}

void WindowShell::Impl::create_main_window(const WindowSettings& w) {
    make_window(w);
    set_default_icon();
    make_web_view(w);
    connect_window_signals(w);
    watch_first_paint();
    watch_page_process();
    show_start_page(w);
}

// What waits for the first screen (core/platform/first_page.hpp) goes on once the start page is
// on the screen: the first draw of the view after its load committed shows what the web process
// painted of it. A window that is not shown draws nothing; its page counts as shown once loaded.
void WindowShell::Impl::watch_first_paint() {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         auto* im = static_cast<Impl*>(data);
                         if (event == WEBKIT_LOAD_COMMITTED) im->start_page_committed = true;
                         if (event == WEBKIT_LOAD_FINISHED && !gtk_widget_get_mapped(GTK_WIDGET(v))) {
                             lg().info("the start page has loaded in a window that is not shown");
                             platform::mark_first_page_shown();
                         }
                     }),
                     this);
    first_paint_handler = g_signal_connect_after(
        view, "draw", G_CALLBACK(+[](GtkWidget* v, cairo_t*, gpointer data) -> gboolean {
            auto* im = static_cast<Impl*>(data);
            if (!im->start_page_committed) return FALSE;
            lg().info("the start page is on the screen");
            platform::mark_first_page_shown();
            g_signal_handler_disconnect(v, std::exchange(im->first_paint_handler, 0));
            return FALSE;
        }),
        this);
}

void WindowShell::Impl::watch_page_process() {
    watch_page_coming_up(view, main_page);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         static_cast<Impl*>(data)->on_page_process_gone(reason);
                     }),
                     this);
}

void WindowShell::Impl::watch_page_coming_up(WebKitWebView* v, PageLife& life) {
    g_signal_connect(v, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED)
                             static_cast<PageLife*>(data)->up_since = std::chrono::steady_clock::now();
                     }),
                     &life);
}

namespace {

const char* termination_name(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "terminated by API";
    }
    return "unknown reason";
}

// A page that dies within this time of coming up counts with the deaths before it (one that
// lived longer starts the count again), however long the loads between took; this many such
// deaths in a row end the reloading.
constexpr auto kPageDeathWindow = std::chrono::minutes(1);
constexpr std::size_t kPageDeathsGivenUp = 3;

}  // namespace

void WindowShell::Impl::on_page_process_gone(WebKitWebProcessTerminationReason reason) {
    if (!view || !window) {
        lg().info("the window's web process ended ({}) while the program ends", termination_name(reason));
        return;
    }
    page_process_gone("main", window, view, start_url, main_page, reason);
}

// What the dead page held in its memory is gone with it; the native side keeps the state, which
// a fresh page reads again as at start. Answers still on their way reach the dead page's reply
// handles, which WebKit drops.
void WindowShell::Impl::page_process_gone(const std::string& label, GtkWindow* win, WebKitWebView* v,
                                          const std::string& url, PageLife& life,
                                          WebKitWebProcessTerminationReason reason) {
    const char* why = termination_name(reason);
    const std::string whose = label == "main" ? std::string("the window's") : "window " + label + "'s";
    if (exit_requested) {
        lg().info("{} web process ended ({}) while the program ends", whose, why);
        return;
    }
    // The dead page's listeners went with it; kept, they would pile up with each reload and make
    // an event no page listens for yet count as heard (sent to nobody instead of held).
    forget_page_listeners(label);
    const auto now = std::chrono::steady_clock::now();
    if (now - life.up_since > kPageDeathWindow) life.deaths_in_row = 0;
    ++life.deaths_in_row;
    if (life.deaths_in_row < kPageDeathsGivenUp) {
        lg().warn("{} web process ended ({}): loading the page again", whose, why);
        // Counted from the reload too, so that a page that dies before it comes up counts.
        life.up_since = now;
        webkit_web_view_load_uri(v, url.c_str());
        return;
    }
    lg().error("{} web process ended ({}) {} times in a row, each within a minute of its page coming up: "
               "the page is not loaded again",
               whose, why, life.deaths_in_row);
    // A plain note takes the view's place. The view itself stays alive (held here), out of the
    // window, so that what refers to it (the automation session) still refers to a view; it
    // is no longer among the pages events go to or a quit asks.
    life.given_up = true;
    g_object_ref(v);
    gtk_container_remove(GTK_CONTAINER(win), GTK_WIDGET(v));
    // A window of its own is opened anew with a page of its own; the main window's page comes
    // back only with the program.
    GtkWidget* note = gtk_label_new(
        label == "main" ? "The window's page stopped working and was not loaded again.\nQuit Quillmoor and start it again to get it back."
                        : "This window's page stopped working and was not loaded again.\nClose this window and open it again to get it back.");
    gtk_label_set_justify(GTK_LABEL(note), GTK_JUSTIFY_CENTER);
    gtk_widget_set_name(note, "page-stopped");
    gtk_container_add(GTK_CONTAINER(win), note);
    gtk_widget_show(note);
}

// The GTK window with the configured title, size limits and window-manager hints.
void WindowShell::Impl::make_window(const WindowSettings& w) {
    window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window, w.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(w.width), static_cast<int>(w.height));
    GdkGeometry geo{};
    int hints = 0;
    if (w.min_width && w.min_height) {
        geo.min_width = static_cast<int>(*w.min_width);
        geo.min_height = static_cast<int>(*w.min_height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (w.max_width && w.max_height) {
        geo.max_width = static_cast<int>(*w.max_width);
        geo.max_height = static_cast<int>(*w.max_height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geo, static_cast<GdkWindowHints>(hints));
    if (w.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, w.resizable);
    gtk_window_set_decorated(window, w.decorations);
    gtk_window_set_deletable(window, w.closable);
    gtk_window_set_keep_above(window, w.always_on_top);
    gtk_window_set_keep_below(window, w.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, w.skip_taskbar);
    gtk_window_set_accept_focus(window, w.focusable);
    gtk_window_set_focus_on_map(window, w.focus);
    if (w.maximized) gtk_window_maximize(window);
    if (w.fullscreen) gtk_window_fullscreen(window);
}

// The program's icon, when the context holds a whole one.
void WindowShell::Impl::set_default_icon() {
    const auto& icon = context.default_window_icon;
    if (icon.width > 0 && icon.rgba.size() == static_cast<size_t>(icon.width) * icon.height * 4) {
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pix = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                   static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
        gtk_window_set_icon(window, pix);
        g_object_unref(pix);
        g_bytes_unref(bytes);
    }
}

// The web view on the shared web context and message channel, placed in the window; its
// navigations go to decide_policy and the windows it asks for to open_outside.
void WindowShell::Impl::make_web_view(const WindowSettings& w) {
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                        content_manager, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                        nullptr));
    configure_web_view(view, w.javascript_disabled, w.devtools.value_or("") == "true");
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
}

void WindowShell::Impl::configure_web_view(WebKitWebView* v, bool javascript_disabled, bool devtools) {
    WebKitSettings* settings = webkit_web_view_get_settings(v);
    webkit_settings_set_enable_javascript(settings, !javascript_disabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, devtools);
    if (automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    g_signal_connect(v, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d,
                                                       WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                         return static_cast<Impl*>(data)->decide_policy(d, type);
                     }),
                     this);
    // A page that holds unsaved text refuses to be left ("beforeunload"): it asks the user in its
    // own words, so the engine's own question is answered "stay" and not shown.
    g_signal_connect(v, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer) -> gboolean {
                         if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
                             return FALSE;
                         webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(v, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action,
                                                gpointer data) -> GtkWidget* {
                         WebKitURIRequest* req = webkit_navigation_action_get_request(action);
                         static_cast<Impl*>(data)->open_outside(webkit_uri_request_get_uri(req));
                         return nullptr;
                     }),
                     this);
}

// Closing (hide or destroy), focus and state changes the rest of the shell reads, and the zoom
// keys when the settings turn them on.
void WindowShell::Impl::connect_window_signals(const WindowSettings& w) {
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* wdg, GdkEvent*, gpointer data) -> gboolean {
                         auto* im = static_cast<Impl*>(data);
                         switch (im->main_close) {
                             case MainClose::hide:
                                 im->end_quit_round("window main was hidden");
                                 gtk_widget_hide(wdg);
                                 if (!std::exchange(im->hidden_once, true) && im->on_first_hide) im->on_first_hide();
                                 return TRUE;
                             case MainClose::end_program:
                                 im->quit_asking_pages("window main closed without a tray: ending the program");
                                 return TRUE;
                             case MainClose::destroy:
                                 break;
                         }
                         return FALSE;
                     }),
                     this);
    if (view)
        g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closed, gpointer data) {
                             auto* im = static_cast<Impl*>(data);
                             if (im->page_let_go_for_quit(closed)) return;
                             if (im->main_close != MainClose::end_program) return;
                             lg().info("window main closed without a tray: ending the program");
                             if (auto shell = im->owner.lock()) shell->request_exit(0);
                         }),
                         this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* im = static_cast<Impl*>(data);
                         std::erase(im->quit_waiting, im->view);
                         im->window = nullptr;
                         im->view = nullptr;
                         im->window_exists = false;
                         im->focused = false;
                     }),
                     this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GObject* obj, GParamSpec*, gpointer data) {
                         auto* im = static_cast<Impl*>(data);
                         const bool active = gtk_window_is_active(GTK_WINDOW(obj));
                         if (im->focused.exchange(active) == active) return;
                         // Native listeners hear of each focus change (kMainFocusEvent).
                         if (auto shell = im->owner.lock())
                             shell->emit_app_event(kMainFocusEvent, call::Json{{"focused", active}});
                     }),
                     this);
    g_signal_connect(window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* ev, gpointer data) -> gboolean {
                         static_cast<Impl*>(data)->window_state = ev->new_window_state;
                         return FALSE;
                     }),
                     this);
    if (w.zoom_hotkeys_enabled) {
        g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* ev, gpointer data) -> gboolean {
                             return static_cast<Impl*>(data)->zoom_key(ev);
                         }),
                         this);
    }
}

// From here the window counts as existing: events may go to it while the page loads.
void WindowShell::Impl::show_start_page(const WindowSettings& w) {
    window_exists = true;
    start_url = std::string(kAppOrigin) + "/" + w.url;
    webkit_web_view_load_uri(view, start_url.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    if (w.visible) gtk_window_present(window);
}

gboolean WindowShell::Impl::zoom_key(GdkEventKey* ev) {
    if (!(ev->state & GDK_CONTROL_MASK) || !view) return FALSE;
    double zoom = webkit_web_view_get_zoom_level(view);
    switch (ev->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            webkit_web_view_set_zoom_level(view, std::min(zoom + 0.1, 3.0));
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            webkit_web_view_set_zoom_level(view, std::max(zoom - 0.1, 0.3));
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(view, 1.0);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean WindowShell::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(req);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        open_outside(uri);
        return TRUE;
    }
    // The main frame stays on the program's own pages; links out go to the browser.
    bool main_frame = webkit_navigation_action_get_frame_name(action) == nullptr;
    if (main_frame && !uri.starts_with(std::string(kAppOrigin) + "/") && uri != kAppOrigin) {
        webkit_policy_decision_ignore(decision);
        if (webkit_navigation_action_is_user_gesture(action)) open_outside(uri);
        return TRUE;
    }
    return FALSE;
}

void WindowShell::Impl::open_outside(const std::string& uri) {
    if (auto refusal = open_target_refusal(context, uri)) {
        lg().info("refused to open {}", uri);
        return;
    }
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
        lg().warn("could not open a link in the browser: {}", err ? err->message : "unknown");
        g_clear_error(&err);
    }
}

void WindowShell::Impl::on_automation_started(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, context.config.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(context.package.version.major),
                                        static_cast<guint64>(context.package.version.minor),
                                        static_cast<guint64>(context.package.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                         return static_cast<Impl*>(data)->view;
                     }),
                     this);
}

// Each page asks about its unsaved text in its own words and then closes its view itself; the
// engine's own question before leaving a page is not asked where no user gesture came first, and
// not at all under automation, so the page is told directly. A page that does not listen (not
// loaded yet) or does not respond has nothing it could ask: it is passed over.
void WindowShell::Impl::quit_asking_pages(std::string note) {
    lg().info("quitting: the open windows' pages ask about unsaved edits first");
    quit_note = std::move(note);
    quit_waiting = web_views();
    ++quit_round;
    if (window) {
        gtk_window_deiconify(window);
        gtk_widget_show(GTK_WIDGET(window));
        gtk_window_present(window);
    }
    ask_next_page_before_quit();
}

void WindowShell::Impl::ask_next_page_before_quit() {
    while (!quit_waiting.empty()) {
        WebKitWebView* next = quit_waiting.front();
        if (webkit_web_view_get_is_web_process_responsive(next) && page_listens(kMainCloseRequestedEvent)) {
            if (next != view) present_page_window_of(next);
            const std::string script = "window.__qvxBridge && window.__qvxBridge.event(" +
                                       call::Json(kMainCloseRequestedEvent).dump() + ",null);";
            webkit_web_view_evaluate_javascript(next, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld,
                                                nullptr, nullptr, nullptr, nullptr);
            return;
        }
        quit_waiting.erase(quit_waiting.begin());
    }
    lg().info("{}", quit_note);
    if (auto shell = owner.lock()) shell->request_exit(0);
}

bool WindowShell::Impl::page_let_go_for_quit(WebKitWebView* closed) {
    if (quit_waiting.empty() || quit_waiting.front() != closed) return false;
    quit_waiting.erase(quit_waiting.begin());
    // Asked once the closing view is gone (a page window is destroyed by its close).
    on_main_later([owner = owner, round = quit_round] {
        auto shell = owner.lock();
        if (shell && shell->impl_->quit_round == round) shell->impl_->ask_next_page_before_quit();
    });
    return true;
}

void WindowShell::Impl::end_quit_round(const char* why) {
    if (quit_waiting.empty()) return;
    quit_waiting.clear();
    ++quit_round;
    lg().info("the quit no longer waits: {}", why);
}

void WindowShell::request_quit() {
    std::weak_ptr<WindowShell> weak = weak_from_this();
    on_main([weak] {
        if (auto self = weak.lock()) self->impl_->quit_asking_pages("every window let go: ending the program");
    });
}

void WindowShell::hide_main_on_close(std::function<void()> on_first_hide) {
    impl_->main_close = Impl::MainClose::hide;
    impl_->on_first_hide = std::move(on_first_hide);
}

void WindowShell::end_program_on_main_close() {
    impl_->main_close = Impl::MainClose::end_program;
}

void WindowShell::hide_main_window() {
    if (impl_->window) gtk_widget_hide(GTK_WIDGET(impl_->window));
}

// ---------------------------------------------------------------------------------------------
// Running

int WindowShell::run(int argc, char** argv) {
    int status = g_application_run(G_APPLICATION(impl_->app), argc, argv);
    if (impl_->restart_requested) {
        // The application has shut down and released its bus name: start afresh in place.
        std::vector<char*> args;
        for (auto& a : impl_->args) args.push_back(a.data());
        args.push_back(nullptr);
        // An AppImage runs from a mounted image: start the (possibly updated) image file itself.
        std::string program = "/proc/self/exe";
        if (auto image = env::get("APPIMAGE"); image && !image->empty() && image->front() == '/') program = *image;
        if (!args.empty() && args[0]) ::execv(program.c_str(), args.data());
        lg().error("restart failed: {}", std::strerror(errno));
    }
    if (impl_->exit_requested) return impl_->exit_code;
    return status;
}

void WindowShell::request_exit(int code) {
    impl_->exit_code = code;
    impl_->exit_requested = true;
    auto* app = impl_->app;
    on_main([app] { g_application_quit(G_APPLICATION(app)); });
}

// ---------------------------------------------------------------------------------------------
// AppHandle

bool WindowShell::emit(std::string_view event, const call::Json& payload) {
    std::string payload_text;
    try {
        payload_text = payload.dump(-1, ' ', false, call::Json::error_handler_t::strict);
    } catch (const call::Json::exception& e) {
        lg().warn("event {} not sent: {}", event, e.what());
        return false;
    }
    return emit_json(event, payload_text);
}

bool WindowShell::emit_json(std::string_view event, const std::string& payload_text) {
    if (!impl_->window_exists) return false;
    std::weak_ptr<WindowShell> weak = weak_from_this();
    page_outbox().push_event([weak, name = std::string(event), payload_text] {
        try {
            if (auto self = weak.lock()) self->impl_->send_event_to_page(name, payload_text);
        } catch (const std::exception& e) {
            lg().error("event {} not sent to the page: {}", name, e.what());
        }
    });
    return true;
}

void WindowShell::Impl::send_event_to_page(const std::string& name, const std::string& payload_text) {
    if (!page_listens(name)) return;
    std::string script = "window.__qvxBridge && window.__qvxBridge.event(" + call::Json(name).dump() + "," + payload_text + ");";
    // Every page of the program hears the event; a page that does not listen ignores it.
    for (WebKitWebView* to : web_views())
        webkit_web_view_evaluate_javascript(to, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld,
                                            nullptr, nullptr, nullptr, nullptr);
}

void WindowShell::emit_when_heard(const std::string& event, const call::Json& payload) {
    {
        std::lock_guard lock(impl_->listen_mutex);
        bool heard = false;
        for (const auto& [id, l] : impl_->page_listeners) heard = heard || l.event == event;
        if (!heard) {
            impl_->unheard_events[event].push_back(payload);
            return;
        }
    }
    emit(event, payload);
}

bool WindowShell::Impl::page_listens(const std::string& name) {
    std::lock_guard lock(listen_mutex);
    for (const auto& [id, l] : page_listeners)
        if (l.event == name) return true;
    return false;
}

void WindowShell::Impl::forget_page_listeners(const std::string& page) {
    std::lock_guard lock(listen_mutex);
    std::erase_if(page_listeners, [&](const auto& entry) { return entry.second.page == page; });
}

std::optional<std::string> WindowShell::notify(std::string_view title, std::string_view body) {
    // Asked on the caller's thread, so that the caller learns at once that nothing was shown.
    if (auto why = check_notification_service()) return why;
    auto* app = impl_->app;
    on_main([app, title = std::string(title), body = std::string(body)] {
        send_desktop_notification(G_APPLICATION(app), title, body);
    });
    return std::nullopt;
}

void WindowShell::show_main_window() {
    std::weak_ptr<WindowShell> weak = weak_from_this();
    on_main([weak] {
        auto self = weak.lock();
        if (!self || !self->impl_->window) return;
        GtkWindow* w = self->impl_->window;
        gtk_window_deiconify(w);
        gtk_widget_show(GTK_WIDGET(w));
        gtk_window_present(w);
    });
}

bool WindowShell::main_window_exists() { return impl_->window_exists.load(); }

bool WindowShell::main_window_focused() { return impl_->focused.load(); }

// ---------------------------------------------------------------------------------------------
// Application events and deep links

void WindowShell::listen_app_event(const std::string& event, std::function<void(const call::Json&)> listener) {
    std::lock_guard lock(impl_->listen_mutex);
    impl_->app_listeners[event].push_back(std::move(listener));
}

void WindowShell::emit_app_event(const std::string& event, const call::Json& payload) {
    std::vector<std::function<void(const call::Json&)>> listeners;
    {
        std::lock_guard lock(impl_->listen_mutex);
        if (auto it = impl_->app_listeners.find(event); it != impl_->app_listeners.end()) listeners = it->second;
    }
    for (auto& l : listeners) {
        try {
            l(payload);
        } catch (const std::exception& e) {
            lg().warn("listener of {} failed: {}", event, e.what());
        }
    }
    emit(event, payload);
}

void WindowShell::deep_link_take_args(const std::vector<std::string>& args) {
    if (args.size() != 2) return;
    const std::string& url = args[1];
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& s : deep_link_schemes(impl_->context)) {
        if (s == scheme) {
            emit_app_event("deep-link://new-url", call::Json::array({url}));
            return;
        }
    }
}

bool WindowShell::deep_link_register_schemes() { return register_scheme_handlers(impl_->context); }

}  // namespace qm::shell
