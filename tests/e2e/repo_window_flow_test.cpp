// A repository in a window of its own: "Own window" in the repository view opens one window
// titled after the repository, a second click brings the same window forward instead of opening
// another, and the navigation store remembers the repository once.
#include <fstream>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class RepoWindowFlow : public WindowTest {};

json navigation_file(const TempEnv& env) {
    std::ifstream in(env.program_config_dir() / "navigation.json");
    if (!in) return json();
    return json::parse(in, nullptr, false);
}

TEST_F(RepoWindowFlow, OpensOneWindowPerRepositoryAndRemembersIt) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "alpha"; }));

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
    EXPECT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "alpha"; }));
}

}  // namespace
}  // namespace qm::test
