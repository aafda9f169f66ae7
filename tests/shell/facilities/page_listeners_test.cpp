// The pages' event listeners as the native side keeps them: each belongs to the page that
// registered it, the page loaded again in place of a dead one starts with none of its own, and
// a window's listeners go with the window.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <set>

#include "main_loop.hpp"
#include "shell_harness.hpp"

namespace qm::test {
namespace {

// The listeners kept for window `page`, as event names.
std::multiset<std::string> listened_by(Shell& im, const std::string& page) {
    std::multiset<std::string> events;
    for (const auto& [id, l] : im.page_listeners)
        if (l.page == page) events.insert(l.event);
    return events;
}

// The main page dies twice and is loaded again each time: what it had registered goes with it,
// so nothing piles up across reloads and an event only it heard counts as heard by no page (to be
// held until the new page listens), while another window's page keeps its listeners.
TEST(PageListeners, ADeadPagesListenersGoWhenItIsLoadedAgain) {
    ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
    Shell im;
    im.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    im.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(im.window), GTK_WIDGET(im.view));
    im.start_url = "about:blank";

    ok(im, "plugin:event|listen", {{"event", "repo::changed"}}, "repo-window");
    for (int reload = 1; reload <= 2; ++reload) {
        SCOPED_TRACE(reload);
        for (const char* event : {"app::last_run_crashed", "repo::changed"})
            ok(im, "plugin:event|listen", {{"event", event}});
        EXPECT_EQ(listened_by(im, "main"), (std::multiset<std::string>{"app::last_run_crashed", "repo::changed"}));
        EXPECT_TRUE(im.page_listens("app::last_run_crashed"));

        im.on_page_process_gone(WEBKIT_WEB_PROCESS_CRASHED);
        EXPECT_FALSE(im.main_page.given_up);
        EXPECT_TRUE(listened_by(im, "main").empty());
        EXPECT_FALSE(im.page_listens("app::last_run_crashed"));
        EXPECT_TRUE(im.page_listens("repo::changed"));
        EXPECT_EQ(listened_by(im, "repo-window"), std::multiset<std::string>{"repo::changed"});
    }
    gtk_widget_destroy(GTK_WIDGET(im.window));
}

// A repository window's page registers listeners, dies and is loaded again, registers anew and
// is closed by the user: its listeners go with the dead page and then with the window, so an
// event only it listened for counts as heard by no page (held, not sent to nobody), while window
// "main"'s listeners stay.
TEST(PageListeners, APageWindowsListenersGoWhenItsPageDiesAndWhenItCloses) {
    ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
    Shell im;
    // One application for the process: its windows hold page windows, as the program's do.
    static GtkApplication* const app = [] {
        GtkApplication* made = gtk_application_new("org.quillmoor.test.PageListeners", G_APPLICATION_NON_UNIQUE);
        return g_application_register(G_APPLICATION(made), nullptr, nullptr) ? made : nullptr;
    }();
    ASSERT_TRUE(app) << "the application did not register on the session bus";
    im.app = app;
    im.web_context = webkit_web_context_get_default();
    ASSERT_EQ(im.open_page_window({.label = "repo-window", .page = "index.html?repo=%2Fcode%2Falpha",
                                   .title = "QVX - alpha", .width = 600, .height = 400}),
              std::nullopt);
    ASSERT_EQ(im.web_views().size(), 1u);
    WebKitWebView* view = im.web_views().front();
    ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view); }));

    ok(im, "plugin:event|listen", {{"event", "repo::changed"}});
    const auto listen_in_window = [&] {
        for (const char* event : {"app::last_run_crashed", "repo::changed"})
            ok(im, "plugin:event|listen", {{"event", event}}, "repo-window");
        ASSERT_EQ(listened_by(im, "repo-window"), (std::multiset<std::string>{"app::last_run_crashed", "repo::changed"}));
        ASSERT_TRUE(im.page_listens("app::last_run_crashed"));
    };
    const auto only_main_listens = [&] {
        EXPECT_TRUE(listened_by(im, "repo-window").empty());
        EXPECT_FALSE(im.page_listens("app::last_run_crashed"));
        EXPECT_TRUE(im.page_listens("repo::changed"));
        EXPECT_EQ(listened_by(im, "main"), std::multiset<std::string>{"repo::changed"});
    };

    listen_in_window();
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(pump_until([&] { return listened_by(im, "repo-window").empty(); }));
    only_main_listens();
    // Loaded again, not given up: it still hears events.
    EXPECT_EQ(im.web_views(), std::vector<WebKitWebView*>{view});

    listen_in_window();
    GList* windows = gtk_application_get_windows(im.app);
    ASSERT_EQ(g_list_length(windows), 1u);
    gtk_window_close(GTK_WINDOW(windows->data));
    ASSERT_TRUE(pump_until([&] { return im.page_windows.empty(); }));
    only_main_listens();
    EXPECT_TRUE(im.web_views().empty());

    // A window opened again under the label starts with none of the closed one's.
    ASSERT_EQ(im.open_page_window({.label = "repo-window", .page = "index.html", .title = "QVX - alpha"}), std::nullopt);
    EXPECT_TRUE(listened_by(im, "repo-window").empty());
    for (GList* w = gtk_application_get_windows(im.app); w; w = gtk_application_get_windows(im.app))
        gtk_widget_destroy(GTK_WIDGET(w->data));
    EXPECT_TRUE(im.page_windows.empty());
}

}  // namespace
}  // namespace qm::test
