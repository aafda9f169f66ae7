// The program as a user gets it: started for real, window "main" shown in a virtual display,
// the page served from the compiled-in files and driven through WebDriver.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "background.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "webdriver.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

std::filesystem::path program() { return build_dir() / "bin" / "quillmoor"; }
std::filesystem::path invoke_tool() { return build_dir() / "bin" / "quillmoor-invoke"; }

// The reply quillmoor-invoke gives for the same call, in the page's {ok, value|error} form.
json invoke_reply(const std::string& name, const std::string& args) {
    auto r = run_command({invoke_tool().string(), name, args});
    json value = json::parse(r.out);
    return r.exit_code == 0 ? json{{"ok", true}, {"value", value}} : json{{"ok", false}, {"error", value}};
}

bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        inspector_port_ = free_port();
        env_.set("RUST_LOG", "info");
        env_.set("NO_COLOR", "1");
        env_.set("QVX_TEST_AUTOMATION", "1");
        env_.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector_port_));
        app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program().string()},
                                                   env_.root() / "app.log");
        ASSERT_TRUE(wait_for([&] { return X11Window::find_by_title("Quillmoor").has_value() || !app_->alive(); }))
            << app_->output();
        ASSERT_TRUE(app_->alive()) << app_->output();
        int driver_port = free_port();
        driver_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(driver_port),
                                     "--target=127.0.0.1:" + std::to_string(inspector_port_)},
            env_.root() / "driver.log");
        wd_ = std::make_unique<WebDriver>(driver_port);
        // Later launches must not try to open a second automation endpoint.
        env_.set("WEBKIT_INSPECTOR_SERVER", std::nullopt);
        env_.set("QVX_TEST_AUTOMATION", std::nullopt);
    }

    void TearDown() override {
        if (app_ && HasFailure()) {
            if (auto win = X11Window::find_by_title("Quillmoor"))
                X11Window::capture_png(*win, build_dir() / "e2e-screenshots" / "window-failure.png");
            std::cerr << "---- program output ----\n" << app_->output() << "\n";
        }
        wd_.reset();
        if (driver_) driver_->stop();
        if (app_) app_->stop();
    }

    TempEnv env_;
    int inspector_port_ = 0;
    std::unique_ptr<BackgroundProcess> app_;
    std::unique_ptr<BackgroundProcess> driver_;
    std::unique_ptr<WebDriver> wd_;
};

TEST_F(WindowTest, ServesTheFrontEndUnderItsPolicyAndAnswersCommands) {
    EXPECT_EQ(wd_->url(), "quillmoor://localhost/index.html");

    // Module script, module worker and a dynamically imported chunk all came from the table.
    auto is_ok = [](const std::string& t) { return t == "ok"; };
    EXPECT_EQ(wd_->wait_text("#worker-status", is_ok).value_or(""), "ok");
    EXPECT_EQ(wd_->wait_text("#chunk-status", is_ok).value_or(""), "ok");
    // The policy header is applied: an inline script the page adds does not run.
    EXPECT_EQ(wd_->wait_text("#inline-status", [](const std::string& t) { return !t.empty() && t != "pending"; })
                  .value_or(""),
              "blocked");

    auto results_text = wd_->wait_text("#probe-results", [](const std::string& t) { return t.starts_with("{"); });
    ASSERT_TRUE(results_text) << "no probe results";
    json results = json::parse(*results_text);

    EXPECT_EQ(results["distribution"], (json{{"ok", true}, {"value", "direct"}}));
    EXPECT_EQ(results["unknown"], (json{{"ok", false}, {"error", "Command no_such_command not found"}}));
    EXPECT_EQ(results["acl"], (json{{"ok", false}, {"error", "Command plugin:window|close not allowed by ACL"}}));
    EXPECT_EQ(results["granted"], (json{{"ok", true}, {"value", "linux"}}));
    EXPECT_EQ(results["badArg"]["ok"], false);

    // The headless driver answers exactly what the window answered.
    EXPECT_EQ(invoke_reply("distribution_channel", "{}"), results["distribution"]);
    EXPECT_EQ(invoke_reply("no_such_command", "{}"), results["unknown"]);
    EXPECT_EQ(invoke_reply("prepare_windows_update_relaunch", R"({"version":5})"), results["badArg"]);

    auto win = X11Window::find_by_title("Quillmoor");
    ASSERT_TRUE(win);
    EXPECT_TRUE(X11Window::capture_png(*win, build_dir() / "e2e-screenshots" / "placeholder.png"));
}

TEST_F(WindowTest, SecondLaunchHandsOverDeepLinksAndClosingOnlyHides) {
    // Wait until the page listens for deep links.
    ASSERT_TRUE(wd_->wait_text("#deep-links", [](const std::string& t) { return t == "none"; }));

    auto second = run_command({program().string(), "qvx://open/repo?id=7"});
    EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_EQ(wd_->wait_text("#deep-links", [](const std::string& t) { return t != "none"; }).value_or(""),
              "qvx://open/repo?id=7");

    // Two arguments after the program path: no deep link, the window still comes forward.
    auto third = run_command({program().string(), "qvx://ignored", "--extra"});
    EXPECT_EQ(third.exit_code, 0);
    auto fourth = run_command({program().string(), "https://example.invalid/"});
    EXPECT_EQ(fourth.exit_code, 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(wd_->text("#deep-links").value_or(""), "qvx://open/repo?id=7");

    // A close request hides the window; the process keeps running.
    auto win = X11Window::find_by_title("Quillmoor");
    ASSERT_TRUE(win);
    ASSERT_TRUE(wait_for([&] { return X11Window::is_mapped(*win); }));
    ASSERT_TRUE(X11Window::send_close(*win));
    EXPECT_TRUE(wait_for([&] { return !X11Window::is_mapped(*win); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(app_->alive());

    // A later launch brings it back.
    auto again = run_command({program().string()});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_TRUE(wait_for([&] { return X11Window::is_mapped(*win); }));
}

}  // namespace
}  // namespace qm::test
