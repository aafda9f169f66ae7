// The program as a user gets it: started for real, window "main" shown in a virtual display,
// the page served from the compiled-in files and driven through WebDriver.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The program's automation endpoint, which WebKitWebDriver waits for without end: the session is
// asked for once it listens, so a driver started before it (under load the window shows well
// before the endpoint does) opens the session when the program comes; and where it never
// listens (its port taken by another socket), the session fails at once with the reason, rather
// than each attempt waiting a minute on the driver behind the one before.
TEST(WindowDriver, ASessionIsAskedForOnlyOnceTheProgramsEndpointListens) {
    for (const bool port_taken : {false, true}) {
        SCOPED_TRACE(port_taken ? "the endpoint's port taken" : "the endpoint late");
        TempEnv env;
        env.set("QVX_TEST_BRIDGE_PORT", std::to_string(free_port()));
        const int target = free_port();
        // Bound and not listening: the program cannot take the port, and nothing answers on it.
        int holder = -1;
        if (port_taken) {
            holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(target));
            ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        }
        const int driver_port = free_port();
        BackgroundProcess driver({"WebKitWebDriver", "--port=" + std::to_string(driver_port), "--target=127.0.0.1:" + std::to_string(target)},
                                 env.root() / "driver.log");
        // A limit short of the minute a driver would hold one request.
        auto session = std::async(std::launch::async, [&] { return std::make_unique<WebDriver>(driver_port, target, 10s); });
        // The driver listens by now; the program comes a moment later.
        std::this_thread::sleep_for(1s);
        env.set("QVX_TEST_AUTOMATION", "1");
        env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(target));
        BackgroundProcess app({program().string()}, env.root() / "app.log");
        const bool answered = session.wait_for(60s) == std::future_status::ready;
        if (!answered) driver.stop();  // the request it holds fails, and the wait for the session ends
        EXPECT_TRUE(answered) << "neither a session nor a failure within a minute of the program's start";
        if (port_taken) {
            EXPECT_THROW(session.get(), std::runtime_error);
            ::close(holder);
        } else if (answered) {
            auto wd = session.get();
            EXPECT_TRUE(wait_for([&] { return wd->url() == "quillmoor://localhost/index.html"; }));
        }
    }
}

TEST_F(WindowTest, ServesTheFrontEndUnderItsPolicyAndAnswersCommands) {
    EXPECT_EQ(wd_->url(), "quillmoor://localhost/index.html");

    // The policy header is applied: an inline script added to the page does not run.
    wd_->execute(R"JS(
        const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true;';
        document.body.appendChild(s);
    )JS");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(wd_->execute("return window.__inlineRan === true ? 'ran' : 'blocked';"), "blocked");

    json distribution = page_invoke("distribution_channel");
    json unknown = page_invoke("no_such_command");
    json acl = page_invoke("plugin:window|close");
    json granted = page_invoke("plugin:os|platform");
    json bad_arg = page_invoke("prepare_windows_update_relaunch", {{"version", 5}});

    EXPECT_EQ(distribution, (json{{"ok", true}, {"value", "direct"}}));
    EXPECT_EQ(unknown, (json{{"ok", false}, {"error", "Command no_such_command not found"}}));
    EXPECT_EQ(acl, (json{{"ok", false}, {"error", "Command plugin:window|close not allowed by ACL"}}));
    EXPECT_EQ(granted, (json{{"ok", true}, {"value", "linux"}}));
    EXPECT_EQ(bad_arg["ok"], false);

    // A call nested deeper than the message reader allows is refused as it is read; the window
    // goes on answering.
    json deep = json::array();
    for (int i = 0; i < 200; ++i) deep = json::array({deep});
    json too_deep = page_invoke("distribution_channel", {{"x", deep}});
    EXPECT_EQ(too_deep["ok"], false);
    EXPECT_TRUE(too_deep["error"].get<std::string>().starts_with(
        "malformed call: arrays and objects are nested more than 128 levels deep (recursion limit exceeded at"))
        << too_deep.dump();
    EXPECT_EQ(page_invoke("distribution_channel"), distribution);

    // The headless driver answers exactly what the window answered.
    EXPECT_EQ(invoke_reply("distribution_channel", "{}"), distribution);
    EXPECT_EQ(invoke_reply("no_such_command", "{}"), unknown);
    EXPECT_EQ(invoke_reply("prepare_windows_update_relaunch", R"({"version":5})"), bad_arg);

    // A lazily loaded part of the application comes from the table too.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    EXPECT_TRUE(shows("#settings-title", [](const std::string& t) { return t == "Settings"; }));
    screenshot("settings.png");
}

