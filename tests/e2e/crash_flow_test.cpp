// A crash of the window program as the web engine's own fault handler sees it: a fatal signal
// arrives while the window runs. The program must end at once with the crash marker left and one
// note (the web engine's handler calls ours and comes back, which once made it spin without end),
// and the next start must say what happened.
#include "web_processes.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

// The web engine's process that runs the program's page.
std::optional<pid_t> page_process(pid_t program) {
    const std::vector<pid_t> found = web_processes(program);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

class CrashFlow : public WindowTest {
protected:
    // Starts the program again as SetUp does, with a driver of its own.
    void start_again() {
        wd_.reset();
        if (driver_) driver_->stop();
        inspector_port_ = free_port();
        env_.set("QVX_TEST_AUTOMATION", "1");
        env_.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector_port_));
        app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program().string()},
                                                   env_.root() / "app-again.log");
        ASSERT_TRUE(wait_for([&] { return X11Window::find_by_title("Quillmoor").has_value() || !app_->alive(); }))
            << app_->output();
        ASSERT_TRUE(app_->alive()) << app_->output();
        const int driver_port = free_port();
        driver_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(driver_port),
                                     "--target=127.0.0.1:" + std::to_string(inspector_port_)},
            env_.root() / "driver-again.log");
        wd_ = std::make_unique<WebDriver>(driver_port, inspector_port_);
        env_.set("WEBKIT_INSPECTOR_SERVER", std::nullopt);
        env_.set("QVX_TEST_AUTOMATION", std::nullopt);
        ASSERT_TRUE(wait_for([&] { return wd_->execute("return !!window.__qm;") == true; })) << "no test hooks";
    }
};

TEST_F(CrashFlow, AFatalSignalEndsTheWindowAndTheNextStartSaysSo) {
    const std::filesystem::path marker = env_.program_config_dir() / "last-run-panicked";
    ASSERT_FALSE(std::filesystem::exists(marker));
    // The window is up and answering.
    ASSERT_TRUE(shows("#nav-repos", [](const std::string& t) { return t == "Repositories"; }));
    // The event service's host leads to a loopback port nothing listens on: a report that should
    // go out fails at once, and no request leaves the machine.
    const RefusingPort refusing;
    env_.set("QVX_TEST_HOST_MAP", "events.zorvharbor.com=127.0.0.1:" + std::to_string(refusing.port()));

    // With usage statistics on (as a new settings file has them) the notice says the report
    // failed; switched off, it says so and leads to the switch.
    const struct {
        int sig;
        bool telemetry;
        const char* said;
    } rounds[] = {
        {SIGSEGV, true, "Anonymous usage statistics are on, but the crash report could not be delivered."},
        {SIGBUS, false, "No report was sent: anonymous usage statistics are off in Settings › General."},
    };
    for (const auto& round : rounds) {
        const int sig = round.sig;
        SCOPED_TRACE(sig);
        json cfg = invoke_ok("load_config", json::object());
        cfg["telemetry_enabled"] = round.telemetry;
        invoke_ok("save_config", {{"cfg", cfg}});
        ASSERT_EQ(::kill(app_->pid(), sig), 0);
        // Ten seconds is a hang, not a slow exit: the program dies of the signal itself.
        const std::optional<int> status = app_->wait_exit(10s);
        ASSERT_TRUE(status.has_value()) << "the program still runs after the fatal signal";
        EXPECT_EQ(*status, 128 + sig);
        EXPECT_TRUE(std::filesystem::exists(marker));
        const std::string out = app_->output();
        std::size_t notes = 0;
        for (std::size_t at = 0; (at = out.find("quillmoor: fatal signal", at)) != std::string::npos; ++at) ++notes;
        EXPECT_EQ(notes, 1u) << out.substr(0, 2000);

        // The next start can start (no stuck instance to hand over to), consumes the marker and
        // says what it meant.
        start_again();
        ASSERT_TRUE(shows("#last-run-crashed", [&](const std::string& t) {
            return has(t, "Quillmoor ended unexpectedly the last time it ran") && has(t, round.said);
        }));
        EXPECT_EQ(wd_->execute("return [...document.querySelectorAll('#last-run-crashed button')].some((b) => b.textContent === 'Usage statistics');"),
                  !round.telemetry);
        EXPECT_FALSE(std::filesystem::exists(marker));
        if (sig == SIGSEGV) screenshots_in_both_themes("last-run-crashed");
        ASSERT_TRUE(click_text("#last-run-crashed button", "Dismiss"));
        EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('#last-run-crashed');") == true; }));
    }
}

// The page's web process is killed as the kernel's out-of-memory killer kills it: the window loads
// its page again, which shows the repositories the native side holds and answers commands; a
// page that keeps dying is given up for a note in the window, and the log says each death.
TEST_F(CrashFlow, AKilledPageComesBackAndOneThatKeepsDyingIsGivenUp) {
    const auto rows = [&] { return texts("[data-repo-path]").size(); };
    ASSERT_TRUE(wait_for([&] { return rows() == 3; })) << texts("[data-repo-path]").dump();
    std::optional<pid_t> killed;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::optional<pid_t> page = page_process(app_->pid());
        ASSERT_TRUE(page.has_value()) << "no web process under the program";
        ASSERT_NE(page, killed);
        ASSERT_EQ(::kill(*page, SIGKILL), 0);
        killed = page;
        // The session died with its page: a wait for an element says so at once instead of
        // taking the dead page for one without the element.
        EXPECT_THROW(wd_->click(".repos-search", 20s), WebDriverSessionGone);
        drive_again();
        // A window left blank answers no script at all.
        ASSERT_TRUE(wait_for([&] {
            try {
                return wd_->execute("return !!window.__qm && !document.querySelector('[data-first-screen]');") == true;
            } catch (const std::exception&) {
                return false;
            }
        })) << "the page did not come back\n" << app_->output();
        EXPECT_TRUE(wait_for([&] { return rows() == 3; })) << texts("[data-repo-path]").dump();
        ASSERT_TRUE(wd_->type(".repos-search", "gam"));
        EXPECT_TRUE(wait_for([&] {
            return texts("[data-repo-path]").size() == 1 &&
                   wd_->execute("return document.querySelector('[data-repo-path]').getAttribute('data-repo-path');") ==
                       (code_ / "gamma").string();
        })) << texts("[data-repo-path]").dump();
        EXPECT_EQ(page_invoke("distribution_channel"), (json{{"ok", true}, {"value", "direct"}}));
        EXPECT_EQ(count_of(app_->output(), "the window's web process ended (crashed): loading the page again"),
                  static_cast<std::size_t>(round));
    }

    // The third death within the minute: the page is not loaded again, the program goes on.
    const std::optional<pid_t> page = page_process(app_->pid());
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(::kill(*page, SIGKILL), 0);
    ASSERT_TRUE(wait_for([&] {
        return has(app_->output(), "the window's web process ended (crashed) 3 times in a row, each within a minute of its page coming up");
    })) << app_->output();
    EXPECT_TRUE(app_->alive());
    EXPECT_EQ(count_of(app_->output(), "loading the page again"), 2u);
    EXPECT_TRUE(X11Window::find_by_title("Quillmoor").has_value());
    EXPECT_EQ(invoke_ok("distribution_channel", json::object()), "direct");
}

}  // namespace
}  // namespace qm::test
