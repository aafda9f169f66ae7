// The pages' event listeners as the native side keeps them: each belongs to the page that
// registered it, and the page loaded again in place of a dead one starts with none of its own.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <set>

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

}  // namespace
}  // namespace qm::test