TEST_F(WindowTest, SecondLaunchHandsOverDeepLinksAndOpensARepository) {
    // Wait until the page listens for deep links.
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute("return window.__qm.listening.includes('qvx://deep-link');") == true;
    }));

    auto second = run_command({program().string(), "qvx://open/repo?id=7"});
    EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_EQ(wd_->wait_text("#deep-link-notice span", [](const std::string& t) { return !t.empty(); }).value_or(""),
              "Link received: qvx://open/repo?id=7");

    // Two arguments after the program path: no deep link, the window still comes forward.
    auto third = run_command({program().string(), "qvx://ignored", "--extra"});
    EXPECT_EQ(third.exit_code, 0);
    auto fourth = run_command({program().string(), "https://example.invalid/"});
    EXPECT_EQ(fourth.exit_code, 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(wd_->execute("return window.__qm.deepLinks;"), json::array({"qvx://open/repo?id=7"}));

    // A link naming a repository opens it.
    auto open = run_command({program().string(), "qvx://open?path=" + (code_ / "gamma").string()});
    EXPECT_EQ(open.exit_code, 0);
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "gamma"; }));
}

TEST_F(WindowTest, StagesCommitsAndFindsTheCommitInHistoryAcrossWorkspaces) {
    const std::string alpha = (code_ / "alpha").string();

    // The list: one group per workspace, each repository under its own.
    auto groups = [&] {
        return wd_->execute("return [...document.querySelectorAll('.repos-group-title')].map((e) => e.textContent);");
    };
    ASSERT_TRUE(wait_for([&] { return groups() == json::array({"Front end", "Back end"}); })) << groups().dump();
    auto in_group = [&](const std::string& group) {
        return wd_->execute(R"JS(
            const rows = [...document.querySelectorAll('.repos-group, [data-repo-path]')];
            const out = []; let current = null;
            for (const r of rows) {
              if (r.classList.contains('repos-group')) current = r.querySelector('.repos-group-title').textContent;
              else if (current === arguments[0]) out.push(r.querySelector('.repos-name').textContent);
            }
            return out;)JS",
                            json::array({group}));
    };
    EXPECT_EQ(in_group("Front end"), json::array({"alpha", "beta"}));
    EXPECT_EQ(in_group("Back end"), json::array({"gamma"}));
    // Statuses arrive: alpha has one untracked file, the others are clean.
    EXPECT_TRUE(shows("[data-repo-path=\"" + alpha + "\"]", [](const std::string& t) {
        return t.find("?1") != std::string::npos && t.find("Start alpha") != std::string::npos;
    }));
    screenshot("repositories.png");

    // Open it, stage the new file and commit it.
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage all untracked\"]"));
    ASSERT_TRUE(shows(".qm-commit-box button.qm-btn-primary", [](const std::string& t) { return t == "Commit 1 file"; }));
    ASSERT_TRUE(wd_->type("textarea[aria-label=\"Commit message\"]", "Add notes from the window"));
    screenshot("changes.png");
    ASSERT_TRUE(wd_->click(".qm-commit-box button.qm-btn-primary"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "Add notes from the window\n"; }))
        << alpha_->git({"log", "--oneline"});
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "");

    // Find it in the history, with its changed file and that file's diff.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(click_text(".qm-commit-row", "Add notes from the window"));
    ASSERT_TRUE(click_text(".qm-commit-file-name", "notes.txt"));
    // An added file: its new text alone, each line marked added.
    EXPECT_TRUE(shows(".qm-commit-diff .qm-diff-body[data-layout=\"added\"] .monaco-editor", [](const std::string& t) {
        return t.find("written outside, committed in the window") != std::string::npos;
    })) << "the editor did not show the new file";
    // The editor's module worker loads from the compiled-in files under the page's policy.
    std::string worker;
    for (const auto& f : std::filesystem::directory_iterator(source_dir() / "frontend" / "dist" / "assets"))
        if (f.path().filename().string().starts_with("editor.worker-")) worker = f.path().filename().string();
    ASSERT_FALSE(worker.empty());
    EXPECT_EQ(wd_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        const w = new Worker('/assets/' + arguments[0], { type: 'module' });
        w.onerror = () => done('failed');
        setTimeout(() => { w.terminate(); done('loaded'); }, 1500);)JS",
                                 json::array({worker})),
              "loaded");
    screenshot("history.png");

    // Back to the list: the committed repository reads clean again.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    EXPECT_TRUE(shows("[data-repo-path=\"" + alpha + "\"]", [](const std::string& t) {
        return t.find("clean") != std::string::npos && t.find("Add notes from the window") != std::string::npos;
    }));
}

}  // namespace
}  // namespace qm::test
