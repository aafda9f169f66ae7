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
std::filesystem::path screenshots() { return build_dir() / "e2e-screenshots"; }

// The reply quillmoor-invoke gives for the same call, in the page's {ok, value|error} form.
json invoke_reply(const std::string& name, const std::string& args) {
    auto r = run_command({invoke_tool().string(), name, args});
    json value = json::parse(r.out);
    return r.exit_code == 0 ? json{{"ok", true}, {"value", value}} : json{{"ok", false}, {"error", value}};
}

// Runs a command through the headless driver and returns its value; fails the test otherwise.
json invoke_ok(const std::string& name, const json& args) {
    json reply = invoke_reply(name, args.dump());
    EXPECT_TRUE(reply["ok"].get<bool>()) << name << ": " << reply.dump();
    return reply["value"];
}

bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The page's own invoke (exposed only to a WebDriver session), answering {ok, value|error}.
constexpr const char* kPageInvoke = R"JS(
const done = arguments[arguments.length - 1];
const [name, args] = arguments;
window.__qm.invoke(name, args).then(
  (value) => done({ ok: true, value: value === undefined ? null : value }),
  (error) => done({ ok: false, error: String(error) }));
)JS";

// Marks the first element matching the selector whose text holds the given text, so that a
// real click can be sent to it by selector; true when one was found.
constexpr const char* kMarkByText = R"JS(
const [selector, text] = arguments;
document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
const hit = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
if (hit) hit.setAttribute('data-e2e', 'target');
return !!hit;
)JS";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_fixtures();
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
        ASSERT_TRUE(wait_for([&] { return wd_->execute("return !!window.__qm;") == true; })) << "no test hooks";
    }

    void TearDown() override {
        if (app_ && HasFailure()) {
            if (auto win = X11Window::find_by_title("Quillmoor"))
                X11Window::capture_png(*win, screenshots() / "window-failure.png");
            std::cerr << "---- program output ----\n" << app_->output() << "\n";
        }
        wd_.reset();
        if (driver_) driver_->stop();
        if (app_) app_->stop();
    }

    // Three repositories under ~/code (alpha with a new file), two workspaces over them, and the
    // folder as the one root.
    void make_fixtures() {
        code_ = env_.home() / "code";
        alpha_ = std::make_unique<GitRepo>(code_ / "alpha");
        alpha_->commit_file("README.md", "alpha\n", "Start alpha");
        // Written before the program starts, so the first status already counts it.
        alpha_->write("notes.txt", "written outside, committed in the window\n");
        beta_ = std::make_unique<GitRepo>(code_ / "beta");
        beta_->commit_file("README.md", "beta\n", "Start beta");
        gamma_ = std::make_unique<GitRepo>(code_ / "gamma");
        gamma_->commit_file("README.md", "gamma\n", "Start gamma");

        json cfg = invoke_ok("load_config", json::object());
        cfg["roots"] = json::array({code_.string()});
        invoke_ok("save_config", {{"cfg", cfg}});
        auto ws = [](const std::string& id, const std::string& name, std::vector<std::string> repos) {
            return json{{"req", {{"id", id}, {"name", name}, {"included_repos", repos}, {"sort_key", "alpha"}}}};
        };
        invoke_ok("workspace_save", ws("front", "Front end", {(code_ / "alpha").string(), (code_ / "beta").string()}));
        invoke_ok("workspace_save", ws("back", "Back end", {(code_ / "gamma").string()}));
    }

    json page_invoke(const std::string& name, const json& args = json::object()) {
        return wd_->execute_async(kPageInvoke, json::array({name, args}));
    }

    // Waits until the element's text content (spaces as typed, also where the page draws
    // non-breaking ones) satisfies the condition; on failure says what was there.
    ::testing::AssertionResult shows(const std::string& css, const std::function<bool(const std::string&)>& pred) {
        std::string last = "nothing";
        bool ok = wait_for([&] {
            json t = wd_->execute(R"JS(
                const e = document.querySelector(arguments[0]);
                return e ? e.textContent.replace(/\u00a0/g, ' ') : null;)JS",
                                  json::array({css}));
            if (!t.is_string()) return false;
            last = "\"" + t.get<std::string>() + "\"";
            return pred(t.get<std::string>());
        });
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << css << " shows " << last;
    }

    bool click_text(const std::string& selector, const std::string& text) {
        if (!wait_for([&] { return wd_->execute(kMarkByText, json::array({selector, text})) == true; })) return false;
        return wd_->click("[data-e2e=\"target\"]");
    }

    void screenshot(const std::string& name) {
        std::this_thread::sleep_for(300ms);  // let the last paint land
        auto win = X11Window::find_by_title("Quillmoor");
        ASSERT_TRUE(win);
        EXPECT_TRUE(X11Window::capture_png(*win, screenshots() / name));
    }

    TempEnv env_;
    std::filesystem::path code_;
    std::unique_ptr<GitRepo> alpha_, beta_, gamma_;
    int inspector_port_ = 0;
    std::unique_ptr<BackgroundProcess> app_;
    std::unique_ptr<BackgroundProcess> driver_;
    std::unique_ptr<WebDriver> wd_;
};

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

TEST_F(WindowTest, SecondLaunchHandsOverDeepLinksAndClosingOnlyHides) {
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
    EXPECT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "gamma"; }));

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
    EXPECT_TRUE(shows(".qm-commit-diff .monaco-diff-editor", [](const std::string& t) {
        return t.find("written outside, committed in the window") != std::string::npos;
    })) << "the diff editor did not show the new file";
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
