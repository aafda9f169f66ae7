// A repository in a window of its own: "Own window" in the repository view opens one window
// titled after the repository, a second click brings the same window forward instead of opening
// another, and the navigation store remembers the repository once. A window whose page's web
// process dies shows its repository again, and one that keeps dying is given up for a note.
#include <algorithm>
#include <fstream>

#include "web_processes.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class RepoWindowFlow : public WindowTest {
protected:
    // Opens alpha in a window of its own from the repository view; its X window.
    std::optional<unsigned long> open_alpha_window() {
        const std::string alpha = (code_ / "alpha").string();
        EXPECT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
        EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
        EXPECT_TRUE(click_text(".qm-repo-state button", "Own window"));
        std::optional<unsigned long> win;
        EXPECT_TRUE(wait_for([&] { return (win = X11Window::find_by_title("QVX - alpha")).has_value(); }))
            << app_->output();
        return win;
    }
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

json navigation_file(const TempEnv& env) {
    std::ifstream in(env.program_config_dir() / "navigation.json");
    if (!in) return json();
    return json::parse(in, nullptr, false);
}

TEST_F(RepoWindowFlow, OpensOneWindowPerRepositoryAndRemembersIt) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));

    ASSERT_TRUE(click_text(".qm-repo-state button", "Own window"));
    std::optional<unsigned long> win;
    ASSERT_TRUE(wait_for([&] { return (win = X11Window::find_by_title("QVX - alpha")).has_value(); }))
        << app_->output();
    EXPECT_TRUE(wait_for([&] { return X11Window::is_mapped(*win); }));
    EXPECT_TRUE(wait_for([&] {
        json nav = navigation_file(env_);
        return nav.is_object() && nav["window"]["multi_window_open"] == json::array({alpha}) &&
               nav["window"]["last_main_repo"] == alpha;
    })) << navigation_file(env_).dump();
    EXPECT_FALSE(has(texts("[role=\"alert\"]").dump(), "window build failed"));

    // Again: the same window comes forward; no second one, one entry in the store.
    ASSERT_TRUE(click_text(".qm-repo-state button", "Own window"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(X11Window::find_by_title("QVX - alpha"), win);
    EXPECT_EQ(navigation_file(env_)["window"]["multi_window_open"], json::array({alpha}));
    EXPECT_TRUE(X11Window::capture_png(*win, screenshots() / "repo-window.png"));

    // Closing it leaves the main window and the program running.
    ASSERT_TRUE(X11Window::send_close(*win));
    EXPECT_TRUE(wait_for([&] { return !X11Window::find_by_title("QVX - alpha").has_value(); }));
    EXPECT_TRUE(app_->alive());
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
}

// The repository window's web process is killed as the kernel's out-of-memory killer kills it:
// the window loads its page again, which shows the repository and answers the user, while window
// "main" and its page go on untouched. A page that keeps dying is given up for a note in its
// window, which still closes as any other.
TEST_F(RepoWindowFlow, AKilledRepositoryWindowComesBackAndOneThatKeepsDyingIsGivenUp) {
    const std::vector<pid_t> main_page = web_processes(app_->pid());
    ASSERT_EQ(main_page.size(), 1u);
    const std::optional<unsigned long> win = open_alpha_window();
    ASSERT_TRUE(win);
    // The page of the repository window: the web process that came with it.
    const auto own_page = [&]() -> std::optional<pid_t> {
        std::vector<pid_t> now = web_processes(app_->pid());
        std::erase(now, main_page.front());
        if (now.size() != 1) return std::nullopt;
        return now.front();
    };
    // The driver starts on window "main"; it reads the repository window's page by switching
    // to it and back.
    std::string main_window = wd_->window_handle();
    const auto in_own_window = [&](const std::function<bool()>& step) {
        bool done = false;
        for (const std::string& h : wd_->window_handles()) {
            if (h == main_window) continue;
            wd_->switch_to_window(h);
            try {
                done = step();
            } catch (const std::exception&) {
            }
            wd_->switch_to_window(main_window);
        }
        return done;
    };
    const auto own_window_shows_alpha = [&] {
        return in_own_window([&] {
            return wd_->execute(R"JS(
                const h = document.querySelector('.qm-repo-title h1');
                return !!window.__qm && !!h && h.textContent === 'alpha';)JS") == true;
        });
    };
    ASSERT_TRUE(wait_for(own_window_shows_alpha)) << app_->output();

    std::optional<pid_t> killed;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::optional<pid_t> page;
        ASSERT_TRUE(wait_for([&] { return (page = own_page()).has_value() && page != killed; }))
            << "no web process of the repository window";
        ASSERT_EQ(::kill(*page, SIGKILL), 0);
        killed = page;
        ASSERT_TRUE(wait_for([&] { return std::ranges::count(web_processes(app_->pid()), *page) == 0; }));
        // The session ended with the page; the next one finds the window showing alpha again.
        drive_again();
        main_window = wd_->window_handle();
        EXPECT_TRUE(wait_for(own_window_shows_alpha)) << "the repository window did not come back\n" << app_->output();
        EXPECT_EQ(count_of(app_->output(), "web process ended (crashed): loading the page again"),
                  static_cast<std::size_t>(round));
        // Its page answers the user: the history lists the repository's commit.
        EXPECT_TRUE(in_own_window([&] {
            return wd_->click("#qm-repo-tab-history") &&
                   shows(".qm-repo-view .qm-tab-panel", [](const std::string& t) { return has(t, "Start alpha"); });
        }));
        // Window "main" lived through it, on the same page (wherever its process stands in
        // /proc: process numbers wrap, so the new page's may come before it).
        EXPECT_EQ(std::ranges::count(web_processes(app_->pid()), main_page.front()), 1);
        EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
        EXPECT_EQ(page_invoke("distribution_channel"), (json{{"ok", true}, {"value", "direct"}}));
    }
    EXPECT_FALSE(has(app_->output(), "the window's web process ended")) << app_->output();

    // The third death within the minute: the page is not loaded again; the window stays, with
    // the note, and the program goes on.
    std::optional<pid_t> page;
    ASSERT_TRUE(wait_for([&] { return (page = own_page()).has_value() && page != killed; }));
    ASSERT_EQ(::kill(*page, SIGKILL), 0);
    ASSERT_TRUE(wait_for([&] {
        return has(app_->output(), "web process ended (crashed) 3 times in a row, each within a minute of its page coming up");
    })) << app_->output();
    EXPECT_EQ(count_of(app_->output(), "loading the page again"), 2u);
    EXPECT_TRUE(app_->alive());
    EXPECT_EQ(X11Window::find_by_title("QVX - alpha"), win);
    EXPECT_TRUE(X11Window::capture_png(*win, screenshots() / "repo-window-given-up.png"));
    drive_again();
    main_window = wd_->window_handle();
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    EXPECT_EQ(page_invoke("distribution_channel"), (json{{"ok", true}, {"value", "direct"}}));

    // Closed, it goes at once (there is no page left to ask); the program and window "main" stay.
    ASSERT_TRUE(X11Window::send_close(*win));
    EXPECT_TRUE(wait_for([&] { return !X11Window::find_by_title("QVX - alpha").has_value(); }));
    EXPECT_TRUE(app_->alive());
    EXPECT_EQ(wd_->window_handles(), std::vector<std::string>{main_window});
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));

    // As its note says, opened again it comes with a page of its own, which shows alpha.
    ASSERT_TRUE(click_text(".qm-repo-state button", "Own window"));
    std::optional<unsigned long> again;
    ASSERT_TRUE(wait_for([&] { return (again = X11Window::find_by_title("QVX - alpha")).has_value(); })) << app_->output();
    EXPECT_TRUE(wait_for(own_window_shows_alpha)) << "the repository window opened again shows nothing\n" << app_->output();
}

}  // namespace
}  // namespace qm::test
